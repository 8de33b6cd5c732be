#include "framewick_program.h"

#include "MainUnit.h"

const grave::ui::WindowProgram& framewickProgram() {
    static const grave::ui::WindowProgram program{
        QStringLiteral("Framewick"), QStringLiteral("STRIP"),
        QStringLiteral(R"(Usage: Framewick [STRIP]

Show a Gravemoor movie subtitle strip (*.RGB), export it as a BMP and
write an edited BMP of the same size back into the strip.

  STRIP           The strip to open at start.
  -h, --help      Show this text.
  -v, --version   Show the version.
)"),
        QString::fromLatin1(FramewickTitle), QStringLiteral("gravemoor-framewick")};
    return program;
}
