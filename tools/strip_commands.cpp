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
    if (args.size() != 2) throw UsageError("strip export takes STRIP.RGB and OUT");
    TBitmap32 strip;
    const TSubsSize size = requireRows(loadSubsFile(args[0], strip), args[0]);
    writePicture(strip, args[1]);
    out << "Wrote " << args[1] << " (" << size.Width << " x " << size.Height << ")\n";
    return 0;
}

int stripImport(QStringList args, QTextStream& out) {
    const bool dryRun = args.removeAll(QStringLiteral("--dry-run")) > 0;
    if (args.size() != 2) throw UsageError("strip import takes PICTURE and STRIP.RGB");
    const QString& pictureFile = args[0];
    const QString& stripFile = args[1];
    const TSubsSize size =
        requireRows(subsSizeForBytes(readWholeFile(stripFile).size()), stripFile);
    TBitmap32 picture;
    picture.LoadFromFile(pictureFile);
    if (!fitsSubs(picture, size)) throw Error(wrongSubsSizeMessage(size));
    if (dryRun) {
        out << pictureFile << " fits " << stripFile << " (" << size.Width << " x " << size.Height
            << "); nothing written\n";
        return 0;
    }
    saveSubsFile(picture, stripFile);
    out << "Wrote " << stripFile << " (" << size.Width << " x " << size.Height << ", "
        << qint64(size.Width) * size.Height * 3 << " bytes)\n";
    return 0;
}

}  // namespace

int stripCommand(const QStringList& args, QTextStream& out, QTextStream&) {
    if (args.isEmpty()) throw UsageError("strip needs a subcommand: export or import");
    if (args[0] == QStringLiteral("export")) return stripExport(args.mid(1), out);
    if (args[0] == QStringLiteral("import")) return stripImport(args.mid(1), out);
    throw UsageError("unknown strip subcommand '" + args[0].toStdString() + "'");
}

}  // namespace grave::tool
