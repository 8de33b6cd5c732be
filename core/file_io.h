#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <memory>

namespace grave {

// The largest file any of the programs reads: 256 MiB, far more than any
// of their inputs can hold.
inline constexpr qint64 kMaxInputFileSize = qint64(256) << 20;

// What a write does with a link at the end of its path: replace the file
// the link leads to (what writing through the link means, and what every
// writer does unless told), or replace the link itself, for a writer that
// must write only inside its folder.
enum class LinkAtEnd { Follow, Replace };

// Reads the whole file. Throws grave::Error naming the path and the reason
// when it cannot be opened or read, when it is not a regular file (a folder,
// a pipe, a device: nothing is read from these, and opening a pipe does not
// wait for a writer), or when it is larger than kMaxInputFileSize.
QByteArray readWholeFile(const QString& path);

// Replaces the whole content of `path` with `data`, or creates the file.
// The bytes go to a temporary file beside the target, which then replaces
// the target, so a failed write leaves an existing file exactly as it was.
// The temporary file has no name until its bytes are on disk, where the file
// system allows it; a writer killed before then leaves nothing behind. A
// named temporary ("." + the target's name + ".gw" + six letters) left by a
// killed writer is removed by the next write of the same target once it is a
// minute old and no live writer holds it.
// A target, or a folder, whose owner write permission is cleared is refused,
// even for root. Throws grave::Error naming the path and the reason.
// The target is found by resolveOutput, the folder opened once and the
// file created and renamed relative to it.
void writeFileSafely(const QString& path, const QByteArray& data,
                     LinkAtEnd atEnd = LinkAtEnd::Follow);
void writeFileSafely(const QString& path, const char* data, qint64 size,
                     LinkAtEnd atEnd = LinkAtEnd::Follow);

// Writes `data` safely into a file no one had: `stem` + `suffix`, or else
// `stem` + "-2" + `suffix`, "-3" and so on, the first name no file has. Each
// name is claimed atomically (created with O_EXCL) before the bytes go in,
// so two writers at the same moment never take one name and never replace
// each other's file; a write that fails gives its name up again. Returns the
// path written. Throws grave::Error as writeFileSafely does.
QString writeNewFile(const QString& stem, const QString& suffix, const QByteArray& data);

// writeFileSafely for content made piece by piece, with the same
// guarantees: the pieces go to the temporary file, and only commit() puts it
// in place of the target. A writer destroyed without commit() (after a
// failure) leaves the target as it was and no file behind. Every method
// throws grave::Error naming the path and the reason.
class SafeFileWriter {
  public:
    explicit SafeFileWriter(const QString& path, LinkAtEnd atEnd = LinkAtEnd::Follow);
    ~SafeFileWriter();
    SafeFileWriter(const SafeFileWriter&) = delete;
    SafeFileWriter& operator=(const SafeFileWriter&) = delete;

    void write(const char* data, qint64 size);
    void write(const QByteArray& data) { write(data.constData(), data.size()); }
    // Appends `size` bytes of the open file `fd` from `offset`.
    void copyFrom(int fd, qint64 offset, qint64 size);
    // Reads back up to `size` bytes written so far, from `offset`; returns
    // how many were read.
    qint64 readBack(qint64 offset, char* to, qint64 size) const;
    qint64 size() const;
    void commit();

  private:
    struct State;
    std::unique_ptr<State> state_;
};

// Where a write to a path lands, found as the kernel finds it: the real
// path of the folder that exists (links and ".." followed in the file
// system, never taken out of the text, so "x/../IMAGE" with no folder x is a
// missing folder, not IMAGE) and the name in it, after the links the path
// ends in are followed to the end of their chain.
struct OutputTarget {
    QString folder;  // absolute, no links
    QString name;    // no "/", never a link when it was resolved
    // folder + "/" + name: the canonical path of the file written, whether
    // or not it exists yet.
    QString path() const;
};

// Throws grave::Error (cannotCreateMessage, with the system's reason) when
// the folder is missing or is no folder, when the path names a folder ("/"
// or "." or ".." at its end), or when its links loop.
OutputTarget resolveOutput(const QString& path, LinkAtEnd atEnd = LinkAtEnd::Follow);

// True when both paths name one existing file (the same device and inode,
// links followed as the kernel follows them): the check every writer makes
// before it writes an output that may be one of its inputs.
bool isSameFile(const QString& a, const QString& b);

// Throws grave::Error ("\"x.bmp\" is the file \"ZERAD.PIX\" open here; nothing was
// written") when `out` is one of `inputs` (isSameFile), however either is
// named: what a program writes at the user's choice never replaces what it
// has open.
void refuseInputAsOutput(const QString& out, const QStringList& inputs);

// Throws the grave::Error writeFileSafely would throw before writing a byte
// to `path`: it is a folder, or it or its folder is read-only. Lets a
// command refuse before it asks the user anything.
void checkWritable(const QString& path, LinkAtEnd atEnd = LinkAtEnd::Follow);

// Ignores the signal that a file-size limit raises, so that a write past the
// limit fails with its reason ("File too large") and writeFileSafely removes
// its temporary file, as on a full disk, instead of the process dying
// silently. Every program calls it first thing in main().
void ignoreFileSizeLimitSignal();

// "Cannot create file "<path>". <reason>", the message of every failed write.
QString cannotCreateMessage(const QString& path, const QString& reason);

namespace detail {

// For the tests of writeFileSafely: a write takes a named temporary file, as
// on a file system without unnamed files, while `named` is set.
void useNamedTemporaries(bool named);
// For the tests that kill a writer at a given step: `hook` is called with the
// step's name ("created", "written", "synced", "named", "replaced") as the
// write passes it. Null removes it.
void setWriteStepHook(void (*hook)(const char* step));

}  // namespace detail

}  // namespace grave
