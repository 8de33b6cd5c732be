#include "glyphane_program.h"

#include "MainUnit.h"

const grave::ui::WindowProgram& glyphaneProgram() {
    static const grave::ui::WindowProgram program{
        QStringLiteral("Glyphane"), QStringLiteral("ARCHIVE"),
        QStringLiteral(R"(Usage: Glyphane [ARCHIVE]

Edit the page texts of Gravemoor's page archive (ZERAD.PIX) and write the
pages rendered from them into it.

  ARCHIVE         The page archive to open. Without it, or when it cannot
                  be read, Glyphane asks for one.
  -h, --help      Show this text.
  -v, --version   Show the version.

The font (font/font.txt) and the page texts (text.txt) are kept in the
program's folder; only one Glyphane at a time runs on it.
)"),
        QString::fromLatin1(GlyphaneTitle), QStringLiteral("gravemoor-glyphane")};
    return program;
}
