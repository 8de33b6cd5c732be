#include "file_io.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QRandomGenerator>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string_view>
#include <utility>

#include "error.h"

namespace grave {
namespace {

QString systemReason(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

QString cannotOpenMessage(const QString& path, const QString& reason) {
    return QStringLiteral("Cannot open file \"%1\". %2").arg(path, reason);
}

// Closes a descriptor when it goes out of scope.
class FileDescriptor {
  public:
    explicit FileDescriptor(int fd = -1) : fd_(fd) {}
    ~FileDescriptor() { reset(); }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }
    void reset(int fd = -1) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
    }
    int release() { return std::exchange(fd_, -1); }

  private:
    int fd_;
};

QString tooLargeReason() {
    return QStringLiteral("Is larger than 256 MiB, more than any input can be");
}

// Why a file of this kind and size is no input, or an empty string.
QString inputProblem(const struct stat& st) {
    switch (st.st_mode & S_IFMT) {
        case S_IFREG:
            break;
        case S_IFDIR:
            return QStringLiteral("Is a directory");
        case S_IFIFO:
            return QStringLiteral("Is a pipe, not a file");
        case S_IFCHR:
        case S_IFBLK:
            return QStringLiteral("Is a device, not a file");
        case S_IFSOCK:
            return QStringLiteral("Is a socket, not a file");
        default:
            return QStringLiteral("Is not a regular file");
    }
    if (st.st_size > kMaxInputFileSize) return tooLargeReason();
    return {};
}

}  // namespace

void ignoreFileSizeLimitSignal() {
    std::signal(SIGXFSZ, SIG_IGN);
}

QString cannotCreateMessage(const QString& path, const QString& reason) {
    return QStringLiteral("Cannot create file \"%1\". %2").arg(path, reason);
}

