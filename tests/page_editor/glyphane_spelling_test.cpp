// Spelling in the page editor's text box: the marks of unknown words, their
// rows in the findings list, the context menu's suggestions, "Add to
// words.txt" and the "Spelling" choice.
#include <QMenu>
#include <QPointer>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <QTextLayout>
#include <QThreadPool>

#include "glyphane_fixture.h"
#include "page_findings.h"
#include "page_findings_model.h"
#include "page_spelling.h"
#include "page_text_marks.h"
#include "tiny_dictionaries.h"

namespace {

using namespace glyphane_test;

const QString kDictionaryKey = QStringLiteral("spelling/dictionary");

// Counts a window's paints, and how many of the pool's threads were busy at
// the first.
class PaintProbe : public QObject {
  public:
    explicit PaintProbe(QWidget* window) : window_(window) { window->installEventFilter(this); }
    ~PaintProbe() override {
        if (window_) window_->removeEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == window_ && event->type() == QEvent::Paint && paints++ == 0)
            poolBusyAtFirstPaint = QThreadPool::globalInstance()->activeThreadCount();
        return false;
    }
    int paints = 0;
    int poolBusyAtFirstPaint = -1;

  private:
    QPointer<QWidget> window_;
};

class GlyphaneSpellingTest : public GlyphaneTest {
  protected:
    GlyphaneSpellingTest() {
        grave::test::writeDictionary(dir.filePath(QStringLiteral("dicts")),
                                     grave::test::tinyEnglish());
        remember(QStringLiteral("tiny_en"));
    }

    static void remember(const QString& dictionary) {
        QSettings(PageSpelling::settingsFile(), QSettings::IniFormat)
            .setValue(kDictionaryKey, dictionary);
    }
    static QVariant remembered() {
        return QSettings(PageSpelling::settingsFile(), QSettings::IniFormat).value(kDictionaryKey);
    }

    // tiny_en with `count` words, so that reading it takes a while.
    void writeSlowDictionary(int count = 20000) {
        QByteArray words = QByteArray::number(count + 1) + "\nthe\nwarden/S\ndrank\n";
        for (int i = 0; i < count - 2; ++i) words += "filler" + QByteArray::number(i) + "\n";
        writeBytes(dir.filePath(QStringLiteral("dicts/tiny_en.dic")), words);
    }

    void startActive() {
        start();
        ASSERT_FALSE(form->Terminated);
        // The dictionary is read off the start-up path.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !form->Spelling->loading(); }, 10000));
        activate();
    }

    // The runs of characters formatted as unknown words, in the box's order.
    QStringList markedWords() const {
        QStringList words;
        for (QTextBlock block = form->Memo1->document()->begin(); block.isValid();
             block = block.next()) {
            const QString text = block.text();
            std::vector<bool> marked(std::size_t(text.size()), false);
            for (const QTextLayout::FormatRange& range : block.layout()->formats())
                if (range.format.boolProperty(PageTextMarks::UnknownWordProperty))
                    for (int i = range.start; i < range.start + range.length; ++i)
                        marked.at(std::size_t(i)) = true;
            QString word;
            for (int i = 0; i <= text.size(); ++i) {
                if (i < text.size() && marked[std::size_t(i)]) {
                    word += text[i];
                } else if (!word.isEmpty()) {
                    words << word;
                    word.clear();
                }
            }
        }
        return words;
    }

    QTextCharFormat formatAt(int position) const {
        const QTextBlock block = form->Memo1->document()->findBlock(position);
        QTextCharFormat format;
        for (const QTextLayout::FormatRange& range : block.layout()->formats())
            if (position - block.position() >= range.start &&
                position - block.position() < range.start + range.length)
                format = range.format;
        return format;
    }

    // The context menu of a right click on document position `position`.
    std::unique_ptr<QMenu> menuAt(int position) {
        QTextCursor cursor(form->Memo1->document());
        cursor.setPosition(position);
        const QRect rect = form->Memo1->cursorRect(cursor);
        return std::unique_ptr<QMenu>(
            form->Memo1->createContextMenu(QPoint(rect.right() + 1, rect.center().y())));
    }
    static QAction* find(QMenu& menu, const QString& text) {
        for (QAction* action : menu.actions())
            if (action->text() == text) return action;
        return nullptr;
    }
    static QMenu* spellingMenu(QMenu& menu) {
        QAction* action = find(menu, QStringLiteral("Spelling"));
        return action ? action->menu() : nullptr;
    }
};

