// gravetool font: the characters the page texts use that the bitmap font
// has no glyph for, and glyphs for them drawn from an outline font.
#include "bitmap_font.h"
#include "error.h"
#include "file_io.h"
#include "gravetool_commands.h"
#include "missing_glyphs.h"
#include "page_text_scan.h"

namespace grave::tool {

int fontMissingCommand(const CommandLine& line, QTextStream& out, QTextStream& err) {
    const QString fontDir = line.arguments().at(0);
    const QString textsPath = line.value(QStringLiteral("texts"));
    if (textsPath.isEmpty()) line.fail(QStringLiteral("takes --texts TEXTFILE"));
    QStringList unreadable;
    const BitmapFont font = loadToolFont(fontDir, unreadable);
    // A table line naming a missing file still gives its character a
    // glyph in the table's eyes; check lists those files.
    for (const QString& report : unreadable) err << report << "\n";
    const ScannedTexts texts = scanTextFile(readWholeFile(textsPath));
    for (const TextFileFault& fault : texts.faults)
        if (fault.kind == TextFileFaultKind::NoHeader)
            throw Error(loadFaultMessage(fault, textsPath));
    const std::vector<MissingCharacter> missing = missingCharacters(texts, font);
    for (const MissingCharacter& m : missing) out << missingCharacterText(textsPath, m) << "\n";
    return missing.empty() ? 0 : 1;
}

std::vector<CommandSpec> fontCommandSpecs() {
    const auto text = [](const char* t) { return QString::fromUtf8(t); };
    std::vector<CommandSpec> specs;
    specs.push_back(
        {text("font missing"),
         {text("FONTDIR --texts TEXTFILE")},
         text("List each character the page texts use that the font in FONTDIR\n"
              "has no glyph for: how often, on how many pages, and where first.\n"),
         text("List each character the page texts in TEXTFILE use that the bitmap font in\n"
              "FONTDIR (the folder holding font.txt) has no glyph for, one a line, in the\n"
              "order of their codes:\n"
              "  U+0105 ą: 412 times on 37 pages, first TEXTFILE:LINE (page 3 (#2))\n"
              "counting every use on every line of every page, the lines past the 12th\n"
              "included (the alignment marks *, + and *+ and spaces are never drawn from\n"
              "the font). The page is named as 'gravetool check' names it: as the page\n"
              "editor counts it, with its header in the text file. Exit code 0 when the\n"
              "font has every character, 1 when some are missing.\n"),
         {QCommandLineOption(text("texts"), text("The page text file."), text("TEXTFILE"))},
         1,
         1,
         fontMissingCommand});
    return specs;
}

}  // namespace grave::tool
