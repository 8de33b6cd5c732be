#include "page_spelling.h"

#include <QActionGroup>
#include <QLocale>
#include <QMenu>
#include <QPromise>
#include <QSettings>
#include <QStandardPaths>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>
#include <QThreadPool>
#include <QTimer>

#include "dialogs.h"
#include "error.h"
#include "page_text_box.h"
#include "page_text_marks.h"
#include "spell_checker.h"

namespace {

const QString kDictionaryKey = QStringLiteral("spelling/dictionary");

}  // namespace

PageSpelling::PageSpelling(PageTextBox* box, PageTextMarks* marks, const QString& wordsFile)
    : QObject(box), box_(box), marks_(marks), wordsFile_(wordsFile) {
    box_->setContextMenuExtender([this](QMenu& menu, const QPoint& at) { extendMenu(menu, at); });
}

PageSpelling::~PageSpelling() {
    // The marks may outlive this, or go first with the box.
    if (marks_) marks_->setSpelling(nullptr);
}

QString PageSpelling::settingsFile() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/Gravemoor/Glyphane.ini");
}

// What the pool's thread hands back: a checker, or why there is none. It
// touches no widget; the window's thread takes it over.
struct PageSpelling::Loaded {
    std::unique_ptr<grave::SpellChecker> checker;
    QString error;
};

void PageSpelling::startAfterFirstPaint() {
    startPending_ = true;
    loading_ = true;
    box_->window()->installEventFilter(this);
}

bool PageSpelling::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Paint && startPending_ && watched == box_->window()) {
        watched->removeEventFilter(this);
        // Once the paint is through: the children paint after the window.
        QTimer::singleShot(0, this, [this] {
            if (startPending_) grave::ui::runHandler(box_->window(), [this] { start(); });
        });
    }
    return QObject::eventFilter(watched, event);
}

void PageSpelling::start() {
    startPending_ = false;
    const QSettings settings(settingsFile(), QSettings::IniFormat);
    const bool chosen = settings.contains(kDictionaryKey);
    const QString remembered = settings.value(kDictionaryKey).toString();
    use(nullptr);
    delete loadWatcher_;
    loadWatcher_ = nullptr;
    loading_ = false;
    if (chosen && remembered.isEmpty()) return;

    loadWatcher_ = new QFutureWatcher<std::shared_ptr<Loaded>>(this);
    auto promise = std::make_shared<QPromise<std::shared_ptr<Loaded>>>();
    loadWatcher_->setFuture(promise->future());
    connect(loadWatcher_, &QFutureWatcherBase::finished, this, [this, watcher = loadWatcher_] {
        if (watcher != loadWatcher_) return;
        const std::shared_ptr<Loaded> result = watcher->future().result();
        loadWatcher_->deleteLater();
        loadWatcher_ = nullptr;
        loading_ = false;
        takeLoaded(*result);
    });
    loading_ = true;
    promise->start();
    QThreadPool::globalInstance()->start(
        [promise, chosen, remembered, words = wordsFile_, locale = QLocale::system().name()] {
            auto result = std::make_shared<Loaded>();
            try {
                const QString dictionary =
                    chosen ? remembered
                           : grave::preferredDictionary(
                                 grave::SpellChecker::installedDictionaries(), locale);
                if (!dictionary.isEmpty()) {
                    result->checker = std::make_unique<grave::SpellChecker>(dictionary);
                    result->checker->addOwnWords(grave::readOwnWords(words));
                }
            } catch (const grave::Error& e) {
                result->checker.reset();
                result->error = e.message();
            } catch (const std::exception& e) {
                result->checker.reset();
                result->error = QString::fromLocal8Bit(e.what());
            }
            promise->addResult(std::move(result));
            promise->finish();
        });
}

void PageSpelling::takeLoaded(Loaded& result) {
    if (result.checker) use(std::move(result.checker));
    if (!result.error.isEmpty()) grave::ui::showError(box_->window(), result.error);
    emit loaded();
}

void PageSpelling::choose(const QString& dictionary) {
    // A dictionary still loading from start(), or still to be, is no longer
    // wanted.
    startPending_ = false;
    delete loadWatcher_;
    loadWatcher_ = nullptr;
    loading_ = false;
    use(nullptr);
    if (!dictionary.isEmpty()) {
        auto checker = std::make_unique<grave::SpellChecker>(dictionary);
        checker->addOwnWords(grave::readOwnWords(wordsFile_));
        use(std::move(checker));
    }
    QSettings settings(settingsFile(), QSettings::IniFormat);
    settings.setValue(kDictionaryKey, dictionary);
    settings.sync();
}

QString PageSpelling::dictionary() const {
    return checker_ ? checker_->name() : QString();
}

void PageSpelling::use(std::unique_ptr<grave::SpellChecker> checker) {
    if (!checker && !checker_) return;
    // The marks let go of the old checker before it goes.
    if (marks_) marks_->setSpelling(checker.get());
    checker_ = std::move(checker);
    emit spellingChanged();
}

