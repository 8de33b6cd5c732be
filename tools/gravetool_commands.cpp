#include "gravetool_commands.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <new>

#include "bitmap32.h"
#include "bitmap_font.h"
#include "error.h"
#include "file_io.h"
#include "page_archive.h"
#include "page_check.h"
#include "png_file.h"

namespace grave::tool {
namespace {

const char kUsage[] =
    "Usage: gravetool COMMAND [ARGUMENTS]\n"
    "\n"
    "Commands:\n"
    "  convert IN OUT    Read any picture (BMP in all its forms, PNG, TIFF, ICO, ...)\n"
    "                    and write it as a 32-bit BMP (OUT.bmp) or a PNG (OUT.png).\n"
    "  strip export STRIP.RGB OUT\n"
    "                    Write a subtitle strip as a 32-bit BMP (OUT.bmp) or a PNG (OUT.png).\n"
    "  strip import [--dry-run] PICTURE STRIP.RGB\n"
    "                    Replace the strip's pixels with PICTURE, which must have the\n"
    "                    strip's size (320 x rows); --dry-run checks and writes nothing.\n"
    "\n"
    "  page export ARCHIVE PAGE OUT   (PAGE: 0 to 91, as in the archive)\n"
    "                    Write one page of the page archive (ZERAD.PIX): as a TIM file\n"
    "                    when OUT ends in .tim, else decoded as a BMP (.bmp) or PNG (.png).\n"
    "  page export ARCHIVE --all DIR [--format tim|bmp|png]\n"
    "                    Write all 92 pages as DIR/page-00.tim to page-91.tim (default\n"
    "                    TIM), or .bmp or .png.\n"
    "  page import ARCHIVE PAGE IN\n"
    "                    Copy a .tim file into the page (palette and pixels), or encode\n"
    "                    any 256 x 192 picture with the page's own palette.\n"
    "\n"
    "  check --font FONTDIR --texts TEXTFILE [--archive ARCHIVE] [--pages LIST]\n"
    "                    List what the page texts will lose in the game: characters the\n"
    "                    font lacks, lines wider than the text area, lines after the\n"
    "                    12th, colours a page's palette lacks, faults of the text file.\n"
    "  render --font FONTDIR --texts TEXTFILE ARCHIVE [--pages LIST]\n"
    "         [--out DIR [--format bmp|png]]\n"
    "                    Render the pages' lines as the page editor does and write them\n"
    "                    into the archive, once, safely (or as picture files with --out).\n"
    "\n"
    "  --help            Show this text; 'gravetool COMMAND --help' shows a command's.\n"
    "  --version         Show the version.\n"
    "\n"
    "Errors are printed on stderr and end the program with a non-zero exit code\n"
    "(1 for a failure, 2 for a wrong command line).\n";

const QCommandLineOption& helpOption() {
    static const QCommandLineOption option(QStringList{QStringLiteral("h"), QStringLiteral("help")},
                                           QStringLiteral("Show this text."));
    return option;
}

// The group commands and their members, for "gravetool page --help".
struct Group {
    const char* name;
    const char* text;
};

const Group kGroups[] = {
    {"page",
     "Usage: gravetool page export|import ...\n"
     "\n"
     "  page export ARCHIVE PAGE OUT\n"
     "  page export ARCHIVE --all DIR [--format tim|bmp|png]\n"
     "  page import ARCHIVE PAGE IN\n"
     "\n"
     "PAGE is a page number from 0 to 91, as in the archive.\n"
     "Run 'gravetool page export --help' or 'gravetool page import --help' for more.\n"},
    {"strip",
     "Usage: gravetool strip export|import ...\n"
     "\n"
     "  strip export STRIP.RGB OUT\n"
     "  strip import [--dry-run] PICTURE STRIP.RGB\n"
     "\n"
     "Run 'gravetool strip export --help' or 'gravetool strip import --help' for more.\n"},
};

}  // namespace

QString helpText(const CommandSpec& spec) {
    QString text;
    for (qsizetype i = 0; i < spec.forms.size(); ++i)
        text += (i == 0 ? QStringLiteral("Usage: ") : QStringLiteral("       ")) +
                QStringLiteral("gravetool ") + spec.name + QLatin1Char(' ') + spec.forms[i] +
                QLatin1Char('\n');
    text += QLatin1Char('\n') + spec.description + QStringLiteral("\nOptions:\n");
    QList<QCommandLineOption> options = spec.options;
    options.append(helpOption());
    for (const QCommandLineOption& option : options) {
        QStringList names;
        for (const QString& name : option.names())
            names << (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name;
        QString left = names.join(QStringLiteral(", "));
        if (!option.valueName().isEmpty()) left += QLatin1Char(' ') + option.valueName();
        text += QStringLiteral("  ") + left.leftJustified(24) + QLatin1Char(' ') +
                option.description() + QLatin1Char('\n');
    }
    return text;
}

CommandLine::CommandLine(const CommandSpec& spec, const QStringList& args, int minArgs, int maxArgs)
    : name_(spec.name) {
    parser_.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser_.addOptions(spec.options);
    parser_.addOption(helpOption());
    // Qt's parser takes the program name first.
    const bool parsed = parser_.parse(QStringList{QStringLiteral("gravetool")} + args);
    if (parser_.isSet(helpOption())) throw HelpRequest{helpText(spec)};
    const QStringList unknown = parser_.unknownOptionNames();
    if (!unknown.isEmpty())
        fail(QStringLiteral("unknown option '%1%2'")
                 .arg(unknown.first().size() == 1 ? QStringLiteral("-") : QStringLiteral("--"),
                      unknown.first()));
    if (!parsed) fail(parser_.errorText());
    arguments_ = parser_.positionalArguments();
    if (arguments_.size() < minArgs || arguments_.size() > maxArgs)
        fail(QStringLiteral("takes %1, not %2")
                 .arg(spec.forms.join(QStringLiteral(" or ")),
                      arguments_.isEmpty()
                          ? QStringLiteral("no argument")
                          : QLatin1Char('\'') + arguments_.join(QStringLiteral("' '")) +
                                QLatin1Char('\'')));
}

void CommandLine::fail(const QString& message) const {
    throw UsageError(name_, message);
}

std::optional<int> parsePageNumber(const QString& text) {
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,3}$"));
    if (!digits.match(text).hasMatch()) return std::nullopt;
    const int page = text.toInt();
    if (page >= kPageCount) return std::nullopt;
    return page;
}

PageSet parsePageList(const CommandLine& line, const QString& list) {
    PageSet pages{};
    const auto number = [&](const QString& text) {
        const std::optional<int> page = parsePageNumber(text);
        if (!page)
            line.fail(QStringLiteral("--pages takes page numbers from 0 to %1 (for example "
                                     "0-9,12), not '%2'")
                          .arg(kPageCount - 1)
                          .arg(list));
        return *page;
    };
    for (const QString& item : list.split(u',')) {
        const qsizetype dash = item.indexOf(u'-');
        const int first = number(dash < 0 ? item : item.left(dash));
        const int last = dash < 0 ? first : number(item.mid(dash + 1));
        if (last < first) line.fail(QStringLiteral("--pages range '%1' runs backwards").arg(item));
        for (int page = first; page <= last; ++page) pages[std::size_t(page)] = true;
    }
    return pages;
}

void ensureFolder(const QString& path) {
    if (!QDir().mkpath(path))
        throw Error(cannotCreateMessage(path, QStringLiteral("The folder cannot be created")));
}

namespace {

QString pictureSuffix(const QString& path) {
    const QString suffix = QFileInfo(path).suffix().toLower();
    return suffix == QLatin1String("bmp") || suffix == QLatin1String("png") ? suffix : QString();
}

QString unknownPictureNameMessage(const QString& path) {
    return QStringLiteral("'%1' does not end in .bmp or .png, the formats gravetool writes")
        .arg(path);
}

}  // namespace

QString pictureFormatOf(const CommandLine& line, const QString& path) {
    const QString format = pictureSuffix(path);
    if (format.isEmpty()) line.fail(unknownPictureNameMessage(path));
    return format;
}

void writePicture(const TBitmap32& bitmap, const QString& path) {
    const QString format = pictureSuffix(path);
    if (format == QLatin1String("png"))
        savePngFile(bitmap, path);
    else if (format == QLatin1String("bmp"))
        bitmap.SaveToFile(path);
    else
        throw Error(unknownPictureNameMessage(path));
}

QString counted(qint64 count, const QString& one, const QString& many) {
    return QString::number(count) + QLatin1Char(' ') + (count == 1 ? one : many);
}

BitmapFont loadToolFont(const QString& fontDir, QStringList& missingReports) {
    std::vector<MissingGlyphFile> missing;
    try {
        BitmapFont font = loadBitmapFontFolder(fontDir, missing);
        const QString table = QDir(fontDir).filePath(QStringLiteral("font.txt"));
        QStringList seen;
        for (const MissingGlyphFile& file : missing) {
            if (seen.contains(file.name)) continue;
            seen << file.name;
            missingReports << QStringLiteral("%1:%2: %3")
                                  .arg(table)
                                  .arg(file.line)
                                  .arg(glyphFileNotFoundMessage(file.name));
        }
        return font;
    } catch (const FontTableMissing& e) {
        throw Error(QStringLiteral("%1 is missing!").arg(e.tablePath()));
    }
}

std::vector<Finding> sortedFindings(std::vector<Finding> findings) {
    std::stable_sort(findings.begin(), findings.end(),
                     [](const Finding& a, const Finding& b) { return a.line < b.line; });
    return findings;
}

int run(const QStringList& args, QTextStream& out, QTextStream& err) {
    if (args.isEmpty()) {
        err << kUsage;
        return 2;
    }
    const QString command = args.first();
    const QStringList rest = args.mid(1);
    try {
        if (command == QLatin1String("--help") || command == QLatin1String("-h") ||
            command == QLatin1String("help")) {
            out << kUsage;
            return 0;
        }
        if (command == QLatin1String("--version") || command == QLatin1String("-v")) {
            out << "gravetool " << GRAVE_VERSION_STRING << "\n";
            return 0;
        }
        for (const Group& group : kGroups)
            if (command == QLatin1String(group.name) && !rest.isEmpty() &&
                (rest.first() == QLatin1String("--help") || rest.first() == QLatin1String("-h")))
                throw HelpRequest{QString::fromUtf8(group.text)};
        if (command == QLatin1String("convert")) return convertCommand(rest, out, err);
        if (command == QLatin1String("page")) return pageCommand(rest, out, err);
        if (command == QLatin1String("strip")) return stripCommand(rest, out, err);
        if (command == QLatin1String("render")) return renderCommand(rest, out, err);
        if (command == QLatin1String("check")) return checkCommand(rest, out, err);
        if (command.startsWith(u'-'))
            throw UsageError(QString(), QStringLiteral("unknown option '%1'").arg(command));
        throw UsageError(QString(), QStringLiteral("unknown command '%1'").arg(command));
    } catch (const HelpRequest& help) {
        out << help.text;
        return 0;
    } catch (const UsageError& e) {
        const QString where =
            e.command().isEmpty() ? QString() : e.command() + QStringLiteral(": ");
        const QString helpCommand = e.command().isEmpty()
                                        ? QStringLiteral("gravetool --help")
                                        : QStringLiteral("gravetool %1 --help").arg(e.command());
        err << "gravetool: " << where << e.message() << "\nTry '" << helpCommand << "'.\n";
        return 2;
    } catch (const Error& e) {
        err << "gravetool: " << e.message() << "\n";
        return 1;
    } catch (const std::bad_alloc&) {
        err << "gravetool: Not enough memory\n";
        return 1;
    } catch (const std::exception& e) {
        err << "gravetool: " << e.what() << "\n";
        return 1;
    }
}

}  // namespace grave::tool
