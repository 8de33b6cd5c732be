// Page writes in the window: the question about a page another program
// changed, undo and redo of page writes by key and by SrcFileBox's menu, and
// the question before a TIM of another form goes in.
#include <QAction>

#include "glyphane_fixture.h"
#include "page_document.h"

namespace glyphane_test {
namespace {

void sendKey(QWidget* target, int key, Qt::KeyboardModifiers modifiers) {
    QKeyEvent press(QEvent::KeyPress, key, modifiers);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers);
    QApplication::sendEvent(target, &press);
    QApplication::sendEvent(target, &release);
}

class GlyphanePageWriteTest : public GlyphaneTest {
  protected:
    // Another program writes `picture` into `page` of the archive file.
    void writeElsewhere(const TBitmap32& picture, int page) {
        PageDocument other;
        other.OpenArchive(archivePath);
        ASSERT_TRUE(other.ImportImage(picture, page).written());
    }
    void startActive() {
        start();
        form->activateWindow();
        QApplication::processEvents();
    }
    QStringList confirmations() const { return dialogs.texts(MessageKind::Confirmation); }
};

TEST_F(GlyphanePageWriteTest, APageChangedByAnotherProgramIsAskedAbout) {
    start();
    goTo(4);
    type(QStringLiteral("AB"));
    writeElsewhere(decoded(original, 30), 4);
    const QByteArray afterOther = readBytes(archivePath);
    const QString question =
        QStringLiteral("Page 5 of ZERAD.PIX was changed by another program. Overwrite it?");

    // No: nothing is written and the right side shows the page as the file holds it.
    dialogs.confirmAnswers = {true, false};
    form->Button3->click();
    EXPECT_EQ(confirmations(), QStringList({kOverwrite, question}));
    EXPECT_EQ(readBytes(archivePath), afterOther);
    EXPECT_EQ(form->Document.SourceImage(), decoded(afterOther, 4));
    EXPECT_EQ(form->SrcFileBox->Buffer(), enlarged(decoded(afterOther, 4)));
    EXPECT_FALSE(form->UndoWriteAction->isEnabled());

    // Yes: the rendered page goes over the other program's.
    writeElsewhere(decoded(original, 31), 4);
    const QByteArray afterAgain = readBytes(archivePath);
    dialogs.confirmAnswers = {true, true};
    form->Button3->click();
    EXPECT_EQ(confirmations().mid(2), QStringList({kOverwrite, question}));
    EXPECT_EQ(readBytes(archivePath), withPage(afterAgain, form->Document.PageImage(), 4));
    EXPECT_EQ(form->Document.SourceImage(), decoded(readBytes(archivePath), 4));
    EXPECT_EQ(dialogs.unanswered, 0);
    EXPECT_TRUE(errors().isEmpty());
}

TEST_F(GlyphanePageWriteTest, CtrlZRightAfterWritingUndoesItAndCtrlShiftZRedoesIt) {
    startActive();
    type(QStringLiteral("AB"));
    form->Button3->setFocus();
    click(form->Button3, true);
    const QByteArray written = readBytes(archivePath);
    ASSERT_NE(written, original);
    ASSERT_EQ(QApplication::focusWidget(), form->Button3);

    sendKey(form->Button3, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(readBytes(archivePath), original);
    EXPECT_EQ(form->Document.SourceImage(), decoded(original, 0));
    EXPECT_EQ(form->SrcFileBox->Buffer(), enlarged(decoded(original, 0)));

    sendKey(form->Button3, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(readBytes(archivePath), written);
    EXPECT_EQ(form->Document.SourceImage(), decoded(written, 0));
    // The text box and the left side are not page writes.
    EXPECT_EQ(form->Memo1->lines(), QStringList{QStringLiteral("AB")});
    EXPECT_TRUE(errors().isEmpty());
}

TEST_F(GlyphanePageWriteTest, CtrlZInTheTextBoxUndoesTypingAndLeavesTheArchiveAlone) {
    startActive();
    type(QStringLiteral("AB"));
    click(form->Button3, true);
    const QByteArray written = readBytes(archivePath);
    form->Memo1->setFocus();
    form->Memo1->moveCursor(QTextCursor::End);
    type(QStringLiteral("\nBA"));
    ASSERT_EQ(form->Memo1->lines(), QStringList({QStringLiteral("AB"), QStringLiteral("BA")}));

    sendKey(form->Memo1, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_NE(form->Memo1->lines(), QStringList({QStringLiteral("AB"), QStringLiteral("BA")}));
    EXPECT_EQ(readBytes(archivePath), written);
    EXPECT_EQ(form->Document.UndoStack().index(), 1);
}

TEST_F(GlyphanePageWriteTest, SrcFileBoxMenuUndoesAndRedoesWritesOfAnyPage) {
    start();
    EXPECT_EQ(form->SrcFileBox->contextMenuPolicy(), Qt::ActionsContextMenu);
    EXPECT_EQ(form->SrcFileBox->actions(),
              QList<QAction*>({form->UndoWriteAction, form->RedoWriteAction}));
    EXPECT_FALSE(form->UndoWriteAction->isEnabled());
    EXPECT_FALSE(form->RedoWriteAction->isEnabled());

    goTo(7);
    type(QStringLiteral("AB"));
    click(form->Button3, true);
    const QByteArray written = readBytes(archivePath);
    EXPECT_EQ(form->UndoWriteAction->text(), QStringLiteral("Undo write to page 8"));
    EXPECT_TRUE(form->UndoWriteAction->isEnabled());
    EXPECT_FALSE(form->RedoWriteAction->isEnabled());

    // From another page: the write is undone, the page on show stays.
    goTo(2);
    form->UndoWriteAction->trigger();
    EXPECT_EQ(readBytes(archivePath), original);
    EXPECT_EQ(form->Document.CurrentPage(), 2);
    EXPECT_EQ(form->Document.SourceImage(), decoded(original, 2));
    EXPECT_FALSE(form->UndoWriteAction->isEnabled());
    EXPECT_TRUE(form->RedoWriteAction->isEnabled());
    EXPECT_EQ(form->RedoWriteAction->text(), QStringLiteral("Redo write to page 8"));

    form->RedoWriteAction->trigger();
    EXPECT_EQ(readBytes(archivePath), written);
    EXPECT_EQ(form->UndoWriteAction->text(), QStringLiteral("Undo write to page 8"));
    EXPECT_FALSE(form->RedoWriteAction->isEnabled());
    // Each step kept what it replaced: the write, the undo and the redo.
    EXPECT_EQ(QDir(form->Document.BackupFolder()).entryList(QDir::Files).size(), 3);
    EXPECT_TRUE(errors().isEmpty());
}

TEST_F(GlyphanePageWriteTest, ImportTimOfACutShortTimAsksAndNoWritesNothing) {
    start();
    goTo(6);
    const QByteArray tim = encodeTim(PageArchive::FromBytes(original), 70).left(1000);
    const QString timPath = path(QStringLiteral("short.tim"));
    writeBytes(timPath, tim);
    const QString question =
        QStringLiteral(
            "\"%1\" is not a 4-bit TIM with one 16-colour table and a 256 x 192 "
            "picture (it holds 1000 bytes, not 24640); import it anyway?")
            .arg(timPath);

    dialogs.confirmAnswers = {true, false};
    click(form->Button4, {}, timPath);
    EXPECT_EQ(confirmations(), QStringList({kOverwrite, question}));
    EXPECT_EQ(readBytes(archivePath), original);
    EXPECT_FALSE(QFileInfo::exists(form->Document.BackupFolder()));
    EXPECT_FALSE(form->UndoWriteAction->isEnabled());

    dialogs.confirmAnswers = {true, true};
    click(form->Button4, {}, timPath);
    PageArchive expected = PageArchive::FromBytes(original);
    importTim(expected, 6, tim, timPath);
    EXPECT_EQ(readBytes(archivePath), expected.Bytes());
    EXPECT_EQ(form->Document.SourceImage(), decoded(expected.Bytes(), 6));
    EXPECT_EQ(dialogs.unanswered, 0);
}

}  // namespace
}  // namespace glyphane_test
