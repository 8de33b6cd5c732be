/*
 * Drives the page editor's window through its own controls and checks that what is on show, the
 * document in memory and the files on disk agree. Each test opens the window with start() or
 * startAsScripted(); files it should find, and answers for startAsScripted(), are set up before
 * that. Dialogs get their answers from the fixture's script, and the requests and messages are
 * recorded for the checks. Expected archive bytes and pictures are worked out from `original`, the
 * archive as it was at first, with helpers such as withPage() and decoded().
 */
#include "glyphane_fixture.h"

namespace {

using namespace glyphane_test;
// One table serves for places, captions and tab order, so the order of its rows matters: a new
// control belongs in the row where Tab should reach it.
TEST_F(GlyphaneTest, WindowHasEveryControlWhereDesignedInTabOrder) {
    start();
    ASSERT_FALSE(form->Terminated);
    EXPECT_EQ(form->windowTitle(), kTitle);
    EXPECT_EQ(form->size(), QSize(1081, 656));
    // Equal minimum and maximum make the window's size fixed, which the fixed places below rely
    // on.
    EXPECT_EQ(form->minimumSize(), form->maximumSize());
    EXPECT_EQ(form->font().family(), QStringLiteral("Liberation Sans"));
    // Given in pixels, not points, so the text keeps its proportion to controls that are placed in
    // pixels.
    EXPECT_EQ(form->font().pixelSize(), 11);

    struct Place {
        QWidget* widget;
        QRect geometry;
        // Null for what is not a button; the caption check is skipped then.
        const char* caption;
    };
    const Place places[] = {
        {form->PreviewBox, {8, 31, 512, 384}, nullptr},
        {form->Button5, {428, 488, 92, 25}, "Save BMP"},
        {form->SrcFileBox, {560, 31, 512, 384}, nullptr},
        {form->Button7, {968, 447, 105, 25}, "Export BMP"},
        {form->Button8, {857, 447, 105, 25}, "Export TIM"},
        {form->ScrollBar1, {63, 8, 1009, 17}, nullptr},
        {form->Memo1, {8, 421, 414, 228}, nullptr},
        {form->Button1, {428, 421, 92, 25}, "Save Text"},
        {form->Button2, {428, 447, 92, 25}, "Load Text"},
        {form->Button3, {526, 207, 28, 25}, ">"},
        {form->Button4, {857, 421, 105, 25}, "Import TIM"},
        {form->Button6, {968, 421, 105, 25}, "Import BMP"},
        {form->Button9, {1048, 624, 25, 25}, "?"},
    };
    for (std::size_t i = 0; i < std::size(places); ++i) {
        const Place& p = places[i];
        EXPECT_EQ(p.widget->geometry(), p.geometry) << "control " << i;
        if (p.caption) {
            auto* button = qobject_cast<QPushButton*>(p.widget);
            // qobject_cast gives null for any other type, so the test has to stop before the
            // pointer is used.
            ASSERT_NE(button, nullptr);
            EXPECT_EQ(button->text(), QString::fromLatin1(p.caption));
        }
        // The last row has no follower in the table; it is checked as the follower of the row
        // before it.
        if (i + 1 < std::size(places)) {
            EXPECT_EQ(nextControl(p.widget), places[i + 1].widget) << "after " << i;
        }
    }
    // The label counts from 1 and the bar from 0, so the 92 pages are 0 to 91 on the bar.
    EXPECT_EQ(form->Label1->text(), QStringLiteral("Page: 1"));
    EXPECT_EQ(form->Label1->pos(), QPoint(8, 8));
    EXPECT_EQ(form->ScrollBar1->orientation(), Qt::Horizontal);
    EXPECT_EQ(form->ScrollBar1->minimum(), 0);
    EXPECT_EQ(form->ScrollBar1->maximum(), 91);
    EXPECT_EQ(form->ScrollBar1->value(), 0);
    EXPECT_EQ(form->ScrollBar1->singleStep(), 1);
    EXPECT_EQ(form->ScrollBar1->pageStep(), 1);
    EXPECT_NE(form->ScrollBar1->focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(form->Memo1->font().family(), QStringLiteral("Liberation Sans"));
    EXPECT_EQ(form->Memo1->font().pixelSize(), 16);
    EXPECT_EQ(form->Memo1->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    // Without this, Tab would put a tab character into the text and the tab order would end at the
    // box.
    EXPECT_TRUE(form->Memo1->tabChangesFocus());
    EXPECT_TRUE(form->Memo1->toPlainText().isEmpty());

    struct DialogCase {
        // A reference to the form's own dialog, so the rows are valid as long as the form lives.
        const TFileDialog& dialog;
        FileDialogKind kind;
        const char* filter;
        const char* ext;
    };
    // A filter is a run of name and pattern pairs divided by bars; the archive dialog has three
    // pairs. The text is compared exactly, including "PlayStation" for saving and "Playstation"
    // for opening.
    const DialogCase dialogCases[] = {
        {form->SaveDialog1, FileDialogKind::Save, "BitMap|*.bmp", "bmp"},
        {form->SaveDialog2, FileDialogKind::Save, "PlayStation TIM|*.tim", "tim"},
        {form->SaveDialog3, FileDialogKind::Save, "Text|*.txt", "txt"},
        {form->OpenDialog1, FileDialogKind::Open, "Text|*.txt", "txt"},
        {form->OpenDialog2, FileDialogKind::Open, "BitMap|*.bmp", "bmp"},
        {form->OpenDialog3, FileDialogKind::Open, "Playstation TIM|*.tim", "tim"},
        {form->OpenPIXDialog, FileDialogKind::Open,
         "GM ZERAD|ZERAD.PIX|Other name|*.PIX|CD image|*.cue;*.bin;*.iso", ""},
    };
    for (const DialogCase& c : dialogCases) {
        EXPECT_EQ(c.dialog.Kind, c.kind) << c.filter;
        EXPECT_EQ(c.dialog.Filter, QString::fromLatin1(c.filter));
        EXPECT_EQ(c.dialog.DefaultExt, QString::fromLatin1(c.ext));
    }
    // No caption carries an accelerator.
    for (const QPushButton* button : form->findChildren<QPushButton*>())
        EXPECT_FALSE(button->text().contains(u'&')) << button->text().toStdString();
    EXPECT_EQ(dialogs.unanswered, 0);
}

// Opening the window reads the archive and writes nothing; text.txt does not come into being until
// the close.
TEST_F(GlyphaneTest, StartUpShowsPageOneFromTheArchiveAndNoText) {
    start();
    EXPECT_EQ(form->Document.PixFileName(), archivePath);
    EXPECT_EQ(form->Document.PixStream().Bytes(), original);
    EXPECT_EQ(form->Document.CurrentPage(), 0);
    // The right side shows the page decoded from the archive, and the box holds the same picture
    // enlarged.
    EXPECT_EQ(form->Document.SourceImage(), decoded(original, 0));
    EXPECT_EQ(form->SrcFileBox->Buffer(), enlarged(decoded(original, 0)));
    // With no text the left side is a plain black page, not a copy of the archive's page.
    TBitmap32 black(kPageWidth, kPageHeight);
    black.Clear(clBlack32);
    EXPECT_EQ(form->Document.PageImage(), black);
    for (int page = 0; page < kPageCount; ++page)
        EXPECT_TRUE(form->Document.PageText(page).isEmpty());
    // One request in all: the archive was accepted at the first try.
    ASSERT_EQ(dialogs.fileRequests.size(), 1u);
    EXPECT_EQ(dialogs.fileRequests[0].filter,
              QStringLiteral("GM ZERAD|ZERAD.PIX|Other name|*.PIX|CD image|*.cue;*.bin;*.iso"));
    EXPECT_TRUE(dialogs.messages.empty());
    EXPECT_FALSE(QFileInfo::exists(textTxt()));

    // Closing writes the 92 empty pages.
    form->close();
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(readBytes(textTxt()), encodeTextFile(PageTexts{}));
    // Looking at a page and closing must leave the archive's bytes alone.
    EXPECT_EQ(readBytes(archivePath), original);
}

// Without the font table no page could be drawn, so the start must stop before it bothers the user
// with the archive dialog.
TEST_F(GlyphaneTest, MissingFontTableEndsTheProgramBeforeTheArchiveIsAskedFor) {
    // Removed before the start, as the table is read while the window starts up.
    QFile::remove(appDir + QStringLiteral("/font/font.txt"));
    startAsScripted();
    EXPECT_TRUE(form->Terminated);
    EXPECT_NE(form->ExitCode, 0);
    ASSERT_EQ(plain().size(), 1);
    EXPECT_TRUE(plain()[0].startsWith(QStringLiteral("font.txt is missing!")));
    // The message names the folder in the platform's own notation, so the user can find where the
    // file belongs.
    EXPECT_TRUE(plain()[0].contains(QDir::toNativeSeparators(appDir + QStringLiteral("/font"))))
        << plain()[0].toStdString();
    EXPECT_TRUE(dialogs.fileRequests.empty());
    form->close();
    // A window that ended early holds no texts of its own, so its close may not create text.txt as
    // an ordinary close does.
    EXPECT_FALSE(QFileInfo::exists(textTxt()));
}

// Missing glyphs do not stop the program. The two names share one message, a line each, spelled as
// in the table with the backslash; a.bmp is there and is not mentioned.
TEST_F(GlyphaneTest, MissingGlyphFilesAreListedInOneBox) {
    writeBytes(appDir + QStringLiteral("/font/font.txt"),
               "A = a.bmp\r\nC = gone.bmp\r\nD = sub\\lost.bmp\r\n");
    start();
    EXPECT_FALSE(form->Terminated);
    EXPECT_EQ(
        plain(),
        QStringList{QStringLiteral("File gone.bmp not found!\nFile sub\\lost.bmp not found!")});
}

// The close after a cancelled start must leave text.txt as it is; writing then would replace the
// user's texts with the empty pages of a window that never got going.
TEST_F(GlyphaneTest, CancelledArchiveDialogEndsTheProgramAndWritesNothing) {
    writeBytes(textTxt(), "#0\r\nkept\r\n");
    // nullopt stands for Cancel in the archive dialog.
    start(std::nullopt);
    EXPECT_TRUE(form->Terminated);
    EXPECT_TRUE(dialogs.messages.empty());
    form->close();
    EXPECT_EQ(readBytes(textTxt()), QByteArray("#0\r\nkept\r\n"));
    EXPECT_EQ(readBytes(archivePath), original);
}

// A failed choice is not the end: each one gets an error naming the file, and the dialog returns
// until an archive opens or the user cancels.
TEST_F(GlyphaneTest, UnreadableOrShortArchiveIsNamedAndTheDialogComesBack) {
    const QString shortArchive = path(QStringLiteral("SHORT.PIX"));
    writeBytes(shortArchive, original.left(1000));
    const QString absent = path(QStringLiteral("ABSENT.PIX"));
    // Used up in order, one for each showing of the dialog: two failures and a success make 3
    // requests and 2 errors.
    dialogs.fileAnswers = {absent, shortArchive, archivePath};
    startAsScripted();
    EXPECT_FALSE(form->Terminated);
    EXPECT_EQ(dialogs.fileRequests.size(), 3u);
    const QStringList shown = errors();
    ASSERT_EQ(shown.size(), 2);
    EXPECT_TRUE(shown[0].contains(absent)) << shown[0].toStdString();
    EXPECT_TRUE(shown[1].contains(shortArchive)) << shown[1].toStdString();
    // The size found, 1000 bytes, is in the message, so a cut-off copy can be told from a wrong
    // file.
    EXPECT_TRUE(shown[1].contains(QStringLiteral("1000"))) << shown[1].toStdString();
    EXPECT_EQ(form->Document.PixFileName(), archivePath);

    // A cancel after a failure still ends the program.
    form.reset();
    // A new window on the same script: one failure, then Cancel.
    dialogs.fileAnswers = {absent, std::nullopt};
    startAsScripted();
    EXPECT_TRUE(form->Terminated);
}

TEST_F(GlyphaneTest, TextFileAtStartUpFillsPageOneAndRendersIt) {
    PageTexts texts;
    // The empty line in the middle must survive the way from file to box, and so must the "*" at
    // the start of the last line.
    texts[0] = QStringList{QStringLiteral("AB"), QString(), QStringLiteral("*BA")};
    texts[7] = QStringList{QStringLiteral("page eight")};
    writeBytes(textTxt(), encodeTextFile(texts));
    start();
    EXPECT_EQ(form->Memo1->lines(), texts[0]);
    EXPECT_EQ(form->Document.PageTexts(), texts);
    EXPECT_EQ(form->Document.PageImage(), rendered(texts[0]));
    // The picture on screen must be brought up to date at start-up, without a key being pressed.
    EXPECT_EQ(form->PreviewBox->Buffer(), enlarged(rendered(texts[0])));
    EXPECT_TRUE(dialogs.messages.empty());
}

// The next page change writes text.txt anew, so the bytes that could not be read have to be copied
// aside first.
TEST_F(GlyphaneTest, UnreadableTextFileIsKeptAsideBeforeAnythingWritesOverIt) {
    const QByteArray unreadable = "#0\r\ncaf\xE9 \xFF\r\n#1\r\nmore\r\n";
    writeBytes(textTxt(), unreadable);
    start();
    ASSERT_FALSE(form->Terminated);
    const QStringList copies = QDir(appDir).entryList({QStringLiteral("text.unreadable-*.txt")});
    ASSERT_EQ(copies.size(), 1);
    const QString copy = appDir + u'/' + copies[0];
    EXPECT_EQ(readBytes(copy), unreadable);
    ASSERT_EQ(errors().size(), 1);
    EXPECT_TRUE(errors()[0].startsWith("\"" + textTxt() + "\", line 2: " + invalidUtf8Message()))
        << errors()[0].toStdString();
    EXPECT_TRUE(errors()[0].contains(copy)) << errors()[0].toStdString();
    // Nothing is taken from the file, not even the part before the bad bytes.
    EXPECT_TRUE(form->Memo1->lines().isEmpty());

    // The page change writes text.txt anew; the copy keeps the old bytes.
    type(QStringLiteral("AB"));
    goTo(1);
    EXPECT_EQ(readBytes(copy), unreadable);
    PageTexts expected;
    expected[0] = QStringList{QStringLiteral("AB")};
    // The readable line "more" of page 1 is not in the new file either: a file that fails is
    // refused as a whole, and the copy is where it lives on.
    EXPECT_EQ(readBytes(textTxt()), encodeTextFile(expected));

    // A second failure at another start-up gets a name of its own.
    form.reset();
    // The same failure again. The two copies are made shortly after one another and must still get
    // different names, or the second would replace the first.
    writeBytes(textTxt(), unreadable);
    start();
    EXPECT_EQ(QDir(appDir).entryList({QStringLiteral("text.unreadable-*.txt")}).size(), 2);
}

TEST_F(GlyphaneTest, PageChangeStoresWritesAndShowsTheNewPage) {
    start();
    type(QStringLiteral("AB\n*BA"));
    goTo(3);
    EXPECT_EQ(form->Document.CurrentPage(), 3);
    EXPECT_EQ(form->Label1->text(), QStringLiteral("Page: 4"));
    EXPECT_EQ(form->Document.PageText(0),
              QStringList({QStringLiteral("AB"), QStringLiteral("*BA")}));
    PageTexts expected;
    expected[0] = form->Document.PageText(0);
    EXPECT_EQ(readBytes(textTxt()), encodeTextFile(expected));
    EXPECT_TRUE(form->Memo1->toPlainText().isEmpty());
    EXPECT_EQ(form->Document.SourceImage(), decoded(original, 3));
    EXPECT_EQ(form->SrcFileBox->Buffer(), enlarged(decoded(original, 3)));
    // Page 3 has no text, so the left side must be drawn anew as an empty page and not keep the
    // picture of page 0.
    EXPECT_EQ(form->Document.PageImage(), rendered({}));

    // The last page and back again: the text typed at first must return from the document with the
    // same lines and the same picture.
    goTo(91);
    EXPECT_EQ(form->Label1->text(), QStringLiteral("Page: 92"));
    goTo(0);
    EXPECT_EQ(form->Label1->text(), QStringLiteral("Page: 1"));
    EXPECT_EQ(form->Memo1->lines(), expected[0]);
    EXPECT_EQ(form->Document.PageImage(), rendered(expected[0]));
    EXPECT_EQ(form->PreviewBox->Buffer(), enlarged(rendered(expected[0])));
    EXPECT_EQ(readBytes(archivePath), original);
}

// What is drawn and stored is the text as wrapped on screen, so a long line becomes several lines
// once its page is left.
TEST_F(GlyphaneTest, WrappedLineComesBackAsTheLinesTheBoxShowed) {
    start();
    goTo(3);
    // 30 x 5 + 1 = 151 characters, enough to wrap in the box.
    QString longLine;
    for (int i = 0; i < 30; ++i) longLine += QStringLiteral("ABBA ");
    longLine += QStringLiteral("A");
    type(longLine);
    const QStringList shown = form->Memo1->lines();
    ASSERT_GT(shown.size(), 1);
    // Joined without anything between them, the screen lines give the typed line again: wrapping
    // drops no character, not even a space at a break.
    EXPECT_EQ(shown.join(QString()), longLine);
    EXPECT_EQ(form->Document.PageImage(), rendered(shown));

    // Counts the writes of two page changes. The first is seen by the changed bytes; the second
    // would write the same bytes, so the file is removed beforehand and its return is the proof.
    int writes = 0;
    const QByteArray before = readBytes(textTxt());
    goTo(4);
    if (readBytes(textTxt()) != before) ++writes;
    const QByteArray afterFirst = readBytes(textTxt());
    QFile::remove(textTxt());
    goTo(3);
    if (QFileInfo::exists(textTxt())) ++writes;
    EXPECT_EQ(writes, 2);
    EXPECT_EQ(readBytes(textTxt()), afterFirst);

    // Leaving the page once and coming back must not wrap or split the lines a second time.
    EXPECT_EQ(form->Document.PageText(3), shown);
    EXPECT_EQ(form->Memo1->lines(), shown);
    // Each stored line is now a line of its own in the box, and the box
    // ends on the last of them.
    EXPECT_EQ(form->Memo1->document()->blockCount(), shown.size());
}

// When text.txt cannot be written, the page change is called off as a whole: bar, label, box, both
// pictures and the file stay as they were.
TEST_F(GlyphaneTest, FailedTextWriteKeepsEverythingOnThePage) {
    start();
    type(QStringLiteral("AB"));
    writeBytes(textTxt(), "old");
    grave::test::makeReadOnly(textTxt());
    // A copy by value, taken before the attempt, to compare the picture with afterwards.
    const TBitmap32 source = form->Document.SourceImage();
    goTo(6);
    ASSERT_EQ(errors().size(), 1);
    EXPECT_TRUE(errors()[0].contains(textTxt())) << errors()[0].toStdString();
    // The bar goes back to the page on show.
    EXPECT_EQ(form->ScrollBar1->value(), 0);
    EXPECT_EQ(form->Document.CurrentPage(), 0);
    EXPECT_EQ(form->Label1->text(), QStringLiteral("Page: 1"));
    EXPECT_EQ(form->Memo1->lines(), QStringList{QStringLiteral("AB")});
    EXPECT_EQ(form->Document.SourceImage(), source);
    EXPECT_EQ(form->Document.PageImage(), rendered({QStringLiteral("AB")}));
    EXPECT_EQ(readBytes(textTxt()), QByteArray("old"));

    // Once the cause is gone, moving the bar again goes through.
    QFile::setPermissions(textTxt(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    goTo(7);
    EXPECT_EQ(form->Document.CurrentPage(), 7);
    // The text typed before the failure is stored by this later change, so nothing was lost on the
    // way.
    EXPECT_EQ(form->Document.PageText(0), QStringList{QStringLiteral("AB")});
}

TEST_F(GlyphaneTest, ThumbDragChangesPageAtEveryReportedPosition) {
    start();
    type(QStringLiteral("A"));
    // Marks the thumb as held, so the loop below acts like a drag over five positions.
    form->ScrollBar1->setSliderDown(true);
    for (int position = 1; position <= 5; ++position) form->ScrollBar1->setSliderPosition(position);
    form->ScrollBar1->setSliderDown(false);
    EXPECT_EQ(form->Document.CurrentPage(), 5);
    EXPECT_EQ(form->Label1->text(), QStringLiteral("Page: 6"));
    EXPECT_TRUE(QFileInfo::exists(textTxt()));
    // Four more page changes came after page 0 was left; its text must still be there and may not
    // have moved along.
    EXPECT_EQ(form->Document.PageText(0), QStringList{QStringLiteral("A")});
    // The keyboard moves it as well, each key to the side it names.
    const struct {
        Qt::Key key;
        int page;
    } keys[] = {{Qt::Key_Right, 6},    {Qt::Key_Down, 7},   {Qt::Key_Left, 6}, {Qt::Key_Up, 5},
                {Qt::Key_PageDown, 6}, {Qt::Key_PageUp, 5}, {Qt::Key_End, 91}, {Qt::Key_Home, 0}};
    // Each key starts from the page the one before it reached: from 5, Right gives 6 and Down 7,
    // then Left and Up lead back to 5. The order of the rows is therefore part of the test.
    for (const auto& k : keys) {
        QKeyEvent press(QEvent::KeyPress, k.key, Qt::NoModifier);
        QApplication::sendEvent(form->ScrollBar1, &press);
        EXPECT_EQ(form->Document.CurrentPage(), k.page) << k.key;
    }
}

// In text.txt a "#" at the start of a line marks a page header, so the box drops the mark however
// text comes in: typed, pasted or dropped.
TEST_F(GlyphaneTest, HashMarkNeverEntersTheTextBox) {
    start();
    type(QStringLiteral("A#B"));
    EXPECT_EQ(form->Memo1->toPlainText(), QStringLiteral("AB"));
    EXPECT_EQ(form->Document.PageImage(), rendered({QStringLiteral("AB")}));

    // The cursor stands behind "AB". Without its marks the paste is a line break, "A", another
    // break and "B", which makes three lines.
    QApplication::clipboard()->setText(QStringLiteral("\n#A#\n##B"));
    form->Memo1->paste();
    EXPECT_EQ(form->Memo1->toPlainText(), QStringLiteral("AB\nA\nB"));
    // The paste shows at once, without a key release.
    EXPECT_EQ(form->Document.PageImage(),
              rendered({QStringLiteral("AB"), QStringLiteral("A"), QStringLiteral("B")}));

    QMimeData dropped;
    dropped.setText(QStringLiteral("#*A"));
    const QPoint end = form->Memo1->cursorRect(form->Memo1->textCursor()).center();
    QDragEnterEvent enter(end, Qt::CopyAction, &dropped, Qt::LeftButton, Qt::NoModifier);
    // A drop has to be preceded by an enter event, and both go to the viewport, the part of a text
    // box that takes mouse and drag events.
    QApplication::sendEvent(form->Memo1->viewport(), &enter);
    QDropEvent drop(end, Qt::CopyAction, &dropped, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(form->Memo1->viewport(), &drop);
    EXPECT_FALSE(form->Memo1->toPlainText().contains(u'#'));
    // Asks whether the text arrived, not where: the place depends on the drop position.
    EXPECT_TRUE(form->Memo1->toPlainText().contains(QStringLiteral("*A")))
        << form->Memo1->toPlainText().toStdString();

    // An undo shows at once too.
    const TBitmap32 beforeUndo = form->Document.PageImage();
    form->Memo1->undo();
    // Shows first that the undo changed the picture; otherwise the comparison that follows could
    // pass without any redraw.
    EXPECT_NE(form->Document.PageImage(), beforeUndo);
    EXPECT_EQ(form->Document.PageImage(), rendered(form->Memo1->lines()));
}

// A line of the file with "#" inside reaches the box unchanged (and may
// begin a screen line once wrapped; the document never stores it as a header).
TEST_F(GlyphaneTest, HashMarkInsideALineOfTheFileReachesTheBox) {
    PageTexts texts;
    // The mark is not at the start of the line, so the file's reader does not take it for a
    // header, and the filter for typed text must leave it alone here.
    texts[0] = QStringList{QStringLiteral("A#B")};
    writeBytes(textTxt(), encodeTextFile(texts));
    start();
    EXPECT_EQ(form->Memo1->lines(), texts[0]);
}

// ">" writes into the archive on disk, so it asks first; a No must leave the file untouched.
TEST_F(GlyphaneTest, WritePageAsksThenWritesTheRenderedPageAndShowsIt) {
    start();
    type(QStringLiteral("AB\n+BA"));
    click(form->Button3, false);
    EXPECT_EQ(readBytes(archivePath), original);
    // The one request is that of the start: the page goes to the open archive without a file
    // dialog.
    EXPECT_TRUE(dialogs.fileRequests.size() == 1u);

    // Kept from before the write, both to work out the expected bytes and to check that the left
    // side stays.
    const TBitmap32 page = form->Document.PageImage();
    click(form->Button3, true);
    // One question for the No and one for the Yes.
    ASSERT_EQ(dialogs.messages.size(), 2u);
    EXPECT_EQ(dialogs.messages[1].kind, MessageKind::Confirmation);
    EXPECT_EQ(dialogs.messages[1].caption, QStringLiteral("Confirm"));
    EXPECT_EQ(dialogs.messages[1].text, kOverwrite);
    const QByteArray written = withPage(original, page, 0);
    EXPECT_EQ(readBytes(archivePath), written);
    // The right side must show the page as it reads back from the new bytes, not just a copy of
    // the left side.
    EXPECT_EQ(form->Document.SourceImage(), decoded(written, 0));
    EXPECT_EQ(form->SrcFileBox->Buffer(), enlarged(decoded(written, 0)));
    // The left side and the text stay.
    EXPECT_EQ(form->Document.PageImage(), page);
    EXPECT_EQ(form->Memo1->lines(), QStringList({QStringLiteral("AB"), QStringLiteral("+BA")}));
    // No pixel was left without a matching colour, so the message of the next test may not appear.
    EXPECT_TRUE(plain().isEmpty());
    EXPECT_EQ(dialogs.unanswered, 0);
}

TEST_F(GlyphaneTest, WritePageSaysHowManyPixelsThePaletteLacked) {
    start();
    // This page's palette has no grey 3, so the pixels of the glyph in that grey cannot be stored
    // as drawn, and the user is told how many there are.
    goTo(kPageWithoutGrey3);
    type(QStringLiteral("A"));
    click(form->Button3, true);
    // Glyph A is 5 x 15 pixels cycling through greys 1 to 3: 25 of them are grey 3.
    EXPECT_EQ(plain(), QStringList{paletteMissMessage(25)});
}

// Memory has to stay equal to the file. A page changed in memory alone would show a write that
// never happened and would slip into the file with a later one.
TEST_F(GlyphaneTest, FailedArchiveWriteLeavesMemoryAndTheRightSideAsTheFileIs) {
    start();
    type(QStringLiteral("AB"));
    grave::test::makeReadOnly(archivePath);
    const TBitmap32 before = form->SrcFileBox->Buffer();
    click(form->Button3, true);
    ASSERT_EQ(errors().size(), 1);
    EXPECT_TRUE(errors()[0].contains(archivePath));
    EXPECT_EQ(readBytes(archivePath), original);
    EXPECT_EQ(form->Document.PixStream().Bytes(), original);
    EXPECT_EQ(form->SrcFileBox->Buffer(), before);
}

// The same picture goes in twice, once as 24-bit colours and once as 4-bit indices, and must give
// the same archive bytes.
TEST_F(GlyphaneTest, ImportBmpOf24And4BitsWritesTheSameBytes) {
    start();
    goTo(2);
    std::vector<int> indices(kPagePixelCount, 0);
    QImage picture(kPageWidth, kPageHeight, QImage::Format_RGB32);
    for (int y = 0; y < kPageHeight; ++y)
        for (int x = 0; x < kPageWidth; ++x) {
            // Blocks of 16 x 12 pixels, 16 across and 16 down, with the index growing along both.
            // Pixel (40, 30) is in block (2, 2) and gets index 4; all 16 indices occur.
            const int index = (x / 16 + y / 12) % 16;
            indices[std::size_t(y * kPageWidth + x)] = index;
            picture.setPixel(x, y, grey(index));
        }
    const QString bmp24 = path(QStringLiteral("page24.bmp"));
    ASSERT_TRUE(picture.convertToFormat(QImage::Format_RGB888).save(bmp24, "BMP"));
    // Byte 28 of a BMP is the low byte of its bits per pixel. Without this check both files might
    // have the same depth and the test would compare nothing.
    ASSERT_EQ(readBytes(bmp24).at(28), 24);
    const QString bmp4 = path(QStringLiteral("page4.bmp"));
    writeBytes(bmp4, fourBitBmp(indices, kPageWidth, kPageHeight));

    // This local hides the helper of the same name for the rest of the test.
    const TBitmap32 rendered = form->Document.PageImage();
    click(form->Button6, true, bmp24);
    const QByteArray from24 = readBytes(archivePath);
    EXPECT_NE(from24, original);
    TBitmap32 expected;
    expected.Assign(picture);
    EXPECT_EQ(from24, withPage(original, expected, 2));
    EXPECT_EQ(form->Document.SourceImage(), decoded(from24, 2));
    // An import goes to the archive and the right side; the picture drawn from the text is left
    // alone.
    EXPECT_EQ(form->Document.PageImage(), rendered);

    // The file is put back and opened again, so the second import starts from the original page.
    // Otherwise the bytes of the first would still be there and the comparison would always pass.
    writeBytes(archivePath, original);
    form->Document.OpenArchive(archivePath);
    click(form->Button6, true, bmp4);
    EXPECT_EQ(readBytes(archivePath), from24);
    EXPECT_TRUE(plain().isEmpty());
    EXPECT_TRUE(errors().isEmpty());
    EXPECT_EQ(dialogs.fileRequests.back().filter, QStringLiteral("BitMap|*.bmp"));
}

TEST_F(GlyphaneTest, ImportBmpRefusesWhatItCannotWrite) {
    start();
    const QString small = path(QStringLiteral("small.bmp"));
    // One pixel too narrow: the size must match exactly, as nothing is scaled or padded.
    TBitmap32(255, 192).SaveToFile(small);
    // Refused once chosen, before any question.
    click(form->Button6, {}, small);
    EXPECT_EQ(plain(), QStringList{QStringLiteral("Wrong image size! Must be 256x192!")});

    const QString junk = path(QStringLiteral("junk.bmp"));
    // Not a BMP from its first byte on, so it fails at reading and gets an error instead of the
    // size message.
    writeBytes(junk, QByteArray(500, 'x'));
    click(form->Button6, {}, junk);
    EXPECT_EQ(errors(), QStringList{QStringLiteral("Unsupported stream format.")});
    // Neither file got as far as the question about overwriting.
    EXPECT_TRUE(dialogs.texts(MessageKind::Confirmation).isEmpty());

    // A cancel stops before anything is read, No before anything is written.
    click(form->Button6, {}, std::optional<QString>());
    const QString whole = path(QStringLiteral("whole.bmp"));
    // A picture that could be imported, so that the No is all that stops it.
    form->Document.PageImage().SaveToFile(whole);
    click(form->Button6, false, whole);
    EXPECT_EQ(readBytes(archivePath), original);
    EXPECT_EQ(form->Document.PixStream().Bytes(), original);
    EXPECT_EQ(form->Document.SourceImage(), decoded(original, 0));
    EXPECT_EQ(dialogs.unanswered, 0);
}

// A picture whose file ends early (a copy that stopped) is refused with its
// name before anything is written; the page on show stays as it was.
TEST_F(GlyphaneTest, ImportBmpRefusesACutShortPicture) {
    start();
    // Not the first page, so a jump back to page 0 after the failure would be noticed.
    goTo(3);
    QImage picture(kPageWidth, kPageHeight, QImage::Format_RGB888);
    picture.fill(grey(5));
    const QString whole = path(QStringLiteral("whole.bmp"));
    ASSERT_TRUE(picture.save(whole, "BMP"));
    const QString cut = path(QStringLiteral("cut.bmp"));
    // The front half keeps the header, which still promises a full page of the right size. Just
    // the missing rows give the file away, so checking the size alone would let it through.
    writeBytes(cut, readBytes(whole).left(readBytes(whole).size() / 2));
    const TBitmap32 source = form->Document.SourceImage();
    const TBitmap32 shown = form->SrcFileBox->Buffer();
    const TBitmap32 page = form->Document.PageImage();

    click(form->Button6, {}, cut);
    EXPECT_EQ(errors(),
              QStringList{QStringLiteral("The picture \"%1\" ends before its last row.").arg(cut)});
    EXPECT_EQ(readBytes(archivePath), original);
    EXPECT_EQ(form->Document.PixStream().Bytes(), original);
    EXPECT_EQ(form->Document.CurrentPage(), 3);
    EXPECT_EQ(form->Document.SourceImage(), source);
    EXPECT_EQ(form->SrcFileBox->Buffer(), shown);
    EXPECT_EQ(form->Document.PageImage(), page);
    EXPECT_TRUE(plain().isEmpty());
    EXPECT_EQ(dialogs.unanswered, 0);
}

// A page exported as TIM and imported on another page must carry its pixels over exactly.
TEST_F(GlyphaneTest, TimExportAndImportMovePagesByteForByte) {
    start();
    goTo(9);
    const QString tim = path(QStringLiteral("page9.tim"));
    click(form->Button8, {}, tim);
    EXPECT_EQ(readBytes(tim), encodeTim(PageArchive::FromBytes(original), 9));
    EXPECT_EQ(dialogs.fileRequests.back().filter, QStringLiteral("PlayStation TIM|*.tim"));

    goTo(10);
    // A No, with no file name scripted, must leave the archive as it is.
    click(form->Button4, false);
    EXPECT_EQ(readBytes(archivePath), original);
    click(form->Button4, true, tim);
    EXPECT_EQ(dialogs.fileRequests.back().filter, QStringLiteral("Playstation TIM|*.tim"));
    // The expected archive is made apart from the window: the same TIM goes into page 10 of a
    // fresh copy of the original.
    PageArchive expected = PageArchive::FromBytes(original);
    grave::test::importTimInto(expected, 10, readBytes(tim), tim);
    EXPECT_EQ(readBytes(archivePath), expected.Bytes());
    // Page 10 now shows what page 9 holds.
    EXPECT_EQ(form->Document.SourceImage(), decoded(original, 9));
    // Both dialogs remember the name last chosen.
    click(form->Button8, {}, std::optional<QString>());
    EXPECT_EQ(dialogs.fileRequests.back().fileName, tim);
}

TEST_F(GlyphaneTest, SaveAndExportBmpShareOneDialogAndWriteTheirPage) {
    start();
    type(QStringLiteral("AB"));
    const QString saved = path(QStringLiteral("rendered.bmp"));
    click(form->Button5, {}, saved);
    const QByteArray bytes = readBytes(saved);
    // 134 bytes ahead of the pixels and 256 x 192 x 4 = 196608 bytes of pixels make 196742.
    ASSERT_EQ(bytes.size(), 196742);
    // Offset 10 of a BMP holds the start of its pixels, low byte first: hex 86 is 134. The length
    // is given because the zero bytes would otherwise end the string.
    EXPECT_EQ(bytes.mid(10, 4), QByteArray("\x86\0\0\0", 4));
    EXPECT_EQ(loadBitmapFile(saved), form->Document.PageImage());

    goTo(4);
    const QString exported = path(QStringLiteral("source.bmp"));
    click(form->Button7, {}, exported);
    // Button7 opens with the name chosen under Button5, which shows that they share one dialog.
    EXPECT_EQ(dialogs.fileRequests.back().fileName, saved);
    EXPECT_EQ(loadBitmapFile(exported), decoded(original, 4));

    // Exported and imported again, a page keeps its bytes.
    click(form->Button6, true, exported);
    // Page 4 went out and came back on the same page, so not one byte of the archive may differ.
    EXPECT_EQ(readBytes(archivePath), original);
    // Saved and imported, the page takes the bytes ">" writes.
    goTo(0);
    // The file exists from the first save, so this time a question about replacing it comes, and
    // its answer must be waiting.
    dialogs.replaceAnswers.push_back(true);
    click(form->Button5, {}, saved);
    EXPECT_EQ(dialogs.replaceQuestions, QStringList{saved});
    click(form->Button6, true, saved);
    // Going through a BMP file gives the same archive bytes as writing the page directly.
    EXPECT_EQ(readBytes(archivePath), withPage(original, rendered({QStringLiteral("AB")}), 0));
    EXPECT_EQ(dialogs.unanswered, 0);

    // A cancel writes nothing.
    QFile::remove(saved);
    click(form->Button5, {}, std::optional<QString>());
    EXPECT_FALSE(QFileInfo::exists(saved));
}

TEST_F(GlyphaneTest, SaveTextStoresEvenWhenCancelledAndLoadTextKeepsThePage) {
    start();
    goTo(6);
    type(QStringLiteral("AB"));
    // The box is stored before the dialog opens, so a cancel loses the file but not the typing.
    click(form->Button1, {}, std::optional<QString>());
    EXPECT_EQ(form->Document.PageText(6), QStringList{QStringLiteral("AB")});
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("all.txt"))));

    const QString all = path(QStringLiteral("all.txt"));
    click(form->Button1, {}, all);
    EXPECT_EQ(readBytes(all), encodeTextFile(form->Document.PageTexts()));
    EXPECT_EQ(dialogs.fileRequests.back().filter, QStringLiteral("Text|*.txt"));

    PageTexts other;
    other[6] = QStringList{QStringLiteral("BBA"), QStringLiteral("*A")};
    other[1] = QStringList{QStringLiteral("one")};
    const QString otherFile = path(QStringLiteral("other.txt"));
    writeBytes(otherFile, encodeTextFile(other));
    const QByteArray textTxtBefore = readBytes(textTxt());

    // A cancelled dialog asks nothing more.
    click(form->Button2, {}, std::optional<QString>());
    EXPECT_EQ(form->Memo1->lines(), QStringList{QStringLiteral("AB")});
    click(form->Button2, true, otherFile);
    // The backup's name is not known beforehand, so it is read from the directory. value(0) gives
    // an empty string if there is none, and the comparison then fails instead of reading past the
    // list.
    EXPECT_EQ(dialogs.messages.back().text,
              QStringLiteral("Loaded other.txt: 2 of 92 pages hold text now. The page texts as "
                             "they were before are kept as \"%1\": to take the load back, load "
                             "that file with Load Text.")
                  .arg(QDir(textTxt() + QStringLiteral(".backup"))
                           .filePath(QDir(textTxt() + QStringLiteral(".backup"))
                                         .entryList(QDir::Files)
                                         .value(0))));
    // A load replaces the texts but not the place: page 6 stays on show, now with its text from
    // the file.
    EXPECT_EQ(form->Document.CurrentPage(), 6);
    EXPECT_EQ(form->Memo1->lines(), other[6]);
    EXPECT_EQ(form->Document.PageTexts(), other);
    EXPECT_EQ(form->Document.PageImage(), rendered(other[6]));
    EXPECT_EQ(readBytes(textTxt()), encodeTextFile(other));

    // A file that fails to load changes nothing.
    const QString bad = path(QStringLiteral("bad.txt"));
    // The first page is well formed and the fault comes after it, in a header without a number. A
    // loader that stored pages as it read them would already have changed page 0.
    writeBytes(bad, "#0\r\nA\r\n#x\r\n");
    click(form->Button2, true, bad);
    EXPECT_EQ(errors().size(), 1);
    EXPECT_EQ(form->Document.PageTexts(), other);
    EXPECT_EQ(form->Memo1->lines(), other[6]);
    EXPECT_EQ(dialogs.unanswered, 0);
}

TEST_F(GlyphaneTest, SaveOverAnExistingFileAsksAndNoReturnsToTheDialog) {
    start();
    goTo(3);
    type(QStringLiteral("BA"));
    const QString all = path(QStringLiteral("all.txt"));
    writeBytes(all, "kept");
    // Requests made so far, including the one at start-up, so the check below counts those of the
    // button alone.
    const std::size_t asked = dialogs.fileRequests.size();

    // No shows the dialog again; its cancel writes nothing, but the text
    // box is stored all the same.
    dialogs.replaceAnswers = {false};
    // The first dialog picks the existing file, the No brings the dialog back and the second
    // answer cancels it: two requests for one click.
    dialogs.fileAnswers = {all, std::nullopt};
    // Pressed directly, because the answers for both dialogs are already in the script.
    form->Button1->click();
    EXPECT_EQ(dialogs.replaceQuestions, QStringList{all});
    EXPECT_EQ(dialogs.fileRequests.size(), asked + 2);
    EXPECT_EQ(dialogs.fileRequests.back().filter, QStringLiteral("Text|*.txt"));
    EXPECT_EQ(readBytes(all), QByteArray("kept"));
    EXPECT_EQ(form->Document.PageText(3), QStringList{QStringLiteral("BA")});

    dialogs.replaceAnswers = {true};
    click(form->Button1, {}, all);
    // One question for each round; the list runs on from the first.
    EXPECT_EQ(dialogs.replaceQuestions, QStringList({all, all}));
    EXPECT_EQ(readBytes(all), encodeTextFile(form->Document.PageTexts()));
    EXPECT_EQ(dialogs.unanswered, 0);
}

TEST_F(GlyphaneTest, AboutOpensModally) {
    start();
    form->Button9->click();
    ASSERT_EQ(dialogs.modals.size(), 1u);
    // Compared by address: it must be the fixture's own window, not another of the same kind.
    EXPECT_EQ(dialogs.modals[0], &about);
}

// No page change follows the typing, so the close has to store the box before it writes.
TEST_F(GlyphaneTest, ClosingWritesTheTextTypedSinceTheLastPageChange) {
    start();
    goTo(2);
    type(QStringLiteral("BA"));
    form->close();
    EXPECT_FALSE(form->isVisible());
    PageTexts expected;
    expected[2] = QStringList{QStringLiteral("BA")};
    EXPECT_EQ(readBytes(textTxt()), encodeTextFile(expected));
    EXPECT_EQ(readBytes(archivePath), original);
}

// A close that cannot save must neither hold the window open nor lose the typing, so the texts go
// to a new file beside text.txt.
TEST_F(GlyphaneTest, FailedCloseWritesTheTextsToACopyAndSaysWhere) {
    start();
    type(QStringLiteral("AB"));
    writeBytes(textTxt(), "old");
    grave::test::makeReadOnly(textTxt());

    form->close();
    EXPECT_FALSE(form->isVisible());
    const QStringList copies = QDir(appDir).entryList({QStringLiteral("text.unsaved-*.txt")});
    ASSERT_EQ(copies.size(), 1);
    PageTexts expected;
    expected[0] = QStringList{QStringLiteral("AB")};
    // The copy holds all pages, "AB" included, in the usual format, so it can be read like any
    // texts file.
    EXPECT_EQ(readBytes(appDir + u'/' + copies[0]), encodeTextFile(expected));
    ASSERT_EQ(plain().size(), 1);
    // The message has to name the copy; otherwise the user would not know where the texts went.
    EXPECT_TRUE(plain()[0].contains(copies[0])) << plain()[0].toStdString();
    EXPECT_TRUE(errors().isEmpty());
    // The locked file keeps its own bytes.
    EXPECT_EQ(readBytes(textTxt()), QByteArray("old"));
    EXPECT_EQ(dialogs.unanswered, 0);
}

}  // namespace