std::vector<grave::Finding> PageSpelling::findings(int page) const {
    if (!checker_) return {};
    // Words are found in whole blocks, as the marks find them, so that a
    // word the box wraps is still one word; each names the box's line it
    // starts on.
    std::vector<PageTextBox::LinePlace> places;
    box_->lines(&places);
    std::vector<grave::Finding> findings;
    std::size_t line = 0;
    for (QTextBlock block = box_->document()->begin(); block.isValid(); block = block.next()) {
        while (line < places.size() && places[line].block < block.blockNumber()) ++line;
        if (line >= places.size()) break;
        const QString text = block.text();
        for (const grave::WordSpan& span : checker_->unknownWords(text)) {
            std::size_t at = line;
            while (at + 1 < places.size() && places[at + 1].block == block.blockNumber() &&
                   places[at + 1].start <= span.start)
                ++at;
            grave::WordSpan inLine = span;
            inLine.start -= places[at].start;
            findings.push_back(grave::unknownWordFinding(int(at) + 1, page, inLine,
                                                         text.mid(span.start, span.length), {}));
        }
    }
    return findings;
}

std::optional<PageSpelling::Word> PageSpelling::unknownWordAt(int position) const {
    if (!checker_) return std::nullopt;
    const QTextBlock block = box_->document()->findBlock(position);
    if (!block.isValid() || !block.layout()) return std::nullopt;
    const int offset = position - block.position();
    // As marked: a click just past a word's end is still on it.
    bool marked = false;
    for (const QTextLayout::FormatRange& range : block.layout()->formats())
        if (range.format.boolProperty(PageTextMarks::UnknownWordProperty) &&
            offset >= range.start && offset <= range.start + range.length)
            marked = true;
    if (!marked) return std::nullopt;
    const QString text = block.text();
    for (const grave::WordSpan& span : checker_->unknownWords(text))
        if (offset >= span.start && offset <= span.start + span.length)
            return Word{block.position() + span.start, text.mid(span.start, span.length)};
    return std::nullopt;
}

QStringList PageSpelling::suggestions(const Word& word) const {
    return checker_ ? checker_->suggestions(word.text, kMenuSuggestions) : QStringList();
}

void PageSpelling::replaceWord(const Word& word, const QString& replacement) {
    QTextCursor cursor(box_->document());
    cursor.setPosition(word.position);
    cursor.setPosition(word.position + int(word.text.size()), QTextCursor::KeepAnchor);
    if (cursor.selectedText() != word.text) return;
    cursor.beginEditBlock();
    cursor.insertText(replacement);
    cursor.endEditBlock();
    box_->setTextCursor(cursor);
}

void PageSpelling::addToWords(const QString& word) {
    if (!checker_) return;
    grave::addOwnWordToFile(wordsFile_, word);
    checker_->addOwnWord(word);
    if (marks_) marks_->setSpelling(checker_.get());
    emit spellingChanged();
}

void PageSpelling::extendMenu(QMenu& menu, const QPoint& at) {
    QWidget* owner = box_->window();
    const auto handle = [owner](std::function<void()> handler) {
        return [owner, handler] { grave::ui::runHandler(owner, handler); };
    };
    const std::optional<Word> word = unknownWordAt(box_->cursorForPosition(at).position());
    if (word) {
        QAction* first = menu.actions().value(0);
        const QStringList suggested = suggestions(*word);
        for (const QString& suggestion : suggested) {
            auto* action = new QAction(suggestion, &menu);
            connect(action, &QAction::triggered, this,
                    handle([this, w = *word, suggestion] { replaceWord(w, suggestion); }));
            menu.insertAction(first, action);
        }
        if (suggested.isEmpty()) {
            auto* none = new QAction(QStringLiteral("No suggestions"), &menu);
            none->setEnabled(false);
            menu.insertAction(first, none);
        }
        auto* add = new QAction(QStringLiteral("Add to words.txt"), &menu);
        connect(add, &QAction::triggered, this,
                handle([this, text = word->text] { addToWords(text); }));
        menu.insertAction(first, add);
        menu.insertSeparator(first);
    }

    menu.addSeparator();
    QMenu* spelling = menu.addMenu(QStringLiteral("Spelling"));
    auto* group = new QActionGroup(spelling);
    QStringList names = grave::SpellChecker::installedDictionaries();
    const QString current = dictionary();
    if (!current.isEmpty() && !names.contains(current)) names.append(current);
    names.append(QString());
    for (const QString& name : names) {
        auto* action = new QAction(name.isEmpty() ? QStringLiteral("Off") : name, group);
        action->setCheckable(true);
        action->setChecked(name == current);
        connect(action, &QAction::triggered, this, handle([this, name] { choose(name); }));
        spelling->addAction(action);
    }
}