TEST_F(GlyphaneSpellingTest, TypingMarksTheUnknownWordAndASuggestionReplacesItInOneUndo) {
    startActive();
    EXPECT_EQ(form->Spelling->dictionary(), QStringLiteral("tiny_en"));
    type(QStringLiteral("The wardne kept"));
    EXPECT_EQ(markedWords(), QStringList{QStringLiteral("wardne")});
    // After the glyph losses of the fixture's font (it has A, B and "*").
    ASSERT_FALSE(rows().isEmpty());
    EXPECT_EQ(rows().back(), QStringLiteral("Line 1: unknown word \"wardne\""));
    EXPECT_TRUE(rows().front().contains(QStringLiteral("no glyph")));

    std::unique_ptr<QMenu> menu = menuAt(7);
    const QList<QAction*> actions = menu->actions();
    ASSERT_GE(actions.size(), 3);
    EXPECT_EQ(actions[0]->text(), QStringLiteral("warden"));
    int suggestions = 0;
    while (suggestions < actions.size() && !actions[suggestions]->isSeparator() &&
           actions[suggestions]->text() != QStringLiteral("Add to words.txt"))
        ++suggestions;
    EXPECT_LE(suggestions, PageSpelling::kMenuSuggestions);
    ASSERT_NE(find(*menu, QStringLiteral("Add to words.txt")), nullptr);
    ASSERT_NE(find(*menu, QStringLiteral("Fit lines to the page")), nullptr);

    actions[0]->trigger();
    EXPECT_EQ(form->Memo1->toPlainText(), QStringLiteral("The warden kept"));
    EXPECT_TRUE(markedWords().isEmpty());
    EXPECT_FALSE(rows().back().contains(QStringLiteral("unknown word")));
    EXPECT_EQ(form->Memo1->lines(), QStringList{QStringLiteral("The warden kept")});

    QTest::keyClick(form->Memo1, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(form->Memo1->toPlainText(), QStringLiteral("The wardne kept"));
    EXPECT_EQ(markedWords(), QStringList{QStringLiteral("wardne")});
    EXPECT_EQ(rows().back(), QStringLiteral("Line 1: unknown word \"wardne\""));

    // A known word has no spelling actions.
    std::unique_ptr<QMenu> known = menuAt(1);
    EXPECT_EQ(find(*known, QStringLiteral("Add to words.txt")), nullptr);
    EXPECT_EQ(find(*known, QStringLiteral("warden")), nullptr);
    EXPECT_NE(spellingMenu(*known), nullptr);
}

TEST_F(GlyphaneSpellingTest, UnknownWordsHaveAnUnderlineOfTheirOwnAndAreNoLosses) {
    startActive();
    // Every letter has a glyph: no loss, one unknown word.
    type(QStringLiteral("BAAB AB"));
    EXPECT_EQ(markedWords(), (QStringList{QStringLiteral("BAAB"), QStringLiteral("AB")}));
    const QTextCharFormat spelling = formatAt(1);
    EXPECT_EQ(spelling.underlineStyle(), QTextCharFormat::WaveUnderline);
    EXPECT_NE(spelling.underlineColor(), QColor(Qt::red));
    EXPECT_EQ(rows(), (QStringList{grave::noLossesText(), "Line 1: unknown word \"BAAB\"",
                                   "Line 1: unknown word \"AB\""}));
    EXPECT_EQ(form->Findings->findingAt(0), nullptr);
    ASSERT_NE(form->Findings->findingAt(1), nullptr);
    EXPECT_EQ(form->Findings->findingAt(1)->kind, FindingKind::UnknownWord);
    // A click on its row selects the word.
    form->FindingsListClick(form->Findings->index(2));
    EXPECT_EQ(form->Memo1->textCursor().selectedText(), QStringLiteral("AB"));
    EXPECT_EQ(form->Memo1->textCursor().selectionStart(), 5);
    form->Memo1->moveCursor(QTextCursor::End);

    // A missing glyph in an unknown word keeps its own mark.
    type(QStringLiteral(" BqB"));
    EXPECT_EQ(formatAt(9).underlineColor(), QColor(Qt::red));
    EXPECT_TRUE(formatAt(9).boolProperty(PageTextMarks::UnknownWordProperty));
    EXPECT_EQ(formatAt(8).underlineColor(), spelling.underlineColor());

    // ">" asks the plain question: unknown words are no losses.
    form->Memo1->selectAll();
    type(QStringLiteral("BAAB"));
    click(form->Button3, false);
    EXPECT_EQ(dialogs.messages.back().text, kOverwrite);
}

TEST_F(GlyphaneSpellingTest, AWordOnAWrappedLineNamesTheBoxsLine) {
    startActive();
    type(QStringLiteral("the ").repeated(30) + QStringLiteral("wardne kept"));
    const QStringList lines = form->Memo1->lines();
    ASSERT_GE(lines.size(), 2);
    EXPECT_EQ(markedWords(), QStringList{"wardne"});
    int line = 0;
    while (line < lines.size() && !lines[line].contains(QStringLiteral("wardne"))) ++line;
    ASSERT_GT(line, 0);
    EXPECT_EQ(rows().back(), QStringLiteral("Line %1: unknown word \"wardne\"").arg(line + 1));
    const Finding* finding = form->Findings->findingAt(form->Findings->rowCount() - 1);
    ASSERT_NE(finding, nullptr);
    EXPECT_EQ(lines[line].mid(finding->column, finding->length), QStringLiteral("wardne"));
}

TEST_F(GlyphaneSpellingTest, WindowShowsBeforeTheDictionaryAndMarksComeWhenItIsRead) {
    PageTexts texts;
    texts[0] = QStringList{QStringLiteral("The wardne drank café")};
    writeBytes(textTxt(), encodeTextFile(texts));
    writeSlowDictionary();
    start();
    ASSERT_FALSE(form->Terminated);
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(form->Spelling->loading());
    EXPECT_TRUE(form->Spelling->dictionary().isEmpty());
    EXPECT_TRUE(markedWords().isEmpty());
    EXPECT_FALSE(rows().join(u'\n').contains(QStringLiteral("unknown word")));

    QSignalSpy loaded(form->Spelling, &PageSpelling::loaded);
    ASSERT_TRUE(loaded.wait(10000));
    EXPECT_FALSE(form->Spelling->loading());
    EXPECT_EQ(form->Spelling->dictionary(), QStringLiteral("tiny_en"));
    // The accented word is another language's; the one beside it is checked.
    EXPECT_EQ(markedWords(), QStringList{"wardne"});
    EXPECT_EQ(rows().back(), QStringLiteral("Line 1: unknown word \"wardne\""));
    EXPECT_TRUE(errors().isEmpty());
}

// Reading the dictionary waits for the window's first paint, so that the
// two never share the machine.
TEST_F(GlyphaneSpellingTest, TheDictionaryIsReadOnlyOnceTheWindowIsPainted) {
    // Long enough a read to be still going at the first paint, had it
    // begun before.
    writeSlowDictionary(200000);
    start();
    ASSERT_FALSE(form->Terminated);
    PaintProbe probe(form.get());
    QSignalSpy loaded(form->Spelling, &PageSpelling::loaded);
    ASSERT_TRUE(loaded.wait(10000));
    ASSERT_GE(probe.paints, 1);
    EXPECT_EQ(probe.poolBusyAtFirstPaint, 0);
    EXPECT_EQ(form->Spelling->dictionary(), QStringLiteral("tiny_en"));
}

TEST_F(GlyphaneSpellingTest, ClosingWhileTheDictionaryLoadsIsQuiet) {
    writeSlowDictionary();
    start();
    ASSERT_FALSE(form->Terminated);
    // Until the load is on the pool (or already over).
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return QThreadPool::globalInstance()->activeThreadCount() > 0 ||
                   !form->Spelling->loading();
        },
        10000));
    form.reset();
    // The pool's thread finishes on its own and touches no window.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    EXPECT_TRUE(errors().isEmpty());
}

