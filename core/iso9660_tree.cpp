#include "iso9660_tree.h"

#include <cdio/bytesex.h>
#include <cdio/iso9660.h>
#include <cdio/xa.h>

#include <QSet>
#include <cstring>

#include "cd_sector.h"
#include "disc_image.h"
#include "error.h"

namespace grave {
namespace {

constexpr int kRecordNameOffset = 33;
// Deeper than any disc goes (ISO 9660 allows eight levels).
constexpr int kMaxDepth = 32;

// "ZERAD.PIX;1" -> "ZERAD.PIX"; "SYSTEM.;1" -> "SYSTEM".
QString fileNameOf(const char* name, int length) {
    QString text = QString::fromLatin1(name, length);
    if (const qsizetype semicolon = text.lastIndexOf(u';'); semicolon >= 0)
        text.truncate(semicolon);
    if (text.endsWith(u'.')) text.chop(1);
    return text;
}

QString normalisedPath(QString path) {
    QStringList parts;
    for (QString part : path.split(u'/', Qt::SkipEmptyParts)) {
        if (const qsizetype semicolon = part.lastIndexOf(u';'); semicolon >= 0)
            part.truncate(semicolon);
        if (part.endsWith(u'.')) part.chop(1);
        parts << part.toUpper();
    }
    return parts.join(u'/');
}

class TreeReader {
  public:
    explicit TreeReader(const DiscImage& image)
        : image_(image), sector_(std::size_t(image.sectorSize())) {}

    std::vector<DiscFile> read() {
        image_.readSectors(16, 1, sector_.data());
        const auto* pvd =
            reinterpret_cast<const iso9660_pvd_t*>(sector_.data() + image_.dataOffset());
        const auto* root = reinterpret_cast<const uint8_t*>(&pvd->root_directory_record);
        readDirectory(QString(), recordExtent(root), recordSize(root), 0);
        return std::move(files_);
    }

  private:
    static qint64 recordExtent(const uint8_t* record) {
        return from_733(reinterpret_cast<const iso9660_dir_t*>(record)->extent);
    }
    static qint64 recordSize(const uint8_t* record) {
        return from_733(reinterpret_cast<const iso9660_dir_t*>(record)->size);
    }

    void readDirectory(const QString& prefix, qint64 extent, qint64 size, int depth) {
        // "the root folder", "the folder DATA/SUB"; capitalised to start a message.
        const QString where = prefix.isEmpty()
                                  ? QStringLiteral("the root folder")
                                  : QStringLiteral("the folder %1").arg(printablePath(prefix));
        const QString Where = where.left(1).toUpper() + where.mid(1);
        if (depth > kMaxDepth || visited_.contains(extent))
            throw Error(QStringLiteral("%1 lies inside itself").arg(Where));
        visited_.insert(extent);
        if (extent + (size + 2047) / 2048 > image_.volumeSectors())
            throw Error(QStringLiteral("%1 lies past the end of the volume (sector %2)")
                            .arg(Where)
                            .arg(extent));
        struct Sub {
            QString path;
            qint64 extent, size;
        };
        std::vector<Sub> folders;
        for (qint64 s = 0; s < (size + 2047) / 2048; ++s) {
            image_.readSectors(extent + s, 1, sector_.data());
            if (image_.isForm2(sector_.data()))
                throw Error(QStringLiteral("Sector %1 of %2 is a Form 2 sector")
                                .arg(extent + s)
                                .arg(where));
            const uint8_t* data = sector_.data() + image_.dataOffset();
            for (int offset = 0; offset < 2048;) {
                const uint8_t* record = data + offset;
                const int length =
                    iso9660_get_dir_len(reinterpret_cast<const iso9660_dir_t*>(record));
                if (length == 0) break;  // the rest of the sector is unused
                // The name's length is read only once the record is known to
                // lie within the sector.
                if (length < kRecordNameOffset || offset + length > 2048 ||
                    kRecordNameOffset + record[32] > length)
                    throw Error(QStringLiteral("%1 has a broken record in sector %2 at byte %3")
                                    .arg(Where)
                                    .arg(extent + s)
                                    .arg(offset));
                const int nameLength = record[32];
                const char* name = reinterpret_cast<const char*>(record + kRecordNameOffset);
                const bool self = nameLength == 1 && (name[0] == 0 || name[0] == 1);
                if (!self) {
                    const QString path = (prefix.isEmpty() ? QString() : prefix + u'/') +
                                         fileNameOf(name, nameLength);
                    if (record[25] & ISO_DIRECTORY) {
                        folders.push_back({path, recordExtent(record), recordSize(record)});
                    } else {
                        DiscFile file;
                        file.path = path;
                        file.extent = recordExtent(record);
                        file.size = recordSize(record);
                        file.recordSector = extent + s;
                        file.recordOffset = offset;
                        file.form2 = hasForm2Attribute(record, length, nameLength);
                        files_.push_back(file);
                    }
                }
                offset += length;
            }
        }
        for (const Sub& folder : folders)
            readDirectory(folder.path, folder.extent, folder.size, depth + 1);
    }

    // The XA system use field after the name (padded to an even length).
    static bool hasForm2Attribute(const uint8_t* record, int length, int nameLength) {
        const int at = kRecordNameOffset + nameLength + (nameLength % 2 == 0 ? 1 : 0);
        if (at + int(sizeof(iso9660_xa_t)) > length) return false;
        iso9660_xa_t xa;
        std::memcpy(&xa, record + at, sizeof xa);
        if (xa.signature[0] != 'X' || xa.signature[1] != 'A') return false;
        const auto* attributes = reinterpret_cast<const uint8_t*>(&xa.attributes);
        return ((attributes[0] << 8 | attributes[1]) & XA_ATTR_MODE2FORM2) != 0;
    }

    const DiscImage& image_;
    std::vector<uint8_t> sector_;
    std::vector<DiscFile> files_;
    QSet<qint64> visited_;
};

}  // namespace

QString printablePath(const QString& path) {
    QString shown;
    shown.reserve(path.size());
    for (const QChar c : path) {
        // C0 and C1 controls: an ESC in a record would otherwise drive the
        // terminal. A backslash is escaped too, so that the text stays one way.
        if (c.unicode() < 0x20 || (c.unicode() >= 0x7F && c.unicode() < 0xA0) || c == u'\\')
            shown += QStringLiteral("\\x") +
                     QString::number(c.unicode(), 16).rightJustified(2, u'0').toUpper();
        else
            shown += c;
    }
    return shown;
}

std::vector<DiscFile> readDiscFiles(const DiscImage& image) {
    std::vector<DiscFile> files = TreeReader(image).read();
    if (image.isRaw() && image.mode() == 2) {
        std::vector<uint8_t> sector(2352);
        for (DiscFile& file : files) {
            if (file.form2 || file.size == 0 || file.extent >= image.sectorCount()) continue;
            image.readSectors(file.extent, 1, sector.data());
            file.form2 = image.isForm2(sector.data());
        }
    }
    return files;
}

DiscFile findDiscFile(const DiscImage& image, const QString& path) {
    const QString wanted = normalisedPath(path);
    for (const DiscFile& file : readDiscFiles(image))
        if (normalisedPath(file.path) == wanted) return file;
    throw Error(QStringLiteral("\"%1\" has no file %2").arg(image.path(), printablePath(path)));
}

}  // namespace grave
