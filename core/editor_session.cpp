#include "editor_session.h"

#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <cerrno>

#include "bitmap_font.h"
#include "error.h"
#include "file_io.h"
#include "file_lock.h"

namespace grave {
namespace {

QString native(const QString& path) {
    return QDir::toNativeSeparators(path);
}

// Why writeFileSafely would refuse `path` before writing, or empty. The
// owner's write bit stands for read-only even for root; a read-only mount
// or a folder of another user shows only in what the system allows us.
QString whyNotWritable(const QString& path) {
    try {
        checkWritable(path);
    } catch (const Error& e) {
        return e.message();
    }
    const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
    if (::access(folder.constData(), W_OK) != 0)
        return cannotCreateMessage(path, qt_error_string(errno));
    return {};
}

}  // namespace

EditorSession::EditorSession(PageDocument& document, QString appDir)
    : document_(document), appDir_(std::move(appDir)) {}

EditorSession::~EditorSession() = default;

QString EditorSession::TextFileName() const {
    return QDir(appDir_).filePath(QStringLiteral("text.txt"));
}

QString EditorSession::LockFileName() const {
    return FileWriteLock::LockFileName(TextFileName());
}

FontOutcome EditorSession::LoadFont() {
    FontOutcome outcome;
    try {
        document_.SetFont(loadEditorFont(appDir_, outcome.problems));
    } catch (const FontTableMissing& e) {
        outcome.result = FontOutcome::Result::TableMissing;
        outcome.message = e.message() + QStringLiteral("\nIt was looked for in the folder \"%1\".")
                                            .arg(native(QFileInfo(e.tablePath()).absolutePath()));
        return outcome;
    }
    outcome.message = outcome.problems.join(QLatin1Char('\n'));
    return outcome;
}

TextFileOutcome EditorSession::ClaimTextFile() {
    using Result = TextFileOutcome::Result;
    keeps_ = false;
    const auto notKept = [this](const QString& reason) {
        return TextFileOutcome{
            Result::NotWritable,
            sentenceOf(reason) +
                QStringLiteral("\n\nThe page texts will not be kept in the folder \"%1\": text.txt "
                               "is not written at page changes or at close. Use Save Text to "
                               "keep them in a file of your choice.")
                    .arg(native(appDir_))};
    };
    const QString reason = whyNotWritable(TextFileName());
    if (!reason.isEmpty()) return notKept(reason);

    // Held for as long as the editor runs.
    auto lock = std::make_unique<FileWriteLock>(TextFileName());
    switch (lock->TryTake(std::chrono::milliseconds(0))) {
        case FileWriteLock::Result::Held:
            break;
        case FileWriteLock::Result::Unusable:
            return notKept(cannotCreateMessage(LockFileName(), lock->Reason()));
        case FileWriteLock::Result::InUse: {
            const FileWriteLock::HolderInfo holder = lock->Holder();
            return {
                Result::InUse,
                QStringLiteral("Glyphane is already running with its page texts in \"%1\" "
                               "(process %2 on %3). Only one may run on a program folder, as "
                               "each writes text.txt at every page change: use that one, or "
                               "close it first.")
                    .arg(native(TextFileName()))
                    .arg(holder.pid)
                    .arg(holder.host.isEmpty() ? QStringLiteral("this computer") : holder.host)};
        }
    }
    lock_ = std::move(lock);
    keeps_ = true;
    return {Result::Kept, {}};
}

ArchiveOutcome EditorSession::OpenArchive(const QString& fileName) {
    try {
        document_.OpenArchive(fileName);
        return {ArchiveOutcome::Result::Opened, {}};
    } catch (const Error& e) {
        return {ArchiveOutcome::Result::Unreadable, e.message()};
    }
}

TextsOutcome EditorSession::LoadTexts(const QDateTime& now) {
    return document_.Texts().Open(TextFileName(), keeps_, now);
}

TextFileMerge EditorSession::WriteTextFile(const QDateTime& now) {
    if (!keeps_) return {};
    return document_.Texts().Save(now);
}

CloseOutcome EditorSession::Close(const QStringList& memoLines, const QDateTime& now) {
    using Result = CloseOutcome::Result;
    if (released_) return {Result::NothingToWrite, {}, {}, {}};
    PageTextFile& texts = document_.Texts();
    // What was typed since the last save goes into this one.
    texts.Store(document_.CurrentPage(), memoLines);
    QString notice;
    if (keeps_) {
        try {
            notice = WriteTextFile(now).message;
        } catch (const Error& e) {
            return {Result::WriteFailed,
                    e.message(),
                    QStringLiteral("The page texts could not be written to text.txt. Close "
                                   "anyway and lose what was typed since text.txt was last "
                                   "written?"),
                    {}};
        }
        if (texts.Writes()) return {Result::Written, {}, {}, notice};
    }
    if (!texts.Unsaved()) return {Result::NothingToWrite, {}, {}, notice};
    if (keeps_)
        return {Result::NotKept,
                {},
                QStringLiteral("text.txt could not be read and is kept as it is, so the page "
                               "texts were not written to it. Close without writing them and "
                               "lose what was typed and not saved with Save Text?"),
                notice};
    return {Result::NotKept,
            {},
            QStringLiteral("The page texts cannot be kept in the folder \"%1\". Close anyway "
                           "and lose what was typed and not saved with Save Text?")
                .arg(native(appDir_)),
            {}};
}

void EditorSession::Release() {
    released_ = true;
    keeps_ = false;
    lock_.reset();
}

QString suggestedPageFile(const QString& pixFileName, int page, const QString& suffix) {
    const QString name = pageFileStem(page) + QLatin1Char('.') + suffix;
    if (pixFileName.isEmpty()) return name;
    return QFileInfo(pixFileName).absoluteDir().filePath(name);
}

QString suggestedTextFile(const QString& pixFileName) {
    const QString name = QStringLiteral("texts.txt");
    if (pixFileName.isEmpty()) return name;
    return QFileInfo(pixFileName).absoluteDir().filePath(name);
}

}  // namespace grave