TEST_F(GlyphaneSpellingTest, AddToWordsStopsTheMarkOnEveryPage) {
    PageTexts texts;
    texts[0] = QStringList{QStringLiteral("Gravemoor of the wardne")};
    texts[1] = QStringList{QStringLiteral("kept the Gravemoor")};
    writeBytes(textTxt(), encodeTextFile(texts));
    startActive();
    EXPECT_EQ(markedWords(), (QStringList{"Gravemoor", "wardne"}));

    std::unique_ptr<QMenu> menu = menuAt(3);
    QAction* add = find(*menu, QStringLiteral("Add to words.txt"));
    ASSERT_NE(add, nullptr);
    add->trigger();
    const QString words = appDir + QStringLiteral("/words.txt");
    EXPECT_EQ(readBytes(words), QByteArray("Gravemoor\n"));
    EXPECT_EQ(markedWords(), QStringList{"wardne"});
    EXPECT_FALSE(rows().join(u'\n').contains(QStringLiteral("Gravemoor")));
    // Adding was no edit of the page text.
    EXPECT_FALSE(form->Memo1->document()->isUndoAvailable());

    goTo(1);
    EXPECT_EQ(form->Memo1->toPlainText(), QStringLiteral("kept the Gravemoor"));
    EXPECT_TRUE(markedWords().isEmpty());

    // The next start reads words.txt again. (The menu is the box's child.)
    menu.reset();
    form.reset();
    startActive();
    EXPECT_EQ(markedWords(), QStringList{"wardne"});
}

