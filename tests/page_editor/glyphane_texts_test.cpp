// The page texts and text.txt in the window: saved as you type, merged with
// another program's changes, Load Text, a text.txt kept as it is.
#include <signal.h>

#include <QDeadlineTimer>
#include <QFileSystemWatcher>
#include <QTest>
#include <QTimer>

#include "close_on_signals.h"
#include "file_io.h"
#include "glyphane_fixture.h"
#include "test_support.h"

namespace {

using namespace glyphane_test;

// Adds to the shared fixture what these tests repeat: a start on a prepared text.txt, listings of
// the files left beside it, and a single key press. The listings read the directory anew at each
// call, so they show the state at that moment.
class GlyphaneTextsTest : public GlyphaneTest {
  protected:
    // text.txt with `texts`, then the window on it.
    void startWith(const PageTexts& texts) {
        // The file has to be there before start(), because the window reads it while starting up.
        // Written later, it would count as a change by another program.
        writeBytes(textTxt(), encodeTextFile(texts));
        start();
        // A failed ASSERT leaves this helper alone; the calling test runs on with the failure
        // recorded.
        ASSERT_FALSE(form->Terminated);
    }
    // Part of the name varies, so tests find the file by wildcard and take its name from here. The
    // names come without a directory: callers put appDir in front.
    QStringList conflictFiles() const {
        return QDir(appDir).entryList({QStringLiteral("text.conflict-*.txt")});
    }
    // A directory that does not exist lists as empty, so isEmpty() also holds when no backup was
    // ever made.
    QStringList backups() const {
        return QDir(textTxt() + QStringLiteral(".backup")).entryList(QDir::Files);
    }
    // sendEvent() returns once the box has handled the key, so the text has changed by the next
    // line. One call takes away one character or one line break.
    void backspace() {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
        QApplication::sendEvent(form->Memo1, &press);
    }
};

// The page on show when another program changed text.txt: the box takes the
// file's text unless it has edits of its own.
struct ShownPageCase {
    // Becomes the last part of the test's name, so it must be unique in the table and made of
    // letters, digits and underscores.
    const char* name;
    bool typeB;       // "B" typed on a line after the "A" of the file
    bool thenErase;   // and erased again
    // Counted from 0; page 0 is the one on show.
    int diskPage;     // the page the other program changes
    QStringList box;  // what the box then shows
    // True when both sides changed page 0: one message is expected then, and the other version in
    // a file of its own.
    bool conflict;
};

// GoogleTest finds this by the type's namespace, so it has to stay beside the struct. Without it a
// failure would print the case as raw bytes.
void PrintTo(const ShownPageCase& c, std::ostream* os) {
    *os << c.name;
}

class ShownPageMergeTest : public GlyphaneTextsTest,
                           public ::testing::WithParamInterface<ShownPageCase> {};

// Every row starts from a file with "A" on page 0, lets the other program put "BA" on diskPage and
// then closes. With "B" typed and diskPage 0, the box keeps "A", "B" and the file's "BA" goes to a
// conflict file; with diskPage 3, both changes fit together and nothing is said.
TEST_P(ShownPageMergeTest, BoxTakesTheFilesTextOnlyWithoutEditsOfItsOwn) {
    const ShownPageCase& c = GetParam();
    PageTexts texts;
    texts[0] = QStringList{QStringLiteral("A")};
    startWith(texts);
    // Typing goes in at the cursor. At the start of the text, "\nB" would give an empty line and
    // "BA" instead of "A" and "B".
    form->Memo1->moveCursor(QTextCursor::End);
    // The box ends on its last line: "B" goes on a line of its own.
    if (c.typeB) type(QStringLiteral("\nB"));
    // Two presses take back "\nB": first the letter, then the line break. The box then equals the
    // file again, so it must count as unedited although keys were pressed.
    if (c.thenErase) {
        backspace();
        backspace();
    }

    PageTexts theirs = texts;
    theirs[std::size_t(c.diskPage)] = QStringList{QStringLiteral("BA")};
    writeFileSafely(textTxt(), encodeTextFile(theirs));
    // Called directly instead of waiting for the watch, so the merge is done when the call returns
    // and timing plays no part.
    form->TextFileChanged();

    EXPECT_EQ(form->Memo1->lines(), c.box);
    // The picture has to follow the merge as well, not just the text box.
    EXPECT_EQ(form->Document.PageImage(), rendered(c.box));
    // Page 0 is checked through the box, so a change there makes this line look at page 3, which
    // must still be as the file has it. With diskPage 3 it checks that "BA" arrived.
    EXPECT_EQ(form->Document.PageText(c.diskPage == 0 ? 3 : c.diskPage),
              theirs[std::size_t(c.diskPage == 0 ? 3 : c.diskPage)]);
    if (c.conflict) {
        ASSERT_EQ(plain().size(), 1);
        // Messages count pages from 1, so index 0 is "page 1".
        EXPECT_TRUE(plain()[0].contains(QStringLiteral("while page 1 was changed here too")))
            << plain()[0].toStdString();
        ASSERT_EQ(conflictFiles().size(), 1);
        // The other program's whole file is kept, not just the page in dispute.
        EXPECT_EQ(readBytes(appDir + u'/' + conflictFiles()[0]), encodeTextFile(theirs));
        EXPECT_TRUE(plain()[0].contains(conflictFiles()[0]));
    } else {
        EXPECT_TRUE(plain().isEmpty()) << plain().join(u'\n').toStdString();
        EXPECT_TRUE(conflictFiles().isEmpty());
    }
    // Closing writes the merge: the other program's page and the box.
    PageTexts expected = theirs;
    // In the rows where the box took the file's text this changes nothing; in the others it puts
    // the typed lines in place of the file's page 0.
    expected[0] = c.box;
    form->close();
    EXPECT_EQ(readBytes(textTxt()), encodeTextFile(expected));
    EXPECT_EQ(dialogs.unanswered, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ShownPageMergeTest,
    ::testing::Values(
        ShownPageCase{
            "unedited_box_takes_the_file", false, false, 0, {QStringLiteral("BA")}, false},
        ShownPageCase{
            "box_edited_back_takes_the_file", true, true, 0, {QStringLiteral("BA")}, false},
        ShownPageCase{"edited_box_keeps_its_text",
                      true,
                      false,
                      0,
                      {QStringLiteral("A"), QStringLiteral("B")},
                      true},
        ShownPageCase{"edited_box_and_another_page",
                      true,
                      false,
                      3,
                      {QStringLiteral("A"), QStringLiteral("B")},
                      false}),
    [](const auto& info) { return std::string(info.param.name); });

// Goes through the real watch, with unsaved typing on page 0 while the other program changes page
// 4.
TEST_F(GlyphaneTextsTest, LineAddedByAnotherProgramIsNoticedAndKeptThroughClose) {
    PageTexts texts;
    texts[4] = QStringList{QStringLiteral("five")};
    startWith(texts);
    // QFileSystemWatcher drops a path whose file is removed or replaced. Seeing the path here and
    // again after the replacement shows that it was added anew.
    EXPECT_TRUE(form->TextSync->Watcher()->files().contains(textTxt()));
    type(QStringLiteral("AB"));
    // Written by rename, as a careful program writes: a new file in its place.
    texts[4] << QStringLiteral("added elsewhere");
    writeFileSafely(textTxt(), encodeTextFile(texts));
    // The watch reports through the event loop, so the loop has to run. It ends as soon as page 4
    // holds both lines; the deadline matters just when no notice comes.
    const QDeadlineTimer deadline(20000);
    while (form->Document.PageText(4) != texts[4] && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    EXPECT_EQ(form->Document.PageText(4), texts[4]);
    // The watch follows the new file.
    EXPECT_TRUE(form->TextSync->Watcher()->files().contains(textTxt()));
    // Leaving page 0 stores "AB", so the file must end up with the lines of both programs.
    goTo(1);
    form->close();
    texts[0] = QStringList{QStringLiteral("AB")};
    EXPECT_EQ(readBytes(textTxt()), encodeTextFile(texts));
    EXPECT_TRUE(plain().isEmpty());
}

// Both sides change page 2, which would bring up a message in an ordinary merge. A process told to
// end has nobody to answer, so the conflict file has to do without one.
TEST_F(GlyphaneTextsTest, TerminationSignalMergesWithoutABox) {
    // A local of the test, so it is destroyed before the fixture's form, the window it is given
    // below.
    grave::ui::CloseOnSignals closeOnSignals;
    PageTexts texts;
    texts[2] = QStringList{QStringLiteral("two")};
    startWith(texts);
    closeOnSignals.SetWindow(form.get());
    goTo(2);
    form->Memo1->moveCursor(QTextCursor::End);
    type(QStringLiteral("\nA"));
    PageTexts theirs = texts;
    theirs[2] = QStringList{QStringLiteral("theirs")};
    theirs[5] = QStringList{QStringLiteral("a line for page 6")};
    // TextFileChanged() is not called here. The change must be picked up on the way to closing, or
    // the close would write over pages 2 and 5 of the file.
    writeBytes(textTxt(), encodeTextFile(theirs));
    // raise() signals this very process, and the default action of SIGTERM would end it, test and
    // all. The handler and its window must be set by now.
    ASSERT_EQ(raise(SIGTERM), 0);
    const QDeadlineTimer deadline(10000);
    while (form->isVisible() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    EXPECT_FALSE(form->isVisible());
    PageTexts expected = theirs;
    // The box wins page 2, while page 5, which was not touched here, comes from the file.
    expected[2] = QStringList{QStringLiteral("two"), QStringLiteral("A")};
    EXPECT_EQ(readBytes(textTxt()), encodeTextFile(expected));
    EXPECT_EQ(conflictFiles().size(), 1);
    EXPECT_TRUE(plain().isEmpty()) << plain().join(u'\n').toStdString();
}

// Checks both sides of the save delay without waiting for it, by calling SaveTypedText() once too
// early and once with the last typing dated back.
TEST_F(GlyphaneTextsTest, TypedTextIsSavedOnceTypingHasStopped) {
    PageTexts expected;
    startWith(expected);
    const QByteArray empty = encodeTextFile(expected);
    type(QStringLiteral("AB"));
    EXPECT_TRUE(form->TextSync->SaveTimer()->isActive());
    EXPECT_EQ(form->TextSync->SaveTimer()->interval(), 2000);
    EXPECT_TRUE(form->Document.Texts().SavePending());

    // Early: nothing is written and the timer waits for the rest.
    form->SaveTypedText();
    EXPECT_EQ(readBytes(textTxt()), empty);
    EXPECT_TRUE(form->TextSync->SaveTimer()->isActive());

    // Due: the box is stored and text.txt written.
    form->Document.Texts().Typed(QDateTime::currentMSecsSinceEpoch() - PageTextFile::kSaveDelayMs);
    // Typed() was just given a moment kSaveDelayMs in the past, so the delay is over and the same
    // call that wrote nothing before must write now.
    form->SaveTypedText();
    expected[0] = QStringList{QStringLiteral("AB")};
    EXPECT_EQ(readBytes(textTxt()), encodeTextFile(expected));
    EXPECT_FALSE(form->Document.Texts().SavePending());
    // The save happens in place, without a page change.
    EXPECT_EQ(form->Document.CurrentPage(), 0);
    // An ordinary save makes no backup, unlike Load Text or a file emptied elsewhere and accepted,
    // where whole sets of pages are replaced.
    EXPECT_TRUE(backups().isEmpty());
}

// Writing a page into the archive must save its text at once, without waiting for the typing
// delay; otherwise the archive could hold a page whose text is nowhere on disk.
TEST_F(GlyphaneTextsTest, WritingThePageSavesItsText) {
    start();
    type(QStringLiteral("BA"));
    click(form->Button3, true);
    PageTexts expected;
    expected[0] = QStringList{QStringLiteral("BA")};
    EXPECT_EQ(readBytes(textTxt()), encodeTextFile(expected));
    // Just that the archive changed; the window tests compare its exact bytes.
    EXPECT_NE(readBytes(archivePath), original);
}

struct RefusedLoadCase {
    const char* name;
    QByteArray bytes;
};

// Runs the three outcomes on one window: refused files, then a No, then a Yes that is taken back
// by loading the backup. After each refusal and the No, memory and text.txt must be exactly as
// before.
TEST_F(GlyphaneTextsTest, LoadTextRefusesAFileWithoutTextAndAsksWithTheCountOtherwise) {
    PageTexts texts;
    texts[0] = QStringList{QStringLiteral("AB")};
    texts[8] = QStringList{QStringLiteral("nine")};
    startWith(texts);
    const QByteArray before = readBytes(textTxt());
    const QString loaded = path(QStringLiteral("texts.txt"));
    // Nothing at all, a page header with no line under it, and a line that belongs to no page:
    // none of them gives any page a text.
    const RefusedLoadCase refused[] = {
        {"empty", ""},
        {"headers_only", "#5\r\n"},
        {"headerless", "a line\r\n"},
    };
    for (const RefusedLoadCase& c : refused) {
        // Cleared in each round, so the single message counted below belongs to this file.
        dialogs.messages.clear();
        writeBytes(loaded, c.bytes);
        // No answer is scripted, because a refusal must come before any question.
        click(form->Button2, {}, loaded);
        ASSERT_EQ(dialogs.messages.size(), 1u) << c.name;
        EXPECT_EQ(dialogs.messages[0].kind, MessageKind::Error) << c.name;
        EXPECT_EQ(form->Document.PageTexts(), texts) << c.name;
        EXPECT_EQ(readBytes(textTxt()), before) << c.name;
    }

    PageTexts one;
    one[2] = QStringList{QStringLiteral("only")};
    writeBytes(loaded, encodeTextFile(one));
    // No, the default, changes nothing.
    dialogs.messages.clear();
    click(form->Button2, false, loaded);
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].kind, MessageKind::ConfirmationNoDefault);
    // The second number is 92 - 1 = 91: it counts the pages the file leaves empty, although just
    // two pages hold text here.
    EXPECT_EQ(dialogs.messages[0].text,
              QStringLiteral("texts.txt holds 1 of 92 pages; the other 91 pages will be emptied. "
                             "Load it?"));
    EXPECT_EQ(form->Document.PageTexts(), texts);
    EXPECT_EQ(readBytes(textTxt()), before);
    EXPECT_TRUE(backups().isEmpty());

    click(form->Button2, true, loaded);
    EXPECT_EQ(form->Document.PageTexts(), one);
    // Page 0 is on show and the loaded file has nothing for it, so the box must be emptied too.
    EXPECT_TRUE(form->Memo1->lines().isEmpty());
    EXPECT_EQ(readBytes(textTxt()), encodeTextFile(one));
    ASSERT_EQ(backups().size(), 1);
    const QString backup = textTxt() + QStringLiteral(".backup/") + backups()[0];
    // The backup equals text.txt as it was before the load, byte for byte.
    EXPECT_EQ(readBytes(backup), before);
    ASSERT_EQ(plain().size(), 1);
    EXPECT_EQ(plain()[0],
              QStringLiteral("Loaded texts.txt: 1 of 92 pages hold text now. The page texts as "
                             "they were before are kept as \"%1\": to take the load back, load "
                             "that file with Load Text.")
                  .arg(backup));

    // That file takes it back.
    click(form->Button2, true, backup);
    // A backup is a plain texts file, so it goes back through the same button, and the page on
    // show follows.
    EXPECT_EQ(form->Document.PageTexts(), texts);
    EXPECT_EQ(form->Memo1->lines(), texts[0]);
    EXPECT_EQ(dialogs.unanswered, 0);
}

// A file one byte over the size limit is neither read nor copied aside. The window must work on
// without it, and may not write over it, up to and including the close.
TEST_F(GlyphaneTextsTest, TextFileThatCanNeitherBeReadNorCopiedKeepsItsBytes) {
    {
        // The inner block closes the file, so its bytes and size are on disk before the time stamp
        // is taken and the window starts.
        QFile big(textTxt());
        ASSERT_TRUE(big.open(QIODevice::WriteOnly));
        big.write("#0\r\nkeep me\r\n");
        // resize() keeps the 13 bytes at the front and lengthens the file to just past the limit.
        ASSERT_TRUE(big.resize(kMaxInputFileSize + 1));
    }
    // Compared at the end: a rewrite with the very same bytes would still show here.
    const QDateTime stamp = QFileInfo(textTxt()).lastModified();
    start();
    ASSERT_FALSE(form->Terminated);
    ASSERT_EQ(errors().size(), 1);
    EXPECT_TRUE(errors()[0].contains(QStringLiteral("kept as it is"))) << errors()[0].toStdString();

    // Page changes go on, and say nothing more.
    type(QStringLiteral("AB"));
    goTo(1);
    type(QStringLiteral("BA"));
    goTo(0);
    EXPECT_EQ(form->Document.CurrentPage(), 0);
    // "AB" comes back from memory, since text.txt cannot take it.
    EXPECT_EQ(form->Memo1->lines(), QStringList{QStringLiteral("AB")});
    EXPECT_EQ(errors().size(), 1);
    EXPECT_TRUE(plain().isEmpty());

    // Save Text still works.
    const QString all = path(QStringLiteral("all.txt"));
    click(form->Button1, {}, all);
    EXPECT_EQ(readBytes(all), encodeTextFile(form->Document.PageTexts()));

    // Closing after typing writes the texts to a copy beside it and says so.
    type(QStringLiteral("A"));
    form->close();
    EXPECT_FALSE(form->isVisible());
    const QStringList copies = QDir(appDir).entryList({QStringLiteral("text.unsaved-*.txt")});
    ASSERT_EQ(copies.size(), 1);
    EXPECT_EQ(readBytes(appDir + u'/' + copies[0]), encodeTextFile(form->Document.PageTexts()));
    ASSERT_FALSE(plain().isEmpty());
    EXPECT_TRUE(plain().back().contains(QStringLiteral("kept as it is")));
    EXPECT_TRUE(plain().back().contains(copies[0]));

    // Size, time and first 13 bytes together show that the file was left alone, without reading
    // all of it.
    EXPECT_EQ(QFileInfo(textTxt()).size(), kMaxInputFileSize + 1);
    EXPECT_EQ(QFileInfo(textTxt()).lastModified(), stamp);
    QFile head(textTxt());
    ASSERT_TRUE(head.open(QIODevice::ReadOnly));
    EXPECT_EQ(head.read(13), QByteArray("#0\r\nkeep me\r\n"));
    // Sorted by name, "text.txt" comes before "text.unsaved-". No other file may turn up, such as
    // a text.unreadable copy.
    EXPECT_EQ(QDir(appDir).entryList({QStringLiteral("text*")}, QDir::Files),
              (QStringList{QStringLiteral("text.txt"), copies[0]}));
    EXPECT_EQ(dialogs.unanswered, 0);
}

// Another program empties text.txt (a shell redirection onto the file it
// reads): one question, keeping the window's texts the default.
struct EmptiedFileCase {
    const char* name;
    // The answer given to the question, and with it the side that all later checks expect to win.
    bool take;
};

class EmptiedFileTest : public GlyphaneTextsTest,
                        public ::testing::WithParamInterface<EmptiedFileCase> {};

TEST_P(EmptiedFileTest, IsTakenOnlyWhenTheUserSaysSo) {
    PageTexts texts;
    texts[0] = QStringList{QStringLiteral("AB")};
    texts[3] = QStringList{QStringLiteral("BA")};
    texts[7] = QStringList{QStringLiteral("A")};
    startWith(texts);
    writeBytes(textTxt(), QByteArray());
    // Queued first, because the question comes up inside TextFileChanged().
    dialogs.confirmAnswers.push_back(GetParam().take);
    form->TextFileChanged();
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].kind, MessageKind::ConfirmationNoDefault);
    // Pages 0, 3 and 7 hold text and the emptied file has none, which makes 3.
    EXPECT_TRUE(dialogs.messages[0].text.contains(QStringLiteral("would empty 3 pages")))
        << dialogs.messages[0].text.toStdString();
    if (GetParam().take) {
        EXPECT_EQ(form->Document.PageTexts(), PageTexts{});
        EXPECT_TRUE(form->Memo1->lines().isEmpty());
        // What the window held is kept first.
        ASSERT_EQ(backups().size(), 1);
        EXPECT_EQ(readBytes(textTxt() + QStringLiteral(".backup/") + backups()[0]),
                  encodeTextFile(texts));
    } else {
        EXPECT_EQ(form->Document.PageTexts(), texts);
        EXPECT_EQ(form->Memo1->lines(), texts[0]);
        // Written back at once.
        EXPECT_EQ(readBytes(textTxt()), encodeTextFile(texts));
    }
    form->close();
    EXPECT_EQ(readBytes(textTxt()), encodeTextFile(GetParam().take ? PageTexts{} : texts));
    // Still the one message: the close may not ask about the same emptying again.
    EXPECT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.unanswered, 0);
}