QByteArray readWholeFile(const QString& path) {
    auto fail = [&path](const QString& reason) { throw Error(cannotOpenMessage(path, reason)); };
    const QByteArray name = QFile::encodeName(path);
    // Looked at before opening, since opening a device may already do
    // something (rewind a tape, wake a modem); looked at again once open, in
    // case another file took the name meanwhile. The open does not wait for
    // the writer a pipe would need.
    struct stat st {};
    if (::stat(name.constData(), &st) != 0) fail(systemReason(errno));
    if (const QString problem = inputProblem(st); !problem.isEmpty()) fail(problem);
    FileDescriptor fd(::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (fd.get() < 0) fail(systemReason(errno));
    if (::fstat(fd.get(), &st) != 0) fail(systemReason(errno));
    if (const QString problem = inputProblem(st); !problem.isEmpty()) fail(problem);
    ::fcntl(fd.get(), F_SETFL, ::fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK);

    // The size is a hint: a file may grow or shrink while it is read, and
    // some (under /proc) claim none. Reading goes on to the end, but never
    // past the limit.
    QByteArray data(qsizetype(st.st_size), Qt::Uninitialized);
    qint64 filled = 0;
    auto readSome = [&](char* to, qint64 room) {
        for (;;) {
            const ssize_t n = ::read(fd.get(), to, std::size_t(room));
            if (n >= 0) return qint64(n);
            if (errno != EINTR) fail(systemReason(errno));
        }
    };
    while (filled < data.size()) {
        const qint64 n = readSome(data.data() + filled, data.size() - filled);
        if (n == 0) {
            data.truncate(qsizetype(filled));
            return data;
        }
        filled += n;
    }
    char chunk[64 * 1024];
    while (const qint64 n = readSome(chunk, sizeof chunk)) {
        if (data.size() + n > kMaxInputFileSize) fail(tooLargeReason());
        data.append(chunk, qsizetype(n));
    }
    return data;
}

void writeFileSafely(const QString& path, const QByteArray& data, LinkAtEnd atEnd) {
    writeFileSafely(path, data.constData(), data.size(), atEnd);
}

namespace detail {
namespace {
bool namedTemporaries = false;
void (*writeStepHook)(const char*) = nullptr;
}  // namespace

void useNamedTemporaries(bool named) {
    namedTemporaries = named;
}

void setWriteStepHook(void (*hook)(const char* step)) {
    writeStepHook = hook;
}

}  // namespace detail

namespace {

void passStep(const char* step) {
    if (detail::writeStepHook) detail::writeStepHook(step);
}

constexpr int kRandomLetters = 6;
// A named temporary this much older than its last write, that no writer
// holds, was left by a writer that died.
constexpr std::time_t kStaleSeconds = 60;

// What the names of the temporary files of one target begin with: "." and
// the target's name, cut short (at a character's start) so that the whole
// name fits the folder's limit, then ".gw". The random letters follow.
QByteArray temporaryPrefix(int folder, const QByteArray& fileName) {
    long nameMax = ::fpathconf(folder, _PC_NAME_MAX);
    if (nameMax <= 0) nameMax = NAME_MAX;
    const qsizetype room = qsizetype(std::max<long>(0, nameMax - 4 - kRandomLetters));
    qsizetype cut = std::min(room, fileName.size());
    while (cut > 0 && cut < fileName.size() && (uchar(fileName[cut]) & 0xC0) == 0x80) --cut;
    return '.' + fileName.left(cut) + ".gw";
}

bool isRandomLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

QByteArray randomLetters() {
    static constexpr char kLetters[] =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QByteArray letters(kRandomLetters, '\0');
    for (char& c : letters)
        c = kLetters[QRandomGenerator::global()->bounded(int(sizeof kLetters - 1))];
    return letters;
}

// The temporary file a write goes to, in the target's folder (an open
// descriptor of it, so that the file lands where the target was resolved,
// whatever becomes of the names on the way). It is created
// with mode 0666 so that the kernel applies the umask, as to any new file.
// Unnamed (O_TMPFILE) where the file system allows it: it gets a name only
// once its bytes are on disk, just before it replaces the target, so a
// writer that dies before leaves nothing. Elsewhere it is named from the
// start. Either way the writer holds a lock on it until it is done with it,
// which tells a later write that it is still alive. The name, if any, is
// removed unless released.
class TemporaryFile {
  public:
    // Returns 0 or the error of creating it.
    int create(int folder, const QByteArray& prefix, bool named) {
        folder_ = folder;
        prefix_ = prefix;
        if (!named) {
            fd_.reset(::openat(folder, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0666));
            if (fd_.get() < 0 && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
                return errno;
        }
        for (int attempt = 0; attempt < 100 && fd_.get() < 0; ++attempt) {
            name_ = newName();
            fd_.reset(
                ::openat(folder, name_.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
            if (fd_.get() < 0 && errno != EEXIST) return errno;
        }
        if (fd_.get() < 0) return EEXIST;
        named_ = !name_.isEmpty();
        // The lock belongs to the open file, so a duplicate keeps it after
        // the file itself is closed.
        ::flock(fd_.get(), LOCK_EX | LOCK_NB);
        lock_.reset(::fcntl(fd_.get(), F_DUPFD_CLOEXEC, 0));
        return 0;
    }
    ~TemporaryFile() {
        if (named_ && !released_) ::unlinkat(folder_, name_.constData(), 0);
    }

    int fd() const { return fd_.get(); }
    // Returns 0 or the error of closing.
    int close() {
        const int result = ::close(fd_.release());
        return result == 0 ? 0 : errno;
    }
    // Gives an unnamed file its name, a new one beside the target; the file
    // must still be open. Returns 0 or the error.
    int name() {
        if (named_) return 0;
        const QByteArray proc = "/proc/self/fd/" + QByteArray::number(fd_.get());
        for (int attempt = 0; attempt < 100; ++attempt) {
            name_ = newName();
            if (::linkat(AT_FDCWD, proc.constData(), folder_, name_.constData(),
                         AT_SYMLINK_FOLLOW) == 0 ||
                // Without /proc, only a privileged process may link a descriptor.
                (errno == ENOENT &&
                 ::linkat(fd_.get(), "", folder_, name_.constData(), AT_EMPTY_PATH) == 0)) {
                named_ = true;
                return 0;
            }
            if (errno != EEXIST) return errno;
        }
        return EEXIST;
    }
    // Renames the file over `target`, a name in the same folder. Returns 0
    // or the error.
    int replace(const QByteArray& target) {
        if (::renameat(folder_, name_.constData(), folder_, target.constData()) != 0) return errno;
        released_ = true;
        return 0;
    }

  private:
    QByteArray newName() const { return prefix_ + randomLetters(); }

    int folder_ = -1;
    QByteArray prefix_, name_;
    FileDescriptor fd_, lock_;
    bool named_ = false;
    bool released_ = false;
};

// Removes what writers of the same target that died left in `folder`: files
// named as its temporaries, regular, last written a minute ago or more, and
// held by no writer. The age keeps the moment between a writer's creating
// its file and locking it safe; the lock, the file of a writer that is still
// busy after a minute (a slow disk). Whatever cannot be checked stays.
void removeStaleTemporaries(int folder, const QByteArray& prefix) {
    const int listed = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listed < 0) return;
    DIR* dir = ::fdopendir(listed);
    if (!dir) {
        ::close(listed);
        return;
    }
    const std::time_t now = std::time(nullptr);
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name(entry->d_name);
        if (name.size() != std::size_t(prefix.size()) + kRandomLetters ||
            !name.starts_with(std::string_view(prefix.constData(), std::size_t(prefix.size()))) ||
            !std::all_of(name.end() - kRandomLetters, name.end(), isRandomLetter))
            continue;
        // Only a regular file is opened (opening a device may do something),
        // and only one that is still the file that was looked at is removed.
        struct stat named {};
        struct stat held {};
        auto stillNamed = [&] {
            return ::fstatat(::dirfd(dir), entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
                   S_ISREG(named.st_mode);
        };
        if (!stillNamed()) continue;
        const int flags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
        FileDescriptor fd(::openat(::dirfd(dir), entry->d_name, O_RDONLY | flags));
        if (fd.get() < 0 && errno == EACCES)
            fd.reset(::openat(::dirfd(dir), entry->d_name, O_WRONLY | flags));
        if (fd.get() < 0 || ::fstat(fd.get(), &held) != 0 || !S_ISREG(held.st_mode) ||
            now - held.st_mtime < kStaleSeconds || ::flock(fd.get(), LOCK_EX | LOCK_NB) != 0)
            continue;
        if (stillNamed() && named.st_dev == held.st_dev && named.st_ino == held.st_ino)
            ::unlinkat(::dirfd(dir), entry->d_name, 0);
    }
    ::closedir(dir);
}

}  // namespace

QString OutputTarget::path() const {
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

OutputTarget resolveOutput(const QString& path, LinkAtEnd atEnd) {
    auto fail = [&path](int error) -> OutputTarget {
        throw Error(cannotCreateMessage(path, systemReason(error)));
    };
    QByteArray rest = QFile::encodeName(path);
    if (rest.isEmpty()) return fail(ENOENT);
    // Each round takes the folder part as the kernel would walk it
    // (realpath() asks the file system at every step, "..": the parent of
    // where the walk stands) and looks at the last name: a link there is
    // followed, relative to the folder it lies in.
    for (int hops = 0; hops <= 40; ++hops) {
        const qsizetype slash = rest.lastIndexOf('/');
        const QByteArray folder = slash < 0    ? QByteArray(".")
                                  : slash == 0 ? QByteArray("/")
                                               : rest.left(slash);
        const QByteArray name = rest.mid(slash + 1);
        if (name.isEmpty() || name == "." || name == "..") return fail(EISDIR);
        const std::unique_ptr<char, decltype(&std::free)> real(
            ::realpath(folder.constData(), nullptr), &std::free);
        if (!real) return fail(errno);
        struct stat st {};
        if (::stat(real.get(), &st) != 0) return fail(errno);
        if (!S_ISDIR(st.st_mode)) return fail(ENOTDIR);
        QByteArray target(real.get());
        if (!target.endsWith('/')) target += '/';
        target += name;
        if (atEnd == LinkAtEnd::Replace || ::lstat(target.constData(), &st) != 0 ||
            !S_ISLNK(st.st_mode))
            return {QFile::decodeName(real.get()), QFile::decodeName(name)};
        QByteArray link(PATH_MAX, '\0');
        const ssize_t n = ::readlink(target.constData(), link.data(), std::size_t(link.size()));
        if (n < 0) return fail(errno);
        if (n == link.size()) return fail(ENAMETOOLONG);
        link.truncate(n);
        rest = link.startsWith('/') ? link : target.left(target.lastIndexOf('/') + 1) + link;
    }
    return fail(ELOOP);
}

bool isSameFile(const QString& a, const QString& b) {
    struct stat sa {};
    struct stat sb {};
    return ::stat(QFile::encodeName(a).constData(), &sa) == 0 &&
           ::stat(QFile::encodeName(b).constData(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

void refuseInputAsOutput(const QString& out, const QStringList& inputs) {
    for (const QString& input : inputs)
        if (!input.isEmpty() && isSameFile(out, input))
            throw Error(QStringLiteral("\"%1\" is the file \"%2\" open here; nothing was written")
                            .arg(out, input));
}

void checkWritable(const QString& path, LinkAtEnd atEnd) {
    auto fail = [&path](const QString& reason) { throw Error(cannotCreateMessage(path, reason)); };
    const OutputTarget target = resolveOutput(path, atEnd);
    // Root may write anywhere, so the owner's write bit is what tells us the
    // user made the file or its folder read-only.
    struct stat st {};
    if (::fstatat(AT_FDCWD, QFile::encodeName(target.path()).constData(), &st,
                  atEnd == LinkAtEnd::Replace ? AT_SYMLINK_NOFOLLOW : 0) == 0) {
        if (S_ISDIR(st.st_mode)) fail(QStringLiteral("Is a directory"));
        if (!(st.st_mode & S_IWUSR)) fail(QStringLiteral("The file is read-only"));
    }
    if (::stat(QFile::encodeName(target.folder).constData(), &st) == 0 && !(st.st_mode & S_IWUSR))
        fail(QStringLiteral("The folder is read-only"));
}

struct SafeFileWriter::State {
    QString path;
    QByteArray targetName, prefix;
    FileDescriptor folder;
    struct stat existing {};
    bool exists = false;
    std::unique_ptr<TemporaryFile> temporary = std::make_unique<TemporaryFile>();
    qint64 written = 0;
    bool committed = false;

    [[noreturn]] void fail(int error) const {
        throw Error(cannotCreateMessage(path, systemReason(error)));
    }
    void create(bool named) {
        if (const int error = temporary->create(folder.get(), prefix, named)) fail(error);
        passStep("created");
        if (exists) {
            ::fchmod(temporary->fd(), existing.st_mode & 07777);
            if (::fchown(temporary->fd(), existing.st_uid, existing.st_gid) != 0) {
                // Only root may give the file away; the content matters more.
            }
        }
    }
};

SafeFileWriter::SafeFileWriter(const QString& path, LinkAtEnd atEnd)
    : state_(std::make_unique<State>()) {
    State& s = *state_;
    s.path = path;
    checkWritable(path, atEnd);
    // Everything from here on is relative to the folder as it was resolved:
    // the target is never looked for again by its name as given.
    const OutputTarget target = resolveOutput(path, atEnd);
    const QByteArray folderName = QFile::encodeName(target.folder);
    s.folder.reset(::open(folderName.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (s.folder.get() < 0 && errno == EACCES)
        s.folder.reset(::open(folderName.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (s.folder.get() < 0) s.fail(errno);
    s.targetName = QFile::encodeName(target.name);
    s.prefix = temporaryPrefix(s.folder.get(), s.targetName);
    // A link replaced by the file gives it no mode or owner.
    s.exists = ::fstatat(s.folder.get(), s.targetName.constData(), &s.existing,
                         AT_SYMLINK_NOFOLLOW) == 0 &&
               S_ISREG(s.existing.st_mode);
    s.create(detail::namedTemporaries);
}

SafeFileWriter::~SafeFileWriter() = default;

qint64 SafeFileWriter::size() const {
    return state_->written;
}

void SafeFileWriter::write(const char* data, qint64 size) {
    State& s = *state_;
    for (qint64 left = size; left > 0;) {
        const ssize_t n = ::write(s.temporary->fd(), data + (size - left),
                                  std::size_t(std::min<qint64>(left, 1 << 30)));
        if (n < 0 && errno != EINTR) s.fail(errno);
        if (n == 0) s.fail(ENOSPC);
        if (n > 0) left -= n;
    }
    s.written += size;
}

void SafeFileWriter::copyFrom(int fd, qint64 offset, qint64 size) {
    State& s = *state_;
    // In the kernel where it can (no copy through our memory, shared
    // extents on file systems that have them), else through a buffer.
    for (qint64 left = size; left > 0;) {
        loff_t from = offset + (size - left);
        const ssize_t n = ::copy_file_range(fd, &from, s.temporary->fd(), nullptr,
                                            std::size_t(std::min<qint64>(left, 1 << 30)), 0);
        if (n > 0) {
            left -= n;
            s.written += n;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP &&
            errno != EBADF && errno != ETXTBSY)
            s.fail(errno);
        if (n == 0 && left > 0)
            throw Error(cannotCreateMessage(
                s.path, QStringLiteral("Its source ended before the bytes to copy")));
        QByteArray buffer(qsizetype(std::min<qint64>(left, 1 << 20)), Qt::Uninitialized);
        while (left > 0) {
            const ssize_t got =
                ::pread(fd, buffer.data(), std::size_t(std::min<qint64>(left, buffer.size())),
                        offset + (size - left));
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) s.fail(errno);
            if (got == 0)
                throw Error(cannotCreateMessage(
                    s.path, QStringLiteral("Its source ended before the bytes to copy")));
            write(buffer.constData(), got);
            left -= got;
        }
    }
}

qint64 SafeFileWriter::readBack(qint64 offset, char* to, qint64 size) const {
    for (;;) {
        const ssize_t n = ::pread(state_->temporary->fd(), to, std::size_t(size), offset);
        if (n >= 0) return n;
        if (errno != EINTR) state_->fail(errno);
    }
}

void SafeFileWriter::commit() {
    State& s = *state_;
    passStep("written");
    if (::fsync(s.temporary->fd()) != 0) s.fail(errno);
    passStep("synced");
    if (const int error = s.temporary->name()) {
        if (error != ENOENT && error != EPERM) s.fail(error);
        // No way to name an unnamed file here (no /proc, no privilege): its
        // bytes go again through a named one.
        const std::unique_ptr<TemporaryFile> unnamed =
            std::exchange(s.temporary, std::make_unique<TemporaryFile>());
        s.written = 0;
        s.create(true);
        const qint64 size = ::lseek(unnamed->fd(), 0, SEEK_END);
        if (size < 0) s.fail(errno);
        copyFrom(unnamed->fd(), 0, size);
        passStep("written");
        if (::fsync(s.temporary->fd()) != 0) s.fail(errno);
        passStep("synced");
        if (const int again = s.temporary->name()) s.fail(again);
    }
    passStep("named");
    if (const int error = s.temporary->close()) s.fail(error);
    if (const int error = s.temporary->replace(s.targetName)) s.fail(error);
    passStep("replaced");
    s.committed = true;

    // Make the rename itself durable; a folder that cannot be synced is no failure of the file.
    ::fsync(s.folder.get());
    removeStaleTemporaries(s.folder.get(), s.prefix);
}

void writeFileSafely(const QString& path, const char* data, qint64 size, LinkAtEnd atEnd) {
    SafeFileWriter writer(path, atEnd);
    writer.write(data, size);
    writer.commit();
}

QString writeNewFile(const QString& stem, const QString& suffix, const QByteArray& data) {
    for (int n = 1;; ++n) {
        const QString path =
            n == 1 ? stem + suffix : stem + QLatin1Char('-') + QString::number(n) + suffix;
        const QByteArray name = QFile::encodeName(path);
        const FileDescriptor claim(
            ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666));
        if (claim.get() < 0) {
            if (errno == EEXIST) continue;
            throw Error(cannotCreateMessage(path, systemReason(errno)));
        }
        try {
            writeFileSafely(path, data);
        } catch (const Error&) {
            ::unlink(name.constData());
            throw;
        }
        return path;
    }
}

}  // namespace grave