TEST_F(GlyphaneSpellingTest, SpellingMenuChoosesAmongInstalledAndOffAndRemembers) {
    grave::test::writeDictionary(dir.filePath(QStringLiteral("dicts")), grave::test::tinyFrench());
    startActive();
    type(QStringLiteral("le wardne"));
    std::unique_ptr<QMenu> menu = menuAt(0);
    QMenu* spelling = spellingMenu(*menu);
    ASSERT_NE(spelling, nullptr);
    QStringList names;
    for (QAction* action : spelling->actions()) {
        names << action->text();
        EXPECT_TRUE(action->isCheckable());
        EXPECT_EQ(action->isChecked(), action->text() == QStringLiteral("tiny_en"));
    }
    EXPECT_TRUE(names.contains(QStringLiteral("tiny_en")));
    EXPECT_TRUE(names.contains(QStringLiteral("tiny_fr")));
    EXPECT_EQ(names.back(), QStringLiteral("Off"));

    find(*spelling, QStringLiteral("Off"))->trigger();
    EXPECT_TRUE(markedWords().isEmpty());
    EXPECT_TRUE(form->Spelling->dictionary().isEmpty());
    EXPECT_FALSE(rows().join(u'\n').contains(QStringLiteral("unknown word")));
    EXPECT_EQ(remembered(), QVariant(QString()));

    menu.reset();
    form.reset();
    startActive();
    EXPECT_TRUE(form->Spelling->dictionary().isEmpty());
    type(QStringLiteral("le maisn"));
    EXPECT_TRUE(markedWords().isEmpty());
    menu = menuAt(0);
    EXPECT_TRUE(find(*spellingMenu(*menu), QStringLiteral("Off"))->isChecked());
    find(*spellingMenu(*menu), QStringLiteral("tiny_fr"))->trigger();
    EXPECT_EQ(markedWords(), QStringList{"maisn"});
    EXPECT_EQ(remembered(), QVariant(QStringLiteral("tiny_fr")));

    menu.reset();
    form.reset();
    startActive();
    EXPECT_EQ(form->Spelling->dictionary(), QStringLiteral("tiny_fr"));
}

TEST_F(GlyphaneSpellingTest, DictionaryThatCannotBeReadIsAnErrorAndSpellingIsOff) {
    const QString dicts = dir.filePath(QStringLiteral("dicts"));
    writeBytes(dicts + QStringLiteral("/broken.aff"), "SET UTF-8\n");
    writeBytes(dicts + QStringLiteral("/broken.dic"), "no count\n");
    startActive();
    std::unique_ptr<QMenu> menu = menuAt(0);
    QAction* broken = find(*spellingMenu(*menu), QStringLiteral("broken"));
    ASSERT_NE(broken, nullptr);
    broken->trigger();
    ASSERT_EQ(errors().size(), 1);
    EXPECT_TRUE(errors()[0].startsWith(QStringLiteral("cannot read dictionary \"broken\": ")))
        << errors()[0].toStdString();
    EXPECT_TRUE(form->Spelling->dictionary().isEmpty());
    EXPECT_EQ(remembered(), QVariant(QStringLiteral("tiny_en")));

    // Remembered, it is said at start-up, and the window runs without spelling.
    remember(QStringLiteral("broken"));
    menu.reset();
    form.reset();
    startActive();
    EXPECT_EQ(errors().size(), 2);
    EXPECT_TRUE(form->Spelling->dictionary().isEmpty());
    type(QStringLiteral("wardne"));
    EXPECT_TRUE(markedWords().isEmpty());
}

TEST_F(GlyphaneSpellingTest, WordsFileThatCannotBeWrittenIsAnError) {
    startActive();
    type(QStringLiteral("wardne"));
    QDir().mkpath(appDir + QStringLiteral("/words.txt"));  // a folder in its place
    std::unique_ptr<QMenu> menu = menuAt(2);
    find(*menu, QStringLiteral("Add to words.txt"))->trigger();
    EXPECT_EQ(errors().size(), 1);
    EXPECT_EQ(markedWords(), QStringList{"wardne"});
}

}  // namespace
