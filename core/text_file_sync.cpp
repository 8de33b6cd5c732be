#include "text_file_sync.h"

#include <QDateTime>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QTimer>
#include <algorithm>

#include "page_text_file.h"

namespace grave {

FileStamp stampOf(const QString& path) {
    const QFileInfo info(path);
    if (!info.isFile()) return {};
    return {true, info.size(), info.lastModified().toMSecsSinceEpoch()};
}

void SettleRule::Touched(const FileStamp& stamp, qint64 nowMs) {
    last_ = stamp;
    since_ = nowMs;
}

qint64 SettleRule::Remaining(const FileStamp& stamp, qint64 nowMs) {
    if (stamp != last_) Touched(stamp, nowMs);
    const qint64 needed = stamp.exists && stamp.size == 0 ? kEmptySettleMs : kSettleMs;
    return std::max<qint64>(0, since_ + needed - nowMs);
}

TextFileSync::TextFileSync(PageTextFile& texts, QObject* parent, Clock clock)
    : QObject(parent),
      texts_(texts),
      clock_(std::move(clock)),
      watcher_(new QFileSystemWatcher(this)),
      saveTimer_(new QTimer(this)),
      settleTimer_(new QTimer(this)) {
    saveTimer_->setSingleShot(true);
    saveTimer_->setInterval(int(PageTextFile::kSaveDelayMs));
    connect(saveTimer_, &QTimer::timeout, this, &TextFileSync::saveTimeout);
    settleTimer_->setSingleShot(true);
    settleTimer_->setInterval(int(SettleRule::kSettleMs));
    connect(settleTimer_, &QTimer::timeout, this, &TextFileSync::CheckSettled);
    connect(watcher_, &QFileSystemWatcher::fileChanged, this, &TextFileSync::FileTouched);
    connect(watcher_, &QFileSystemWatcher::directoryChanged, this, &TextFileSync::FileTouched);
}

qint64 TextFileSync::now() const {
    return clock_ ? clock_() : QDateTime::currentMSecsSinceEpoch();
}

void TextFileSync::Watch() {
    const QString file = texts_.FileName();
    watcher_->addPath(QFileInfo(file).absolutePath());
    if (QFileInfo::exists(file)) watcher_->addPath(file);
}

void TextFileSync::Stop() {
    saveTimer_->stop();
    settleTimer_->stop();
    const QStringList watched = watcher_->files() + watcher_->directories();
    if (!watched.isEmpty()) watcher_->removePaths(watched);
}

void TextFileSync::FileTouched() {
    // A rename over the file, or its removal, ends the watch on it.
    const QString file = texts_.FileName();
    if (!watcher_->files().contains(file) && QFileInfo::exists(file)) watcher_->addPath(file);
    settle_.Touched(stampOf(file), now());
    settleTimer_->start(int(SettleRule::kSettleMs));
}

void TextFileSync::CheckSettled() {
    const qint64 left = settle_.Remaining(stampOf(texts_.FileName()), now());
    if (left > 0) {
        settleTimer_->start(int(left));
        return;
    }
    emit FileSettled();
}

void TextFileSync::Typed() {
    texts_.Typed(now());
    Schedule();
}

void TextFileSync::Schedule() {
    if (!texts_.SavePending()) {
        saveTimer_->stop();
        return;
    }
    saveTimer_->start(int(std::max<qint64>(0, texts_.SaveDueAt() - now())));
}

void TextFileSync::Postpone() {
    if (texts_.SavePending()) saveTimer_->start(int(PageTextFile::kSaveDelayMs));
}

void TextFileSync::saveTimeout() {
    if (!texts_.SavePending()) return;
    if (!texts_.SaveDue(now())) {
        Schedule();
        return;
    }
    emit SaveDue();
}

bool TextFileSync::SaveFailed(const QString& why) {
    const bool first = !Failing();
    failure_ = why.isEmpty() ? QStringLiteral("the file cannot be written") : why;
    texts_.SaveFailed(now());
    Schedule();
    setStatus(
        QStringLiteral("The page texts are not saved: %1 It is tried again every few seconds.")
            .arg(sentenceOf(failure_)));
    return first;
}

bool TextFileSync::SaveWorked() {
    if (!Failing()) return false;
    failure_.clear();
    setStatus(QStringLiteral("The page texts are saved again in %1.")
                  .arg(QFileInfo(texts_.FileName()).fileName()));
    return true;
}

void TextFileSync::setStatus(const QString& text) {
    if (text == status_) return;
    status_ = text;
    emit StatusChanged(status_);
}

}  // namespace grave
