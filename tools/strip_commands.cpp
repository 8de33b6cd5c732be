#include "bitmap32.h"
#include "error.h"
#include "file_io.h"
#include "file_lock.h"
#include "gravetool_commands.h"
#include "stored_file.h"
#include "subtitle_strip.h"

namespace grave::tool {
namespace {

TSubsSize requireRows(const TSubsSize& size, const QString& strip) {
    if (size.PixelCount < 0)
        throw Error(QStringLiteral("The subs file \"%1\" has no rows").arg(strip));
    return size;
}

// An image alone names no strip: a usage error listing the ones it holds.
void refuseImageAlone(const CommandLine& line, const QString& argument) {
    if (isDiscImageFile(argument)) line.fail(stripChoiceMessage(argument, stripsInImage(argument)));
}

}  // namespace

int stripExportCommand(const CommandLine& line, QTextStream& out, QTextStream&) {
    const QString& outPath = line.arguments()[1];
    const QString format = pictureFormatOf(line, outPath);
    refuseImageAlone(line, line.arguments()[0]);
    const StoredFile stored = locateStoredFile(line.arguments()[0], StoredFileKind::SubtitleStrip);
    const QString strip = stored.Name();
    refuseInputAsOutput(outPath, stored.Files());
    TBitmap32 bitmap;
    const TSubsSize size = requireRows(loadSubsFile(strip, bitmap), strip);
    writePicture(bitmap, outPath);
    out << "Wrote " << outPath << " (" << size.Width << " x " << size.Height << ", "
        << format.toUpper() << ")\n";
    return 0;
}

int stripImportCommand(const CommandLine& line, QTextStream& out, QTextStream&) {
    const QString& pictureFile = line.arguments()[0];
    refuseImageAlone(line, line.arguments()[1]);
    const StoredFile stored = locateStoredFile(line.arguments()[1], StoredFileKind::SubtitleStrip);
    const QString stripFile = stored.Name();
    // The strip's lock (its image's, for a strip in one), as Framewick takes
    // it, from the read to the write.
    FileWriteLock lock(stored.LockPath());
    if (!line.isSet(QStringLiteral("dry-run")))
        if (const QString holder = lock.Take(kWriteLockWait); !holder.isEmpty())
            throw Error(holder + QStringLiteral("; nothing was written"));
    const QByteArray strip = readSubsFile(stripFile);
    const TSubsSize size = requireRows(subsSizeForBytes(strip.size()), stripFile);
    TBitmap32 picture;
    picture.LoadFromFile(pictureFile);
    if (!fitsSubs(picture, size)) throw Error(wrongSubsSizeMessage(size));
    if (line.isSet(QStringLiteral("dry-run"))) {
        out << pictureFile << " fits " << stripFile << " (" << size.Width << " x " << size.Height
            << "); nothing written\n";
        return 0;
    }
    stored.Write(replaceSubsRows(strip, picture));
    out << "Wrote " << stripFile << " (" << size.Width << " x " << size.Height << ", "
        << counted(qint64(size.Width) * size.Height * 3, QStringLiteral("byte"),
                   QStringLiteral("bytes"))
        << ")\n";
    return 0;
}

}  // namespace grave::tool
