#include "editor_session.h"

#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <cerrno>

#include "bitmap_font.h"
#include "error.h"
#include "file_io.h"

namespace grave {
namespace {

// `text` as a sentence of a longer message: a full stop unless it ends in
// one or in a character that sorts below it ("!", "?" does get one).
QString sentence(const QString& text) {
    if (!text.isEmpty() && text.back() <= QLatin1Char('.')) return text;
    return text + QLatin1Char('.');
}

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
    return TextFileName() + QStringLiteral(".lock");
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
            sentence(reason) +
                QStringLiteral("\n\nThe page texts will not be kept in the folder \"%1\": text.txt "
                               "is not written at page changes or at close. Use Save Text to "
                               "keep them in a file of your choice.")
                    .arg(native(appDir_))};
    };
    const QString reason = whyNotWritable(TextFileName());
    if (!reason.isEmpty()) return notKept(reason);

    auto lock = std::make_unique<QLockFile>(LockFileName());
    // Held for as long as the editor runs: only a lock whose process is
    // gone is stale, never an old one.
    lock->setStaleLockTime(0);
    if (!lock->tryLock(0)) {
        if (lock->error() != QLockFile::LockFailedError)
            return notKept(cannotCreateMessage(
                LockFileName(), lock->error() == QLockFile::PermissionError
                                    ? QStringLiteral("Permission denied")
                                    : QStringLiteral("The lock file cannot be written")));
        qint64 pid = 0;
        QString host, app;
        lock->getLockInfo(&pid, &host, &app);
        return {Result::InUse,
                QStringLiteral("Glyphane is already running with its page texts in \"%1\" "
                               "(process %2 on %3). Only one may run on a program folder, as "
                               "each writes text.txt at every page change: use that one, or "
                               "close it first.")
                    .arg(native(TextFileName()))
                    .arg(pid)
                    .arg(host.isEmpty() ? QStringLiteral("this computer") : host)};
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
    using Result = TextsOutcome::Result;
    const QString path = TextFileName();
    saved_ = document_.PageTexts();
    if (!QFileInfo(path).isFile()) return {Result::Absent, {}, {}};
    try {
        document_.LoadTexts(path);
        saved_ = document_.PageTexts();
        return {Result::Loaded, {}, {}};
    } catch (const Error& e) {
        TextsOutcome outcome{Result::Unreadable, sentence(e.message()), {}};
        if (!keeps_) {
            outcome.message += QStringLiteral(" Nothing will be written over it");
            return outcome;
        }
        // The next page change or close writes the empty texts over
        // text.txt, so what could not be read is first kept aside.
        try {
            outcome.keptAs = keepUnreadableFile(path, now);
            outcome.message += QStringLiteral(
                                   " The file was copied to \"%1\"; text.txt will be written "
                                   "anew at the next page change or close")
                                   .arg(native(outcome.keptAs));
        } catch (const Error& copyError) {
            outcome.message += QStringLiteral(" It could not be copied aside: ") +
                               sentence(copyError.message()) +
                               QStringLiteral(" Copy it yourself before you change page or close");
        }
        return outcome;
    }
}

void EditorSession::WriteTextFile() {
    if (!keeps_) return;
    document_.SaveTexts(TextFileName());
    saved_ = document_.PageTexts();
}

void EditorSession::TextsSavedElsewhere() {
    saved_ = document_.PageTexts();
}

CloseOutcome EditorSession::Close(const QStringList& memoLines) {
    using Result = CloseOutcome::Result;
    if (released_) return {Result::NothingToWrite, {}, {}};
    // What was typed since the last page change goes into the save.
    document_.StoreText(document_.CurrentPage(), memoLines);
    if (!keeps_) {
        if (document_.PageTexts() == saved_) return {Result::NothingToWrite, {}, {}};
        return {Result::NotKept,
                {},
                QStringLiteral("The page texts cannot be kept in the folder \"%1\". Close anyway "
                               "and lose what was typed and not saved with Save Text?")
                    .arg(native(appDir_))};
    }
    try {
        WriteTextFile();
        return {Result::Written, {}, {}};
    } catch (const Error& e) {
        return {Result::WriteFailed, e.message(),
                QStringLiteral("The page texts could not be written to text.txt. Close anyway "
                               "and lose what was typed since text.txt was last written?")};
    }
}

void EditorSession::Release() {
    released_ = true;
    keeps_ = false;
    lock_.reset();
}

QString suggestedPageFile(const QString& pixFileName, int page, const QString& suffix) {
    const QString name =
        QStringLiteral("page-%1.%2").arg(page + 1, 2, 10, QLatin1Char('0')).arg(suffix);
    if (pixFileName.isEmpty()) return name;
    return QFileInfo(pixFileName).absoluteDir().filePath(name);
}

QString suggestedTextFile(const QString& pixFileName) {
    const QString name = QStringLiteral("texts.txt");
    if (pixFileName.isEmpty()) return name;
    return QFileInfo(pixFileName).absoluteDir().filePath(name);
}

}  // namespace grave
