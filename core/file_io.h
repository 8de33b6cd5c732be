#pragma once

#include <QByteArray>
#include <QString>

namespace grave {

// Reads the whole file. Throws grave::Error naming the path and the system's
// reason when it cannot be opened or read.
QByteArray readWholeFile(const QString& path);

// Replaces the whole content of `path` with `data`, or creates the file.
// The bytes go to a temporary file beside the target, which then replaces
// the target, so a failed write leaves an existing file exactly as it was.
// A target, or a folder, whose owner write permission is cleared is refused,
// even for root. Throws grave::Error naming the path and the reason.
void writeFileSafely(const QString& path, const QByteArray& data);
void writeFileSafely(const QString& path, const char* data, qint64 size);

// Throws the grave::Error writeFileSafely would throw before writing a byte
// to `path`: it is a folder, or it or its folder is read-only. Lets a
// command refuse before it asks the user anything.
void checkWritable(const QString& path);

// Ignores the signal that a file-size limit raises, so that a write past the
// limit fails with its reason ("File too large") and writeFileSafely removes
// its temporary file, as on a full disk, instead of the process dying
// silently. Every program calls it first thing in main().
void ignoreFileSizeLimitSignal();

// "Cannot create file "<path>". <reason>", the message of every failed write.
QString cannotCreateMessage(const QString& path, const QString& reason);

}  // namespace grave