INSTANTIATE_TEST_SUITE_P(Answers, EmptiedFileTest,
                         ::testing::Values(EmptiedFileCase{"kept_by_default", false},
                                           EmptiedFileCase{"taken_on_yes", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A file caught between truncation and writing looks just like one that was emptied, so reading it
// at once would raise the question of the test before this one.
TEST_F(GlyphaneTextsTest, FileRewrittenInPlaceIsReadOnceItHasSettled) {
    PageTexts texts;
    texts[0] = QStringList{QStringLiteral("AB")};
    texts[4] = QStringList{QStringLiteral("five")};
    startWith(texts);
    // Truncated, a pause, then written: as a shell redirection does it.
    QFile file(textTxt());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.flush();
    // qWait() runs the event loop, so a notice of the truncation can reach the window while the
    // file is still empty.
    QTest::qWait(400);
    PageTexts theirs = texts;
    theirs[4] = QStringList{QStringLiteral("five, changed")};
    file.write(encodeTextFile(theirs));
    file.close();
    // The rest is left to the watch; the loop ends once the finished file has been merged.
    const QDeadlineTimer deadline(10000);
    while (form->Document.PageText(4) != theirs[4] && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    EXPECT_EQ(form->Document.PageText(4), theirs[4]);
    EXPECT_EQ(form->Document.PageText(0), texts[0]);
    // The half-written file was never merged: nothing was asked.
    EXPECT_TRUE(dialogs.messages.empty()) << dialogs.messages.size();
    form->close();
    EXPECT_EQ(readBytes(textTxt()), encodeTextFile(theirs));
}

// lines() gives the lines as wrapped on screen, paragraphs() the lines as the text has them.
// Comparing the wrapped ones with the file would take mere wrapping for an edit and end in a
// conflict.
TEST_F(GlyphaneTextsTest, WrappedPageOnShowTakesAnotherProgramsChange) {
    PageTexts texts;
    texts[0] = QStringList{QStringLiteral("AB BA ").repeated(20)};
    startWith(texts);
    // The line has 20 x 6 = 120 characters; if it did not wrap, the test would show nothing.
    ASSERT_GT(form->Memo1->lines().size(), 1);
    PageTexts theirs = texts;
    theirs[0] << QStringLiteral("added elsewhere");
    writeFileSafely(textTxt(), encodeTextFile(theirs));
    form->TextFileChanged();
    EXPECT_EQ(form->Memo1->paragraphs(), theirs[0]);
    EXPECT_EQ(form->Document.PageText(0), theirs[0]);
    EXPECT_TRUE(conflictFiles().isEmpty());
    EXPECT_TRUE(plain().isEmpty()) << plain().join(u'\n').toStdString();
    form->close();
    EXPECT_EQ(readBytes(textTxt()), encodeTextFile(theirs));
}

// The first failed save brings up an error box, later ones leave it at the status line, and the
// texts stay in memory until a retry succeeds.
TEST_F(GlyphaneTextsTest, FailedSaveIsToldOnceThenOnTheStatusLine) {
    PageTexts texts;
    texts[2] = QStringList{QStringLiteral("two")};
    startWith(texts);
    const QByteArray before = readBytes(textTxt());
    grave::test::makeReadOnly(textTxt());
    // Dates the last typing back by the full delay and saves, so each call stands for a pause in
    // typing.
    const auto due = [this] {
        form->Document.Texts().Typed(QDateTime::currentMSecsSinceEpoch() -
                                     PageTextFile::kSaveDelayMs);
        form->SaveTypedText();
    };
    type(QStringLiteral("AB"));
    due();
    ASSERT_EQ(errors().size(), 1);
    EXPECT_TRUE(form->StatusLine->text().startsWith(QStringLiteral("The page texts are not saved")))
        << form->StatusLine->text().toStdString();
    // Page changes go on with the texts held here; retries say nothing.
    goTo(3);
    type(QStringLiteral("BA"));
    due();
    goTo(4);
    // Once the failure has been told, page changes go through. A change that is itself the first
    // to meet it is undone, as FailedTextWriteKeepsEverythingOnThePage checks.
    EXPECT_EQ(form->Document.CurrentPage(), 4);
    EXPECT_EQ(errors().size(), 1);
    // The timer has to keep running, or nothing would try again.
    EXPECT_TRUE(form->TextSync->SaveTimer()->isActive());
    EXPECT_EQ(readBytes(textTxt()), before);

    QFile::setPermissions(textTxt(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    due();
    EXPECT_EQ(form->StatusLine->text(),
              QStringLiteral("The page texts are saved again in text.txt."));
    PageTexts expected = texts;
    // Pages 0 and 3 were both typed while the file was locked, and one save must bring in both.
    expected[0] = QStringList{QStringLiteral("AB")};
    expected[3] = QStringList{QStringLiteral("BA")};
    EXPECT_EQ(readBytes(textTxt()), encodeTextFile(expected));
    EXPECT_EQ(errors().size(), 1);
    EXPECT_TRUE(plain().isEmpty());
}

TEST_F(GlyphaneTextsTest, ReadOnlyTextFileAtStartIsSaidOnceAndWrittenOnceItCanBe) {
    PageTexts texts;
    texts[2] = QStringList{QStringLiteral("two")};
    writeBytes(textTxt(), encodeTextFile(texts));
    // Set before start(), so the window meets the read-only file while starting; startWith() would
    // be too late for that.
    grave::test::makeReadOnly(textTxt());
    start();
    ASSERT_FALSE(form->Terminated);
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_TRUE(dialogs.messages[0].text.contains(QStringLiteral("read-only")));
    EXPECT_EQ(form->Document.PageTexts(), texts);
    type(QStringLiteral("AB"));
    goTo(1);
    EXPECT_EQ(form->Document.CurrentPage(), 1);
    EXPECT_EQ(dialogs.messages.size(), 1u);
    QFile::setPermissions(textTxt(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // No save has worked so far, so "AB" has to be written here, now that the file allows it.
    form->close();
    EXPECT_FALSE(form->isVisible());
    texts[0] = QStringList{QStringLiteral("AB")};
    EXPECT_EQ(readBytes(textTxt()), encodeTextFile(texts));
    EXPECT_EQ(dialogs.messages.size(), 1u);
}

TEST_F(GlyphaneTextsTest, TerminationSignalWithAnUnwritableTextFileEndsWithACopy) {
    grave::ui::CloseOnSignals closeOnSignals;
    PageTexts texts;
    texts[2] = QStringList{QStringLiteral("two")};
    startWith(texts);
    closeOnSignals.SetWindow(form.get());
    // Locked after the start, because a file that is read-only at start-up brings a message and
    // this test expects none at all.
    grave::test::makeReadOnly(textTxt());
    type(QStringLiteral("AB"));
    ASSERT_EQ(raise(SIGTERM), 0);
    const QDeadlineTimer deadline(10000);
    while (form->isVisible() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    EXPECT_FALSE(form->isVisible());
    const QStringList copies = QDir(appDir).entryList({QStringLiteral("text.unsaved-*.txt")});
    ASSERT_EQ(copies.size(), 1);
    texts[0] = QStringList{QStringLiteral("AB")};
    EXPECT_EQ(readBytes(appDir + u'/' + copies[0]), encodeTextFile(texts));
    // The copy is made silently; at an ordinary close the same copy comes with a message.
    EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(GlyphaneTextsTest, LoadTextKeepsTheTypingOfTheLastSeconds) {
    PageTexts texts;
    texts[0] = QStringList{QStringLiteral("A")};
    startWith(texts);
    form->Memo1->moveCursor(QTextCursor::End);
    // No save and no page change follows, so at the click the file still says "A" and "AB" is in
    // the box alone.
    type(QStringLiteral("B"));
    PageTexts other;
    other[5] = QStringList{QStringLiteral("BA")};
    const QString otherFile = path(QStringLiteral("other.txt"));
    writeBytes(otherFile, encodeTextFile(other));
    click(form->Button2, true, otherFile);
    EXPECT_EQ(form->Document.PageTexts(), other);
    ASSERT_EQ(backups().size(), 1);
    // The backup must hold "AB": a mere copy of text.txt would lose the "B".
    texts[0] = QStringList{QStringLiteral("AB")};
    EXPECT_EQ(readBytes(textTxt() + QStringLiteral(".backup/") + backups()[0]),
              encodeTextFile(texts));
}

}  // namespace
