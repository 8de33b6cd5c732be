#pragma once

#include <QFutureWatcher>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <vector>

#include "page_check.h"

class QMenu;
class PageTextBox;
class PageTextMarks;

namespace grave {
class SpellChecker;
}

// Spelling in the page text box: the dictionary chosen in the box's context
// menu ("Spelling": the installed dictionaries and "Off", remembered in the
// settings file), the unknown words underlined by the box's marks, and for
// an unknown word under the click, its suggestions and "Add to words.txt".
class PageSpelling : public QObject {
    Q_OBJECT
  public:
    // At most this many suggestions in the context menu.
    static constexpr int kMenuSuggestions = 5;

    // `wordsFile` is the translation's own words (words.txt beside its text file).
    PageSpelling(PageTextBox* box, PageTextMarks* marks, const QString& wordsFile);
    ~PageSpelling() override;

    // Glyphane's settings: $XDG_CONFIG_HOME/Gravemoor/Glyphane.ini.
    static QString settingsFile();

    // Starts opening the dictionary last chosen, or when none was ever
    // chosen, the one of the user's language, else English, on the thread
    // pool: reading a dictionary takes longer than showing the window. The
    // marks and findings come with spellingChanged() once it is open; a
    // dictionary that cannot be read is said then, and spelling stays off.
    void start();
    // start() once the box's window has been painted for the first time, so
    // that reading the dictionary never competes with showing the window.
    void startAfterFirstPaint();
    // True from startAfterFirstPaint() or start() until the dictionary they
    // asked for is open or has failed.
    bool loading() const { return loading_; }
    // Opens `dictionary` (empty: spelling off) and remembers the choice.
    // Throws grave::Error when it cannot be read; spelling is then off and
    // the choice is not remembered.
    void choose(const QString& dictionary);
    // The dictionary in use; empty when spelling is off.
    QString dictionary() const;
    // The checker in use; none when spelling is off. It goes with the next
    // spellingChanged().
    const grave::SpellChecker* checker() const { return checker_.get(); }
    const QString& wordsFile() const { return wordsFile_; }

    // The unknown words of the box on `page`, each on the box's line it
    // starts on (from 1), without suggestions; none when spelling is off.
    std::vector<grave::Finding> findings(int page) const;

    // An unknown word of the box, by its place in the document.
    struct Word {
        int position = 0;
        QString text;
    };
    // The unknown word marked at document position `position`.
    std::optional<Word> unknownWordAt(int position) const;
    QStringList suggestions(const Word& word) const;
    // Replaces `word` by `replacement` as one step of the box's undo.
    void replaceWord(const Word& word, const QString& replacement);
    // Adds `word` to words.txt; it is then known on every page. Throws
    // grave::Error when words.txt cannot be written.
    void addToWords(const QString& word);

    // The suggestions and "Add to words.txt" for the word at `at` (in the
    // box's viewport) first, then the "Spelling" submenu at the end.
    void extendMenu(QMenu& menu, const QPoint& at);

  signals:
    // The unknown words may have changed without an edit: the findings are
    // to be made again.
    void spellingChanged();
    // The dictionary start() asked for is open, or could not be read.
    void loaded();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    struct Loaded;
    void use(std::unique_ptr<grave::SpellChecker> checker);
    void takeLoaded(Loaded& result);

    PageTextBox* box_;
    QPointer<PageTextMarks> marks_;
    QString wordsFile_;
    std::unique_ptr<grave::SpellChecker> checker_;
    // The load start() began; a later start() or choose() makes its result
    // stale.
    QFutureWatcher<std::shared_ptr<Loaded>>* loadWatcher_ = nullptr;
    bool loading_ = false;
    // startAfterFirstPaint() waits for the window's first paint.
    bool startPending_ = false;
};
