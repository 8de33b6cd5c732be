#include "bitmap32.h"
#include "error.h"
#include "file_io.h"
#include "gravetool_commands.h"
#include "subtitle_strip.h"

namespace grave::tool {
namespace {

TSubsSize requireRows(const TSubsSize& size, const QString& strip) {
    if (size.PixelCount < 0)
        throw Error(QStringLiteral("The subs file \"%1\" has no rows").arg(strip));
    return size;
}

int stripExport(const QStringList& args, QTextStream& out) {
    static const CommandSpec spec{
        QStringLiteral("strip export"),
        {QStringLiteral("STRIP.RGB OUT")},
        QStringLiteral("Write the whole rows of a subtitle strip as our 32-bit BMP (OUT.bmp) or\n"
                       "as PNG (OUT.png).\n"),
        {}};
    const CommandLine line(spec, args, 2, 2);
    const QString& strip = line.arguments()[0];
    const QString& outPath = line.arguments()[1];
    const QString format = pictureFormatOf(line, outPath);
    TBitmap32 bitmap;
    const TSubsSize size = requireRows(loadSubsFile(strip, bitmap), strip);
    writePicture(bitmap, outPath);
    out << "Wrote " << outPath << " (" << size.Width << " x " << size.Height << ", "
        << format.toUpper() << ")\n";
    return 0;
}

int stripImport(const QStringList& args, QTextStream& out) {
    static const CommandSpec spec{
        QStringLiteral("strip import"),
        {QStringLiteral("[--dry-run] PICTURE STRIP.RGB")},
        QStringLiteral("Replace the strip's pixels with PICTURE, which must have the strip's\n"
                       "size (320 x rows); the strip is rewritten whole, safely, and any bytes\n"
                       "after its last whole row stay as they were.\n"),
        {QCommandLineOption(QStringLiteral("dry-run"),
                            QStringLiteral("Check the picture and write nothing."))}};
    const CommandLine line(spec, args, 2, 2);
    const QString& pictureFile = line.arguments()[0];
    const QString& stripFile = line.arguments()[1];
    const QByteArray strip = readWholeFile(stripFile);
    const TSubsSize size = requireRows(subsSizeForBytes(strip.size()), stripFile);
    TBitmap32 picture;
    picture.LoadFromFile(pictureFile);
    if (!fitsSubs(picture, size)) throw Error(wrongSubsSizeMessage(size));
    if (line.isSet(QStringLiteral("dry-run"))) {
        out << pictureFile << " fits " << stripFile << " (" << size.Width << " x " << size.Height
            << "); nothing written\n";
        return 0;
    }
    writeFileSafely(stripFile, replaceSubsRows(strip, picture));
    out << "Wrote " << stripFile << " (" << size.Width << " x " << size.Height << ", "
        << counted(qint64(size.Width) * size.Height * 3, QStringLiteral("byte"),
                   QStringLiteral("bytes"))
        << ")\n";
    return 0;
}

}  // namespace

int stripCommand(const QStringList& args, QTextStream& out, QTextStream&) {
    const QString strip = QStringLiteral("strip");
    if (args.isEmpty())
        throw UsageError(strip, QStringLiteral("needs a command: export or import"));
    if (args[0] == QLatin1String("export")) return stripExport(args.mid(1), out);
    if (args[0] == QLatin1String("import")) return stripImport(args.mid(1), out);
    throw UsageError(strip, QStringLiteral("unknown command '%1': export or import").arg(args[0]));
}

}  // namespace grave::tool
