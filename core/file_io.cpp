#include "file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <cerrno>
#include <csignal>
#include <cstring>

#include "error.h"

namespace grave {
namespace {

QString systemReason(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// A new file beside the target, with a short name so that a target whose
// name is near the length limit can still be written. It is created with
// mode 0666 so that the kernel applies the umask, as to any new file; it is
// closed and removed unless released.
class TemporaryFile {
  public:
    explicit TemporaryFile(const QByteArray& folder) {
        static constexpr char kLetters[] =
            "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
        for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
            QByteArray suffix(6, '\0');
            for (char& c : suffix)
                c = kLetters[QRandomGenerator::global()->bounded(int(sizeof kLetters - 1))];
            name_ = folder + "/.gw" + suffix;
            fd_ = ::open(name_.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd_ < 0 && errno != EEXIST) break;
        }
        created_ = fd_ >= 0;
    }
    ~TemporaryFile() {
        if (fd_ >= 0) ::close(fd_);
        if (created_ && !released_) ::unlink(name_.constData());
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    bool isOpen() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    const char* name() const { return name_.constData(); }
    // Returns 0 or the error of closing.
    int close() {
        const int result = ::close(fd_);
        fd_ = -1;
        return result == 0 ? 0 : errno;
    }
    void release() { released_ = true; }

  private:
    QByteArray name_;
    int fd_ = -1;
    bool created_ = false;
    bool released_ = false;
};

int writeAll(int fd, const char* data, qint64 size) {
    while (size > 0) {
        const ssize_t written = ::write(fd, data, std::size_t(std::min<qint64>(size, 1 << 30)));
        if (written < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        data += written;
        size -= written;
    }
    return 0;
}

QString cannotOpenMessage(const QString& path, const QString& reason) {
    return QStringLiteral("Cannot open file \"%1\". %2").arg(path, reason);
}

}  // namespace

void ignoreFileSizeLimitSignal() {
    std::signal(SIGXFSZ, SIG_IGN);
}

QString cannotCreateMessage(const QString& path, const QString& reason) {
    return QStringLiteral("Cannot create file \"%1\". %2").arg(path, reason);
}

QByteArray readWholeFile(const QString& path) {
    QFile file(path);
    if (QFileInfo(path).isDir())
        throw Error(cannotOpenMessage(path, QStringLiteral("Is a directory")));
    if (!file.open(QIODevice::ReadOnly)) throw Error(cannotOpenMessage(path, file.errorString()));
    QByteArray data = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw Error(cannotOpenMessage(path, file.errorString()));
    return data;
}

void writeFileSafely(const QString& path, const QByteArray& data) {
    writeFileSafely(path, data.constData(), data.size());
}

namespace {

// The file a write to `path` replaces: links are followed to the end of the
// chain, so that the file the last one points to is replaced (or created,
// when the chain dangles).
QFileInfo writeTarget(const QString& path) {
    QString target = QFileInfo(path).absoluteFilePath();
    for (int hops = 0; QFileInfo(target).isSymLink(); ++hops) {
        if (hops == 40) throw Error(cannotCreateMessage(path, systemReason(ELOOP)));
        target = QFileInfo(target).symLinkTarget();
    }
    return QFileInfo(target);
}

}  // namespace

void checkWritable(const QString& path) {
    auto fail = [&path](const QString& reason) { throw Error(cannotCreateMessage(path, reason)); };
    const QFileInfo info = writeTarget(path);
    if (info.isDir()) fail(QStringLiteral("Is a directory"));
    // Root may write anywhere, so the owner's write bit is what tells us the
    // user made the file or its folder read-only.
    if (info.exists() && !(info.permissions() & QFileDevice::WriteOwner))
        fail(QStringLiteral("The file is read-only"));
    const QFileInfo folder(info.absolutePath());
    if (folder.isDir() && !(folder.permissions() & QFileDevice::WriteOwner))
        fail(QStringLiteral("The folder is read-only"));
}

void writeFileSafely(const QString& path, const char* data, qint64 size) {
    auto fail = [&path](const QString& reason) { throw Error(cannotCreateMessage(path, reason)); };

    checkWritable(path);
    const QFileInfo info = writeTarget(path);
    const QByteArray targetName = QFile::encodeName(info.absoluteFilePath());
    const QByteArray folderName = QFile::encodeName(info.absolutePath());
    struct stat existing {};
    const bool exists = ::stat(targetName.constData(), &existing) == 0;

    TemporaryFile temporary(folderName);
    if (!temporary.isOpen()) fail(systemReason(errno));
    if (exists) {
        ::fchmod(temporary.fd(), existing.st_mode & 07777);
        if (::fchown(temporary.fd(), existing.st_uid, existing.st_gid) != 0) {
            // Only root may give the file away; the content matters more.
        }
    }
    if (const int error = writeAll(temporary.fd(), data, size)) fail(systemReason(error));
    if (::fsync(temporary.fd()) != 0) fail(systemReason(errno));
    if (const int error = temporary.close()) fail(systemReason(error));
    if (::rename(temporary.name(), targetName.constData()) != 0) fail(systemReason(errno));
    temporary.release();

    // Make the rename itself durable; a folder that cannot be synced is no failure of the file.
    const int folderFd = ::open(folderName.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd >= 0) {
        ::fsync(folderFd);
        ::close(folderFd);
    }
}

}  // namespace grave
