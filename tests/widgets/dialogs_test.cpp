#include "dialogs.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <ostream>

#include "error.h"
#include "file_dialog.h"
#include "page_write_notice.h"
#include "scripted_dialogs.h"

namespace {

using grave::ui::FileDialogKind;
using grave::ui::MessageKind;

struct FullStopCase {
    const char* name;
    const char* message;
    const char* shown;
};
void PrintTo(const FullStopCase& c, std::ostream* os) {
    *os << c.name;
}

class ErrorBoxTextTest : public ::testing::TestWithParam<FullStopCase> {};

TEST_P(ErrorBoxTextTest, AddsAFullStopUnlessTheLastCharacterSortsAtOrBelowOne) {
    EXPECT_EQ(grave::ui::errorBoxText(QString::fromUtf8(GetParam().message)),
              QString::fromUtf8(GetParam().shown));
}

INSTANTIATE_TEST_SUITE_P(
    Messages, ErrorBoxTextTest,
    ::testing::Values(
        FullStopCase{"Letter", "Unsupported stream format", "Unsupported stream format."},
        FullStopCase{"FullStop", "Done.", "Done."}, FullStopCase{"Exclamation", "Stop!", "Stop!"},
        FullStopCase{"ClosingBracket", "(read-only)", "(read-only)"},
        FullStopCase{"Comma", "a,", "a,"}, FullStopCase{"Question", "Why?", "Why?."},
        FullStopCase{"Slash", "/tmp/", "/tmp/."}, FullStopCase{"Colon", "Reason:", "Reason:."},
        FullStopCase{"QuoteMark", "file \"x\"", "file \"x\""},
        FullStopCase{"NonAscii", "Fichier \xC3\xA9", "Fichier \xC3\xA9."},
        FullStopCase{"Empty", "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RunHandlerTest, FailureEndsTheHandlerAndShowsTheErrorBox) {
    grave::ui::ScriptedDialogs dialogs;
    grave::ui::setApplicationTitle(QStringLiteral("Gravemoor PSX ZERAD.PIX Editor"));
    bool after = false;
    grave::ui::runHandler(nullptr, [&] {
        throw grave::Error(QStringLiteral("Cannot open file \"x\". No such file or directory"));
        after = true;
    });
    EXPECT_FALSE(after);
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].kind, MessageKind::Error);
    EXPECT_EQ(dialogs.messages[0].caption, QStringLiteral("Gravemoor PSX ZERAD.PIX Editor"));
    EXPECT_EQ(dialogs.messages[0].text,
              QStringLiteral("Cannot open file \"x\". No such file or directory."));

    grave::ui::runHandler(nullptr, [] { throw std::runtime_error("plain failure"); });
    EXPECT_EQ(dialogs.texts(MessageKind::Error).last(), QStringLiteral("plain failure."));

    grave::ui::runHandler(nullptr, [&] { after = true; });
    EXPECT_TRUE(after);
    EXPECT_EQ(dialogs.messages.size(), 2u);
}

TEST(ShowNoticeTest, ShowsTheBoxTheNoticeCallsFor) {
    grave::ui::ScriptedDialogs dialogs;
    grave::ui::setApplicationTitle(QStringLiteral("Gravemoor PSX ZERAD.PIX Editor"));
    using Kind = grave::PageWriteNotice::Kind;
    grave::ui::showNotice(nullptr, {Kind::None, QStringLiteral("unseen"), true});
    EXPECT_TRUE(dialogs.messages.empty());
    grave::ui::showNotice(nullptr, {Kind::Message, QStringLiteral("Wrong image size!"), false});
    grave::ui::showNotice(nullptr, {Kind::Error, QStringLiteral("Nothing was written"), false});
    ASSERT_EQ(dialogs.messages.size(), 2u);
    EXPECT_EQ(dialogs.messages[0].kind, MessageKind::Plain);
    EXPECT_EQ(dialogs.messages[0].text, QStringLiteral("Wrong image size!"));
    EXPECT_EQ(dialogs.messages[1].kind, MessageKind::Error);
    EXPECT_EQ(dialogs.messages[1].caption, QStringLiteral("Gravemoor PSX ZERAD.PIX Editor"));
    EXPECT_EQ(dialogs.messages[1].text, QStringLiteral("Nothing was written."));
}

TEST(FileDialogTest, KeepsTheNameLastChosenAndACancelKeepsIt) {
    grave::ui::ScriptedDialogs dialogs;
    TFileDialog dialog(FileDialogKind::Save, QStringLiteral("BitMap|*.bmp"), QStringLiteral("bmp"));
    dialogs.fileAnswers = {QStringLiteral("/tmp/a.bmp"), std::nullopt};
    EXPECT_TRUE(dialog.Execute(nullptr));
    EXPECT_EQ(dialog.FileName, QStringLiteral("/tmp/a.bmp"));
    EXPECT_FALSE(dialog.Execute(nullptr));
    EXPECT_EQ(dialog.FileName, QStringLiteral("/tmp/a.bmp"));
    ASSERT_EQ(dialogs.fileRequests.size(), 2u);
    EXPECT_EQ(dialogs.fileRequests[0].fileName, QString());
    EXPECT_EQ(dialogs.fileRequests[1].fileName, QStringLiteral("/tmp/a.bmp"));
    EXPECT_EQ(dialogs.fileRequests[1].defaultExt, QStringLiteral("bmp"));
}

TEST(ScriptedDialogsTest, UnexpectedQuestionsAreCountedAndAnsweredNo) {
    grave::ui::ScriptedDialogs dialogs;
    EXPECT_FALSE(grave::ui::confirm(nullptr, QStringLiteral("Really?")));
    TFileDialog dialog(FileDialogKind::Open);
    EXPECT_FALSE(dialog.Execute(nullptr));
    EXPECT_EQ(dialogs.unanswered, 2);
    EXPECT_EQ(dialogs.messages[0].caption, QStringLiteral("Confirm"));
}

// A save dialog asks before it replaces a file, as Qt's does: No shows the
// dialog again, which takes the next answer.
TEST(ScriptedDialogsTest, SaveOverAnExistingFileAsksAndNoShowsTheDialogAgain) {
    QTemporaryDir dir;
    const QString existing = dir.filePath(QStringLiteral("old.bmp"));
    const QString fresh = dir.filePath(QStringLiteral("new.bmp"));
    QFile file(existing);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();

    grave::ui::ScriptedDialogs dialogs;
    TFileDialog save(FileDialogKind::Save, QStringLiteral("Bitmap|*.bmp"), QStringLiteral("bmp"));
    dialogs.fileAnswers = {fresh};
    EXPECT_TRUE(save.Execute(nullptr));
    EXPECT_EQ(save.FileName, fresh);
    EXPECT_TRUE(dialogs.replaceQuestions.isEmpty());

    dialogs.fileAnswers = {existing, existing, fresh};
    dialogs.replaceAnswers = {false, false};
    EXPECT_TRUE(save.Execute(nullptr));
    EXPECT_EQ(save.FileName, fresh);
    EXPECT_EQ(dialogs.replaceQuestions, QStringList({existing, existing}));
    EXPECT_EQ(dialogs.fileRequests.size(), 4u);

    dialogs.fileAnswers = {existing, std::nullopt};
    dialogs.replaceAnswers = {false};
    EXPECT_FALSE(save.Execute(nullptr));
    EXPECT_EQ(save.FileName, fresh);

    dialogs.fileAnswers = {existing};
    dialogs.replaceAnswers = {true};
    EXPECT_TRUE(save.Execute(nullptr));
    EXPECT_EQ(save.FileName, existing);
    EXPECT_EQ(dialogs.replaceQuestions.size(), 4);
    EXPECT_EQ(dialogs.unanswered, 0);

    // An open dialog never asks; an unanswered question counts and is a No.
    TFileDialog open(FileDialogKind::Open, QStringLiteral("Bitmap|*.bmp"));
    dialogs.fileAnswers = {existing};
    EXPECT_TRUE(open.Execute(nullptr));
    EXPECT_EQ(dialogs.replaceQuestions.size(), 4);
    dialogs.fileAnswers = {existing};
    EXPECT_FALSE(save.Execute(nullptr));
    EXPECT_EQ(dialogs.replaceQuestions.size(), 5);
    EXPECT_EQ(dialogs.unanswered, 2);  // the question, then the dialog shown again
    EXPECT_TRUE(dialogs.messages.empty());
}

TEST(ScriptedDialogsTest, RestoresTheSeamBeforeIt) {
    grave::ui::DialogSeam* const before = &grave::ui::dialogSeam();
    {
        grave::ui::ScriptedDialogs outer;
        {
            grave::ui::ScriptedDialogs inner;
            EXPECT_EQ(&grave::ui::dialogSeam(), &inner);
        }
        EXPECT_EQ(&grave::ui::dialogSeam(), &outer);
    }
    EXPECT_EQ(&grave::ui::dialogSeam(), before);
}

TEST(NameFiltersTest, PairsBecomeQtFilters) {
    EXPECT_EQ(grave::ui::nameFiltersOf(QStringLiteral("Bitmap|*.bmp")),
              QStringList{QStringLiteral("Bitmap (*.bmp)")});
    EXPECT_EQ(grave::ui::nameFiltersOf(QStringLiteral("GM ZERAD|ZERAD.PIX|Other name|*.PIX")),
              QStringList(
                  {QStringLiteral("GM ZERAD (ZERAD.PIX)"), QStringLiteral("Other name (*.PIX)")}));
    EXPECT_EQ(grave::ui::nameFiltersOf(QStringLiteral("Pictures|*.bmp;*.png")),
              QStringList{QStringLiteral("Pictures (*.bmp *.png)")});
}

// The real boxes: looked at while open, then answered as a user would. A
// check that fails before it answers, or a box of another kind, would leave
// the box waiting for a user; it is closed then, so that the test ends.
template <typename Widget, typename Check>
void whenShown(Check check) {
    QTimer::singleShot(0, [check] {
        QWidget* const shown = QApplication::activeModalWidget();
        auto* widget = qobject_cast<Widget*>(shown);
        EXPECT_NE(widget, nullptr) << "no box of the expected kind is open";
        if (widget) check(*widget);
        if (shown && QApplication::activeModalWidget() == shown) {
            ADD_FAILURE() << "the box was left open";
            if (auto* dialog = qobject_cast<QDialog*>(shown))
                dialog->reject();
            else
                shown->close();
        }
    });
}

TEST(QtDialogsTest, ABoxLeftOpenByAFailedCheckIsClosedAndReported) {
    ::testing::TestPartResultArray failures;
    {
        ::testing::ScopedFakeTestPartResultReporter intercept(
            ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
        whenShown<QMessageBox>([](QMessageBox&) { ADD_FAILURE() << "failed before answering"; });
        grave::ui::showError(nullptr, QStringLiteral("Nobody answers this"));
    }
    ASSERT_EQ(failures.size(), 2);
    EXPECT_TRUE(
        QByteArray(failures.GetTestPartResult(0).message()).endsWith("\nfailed before answering"));
    EXPECT_TRUE(
        QByteArray(failures.GetTestPartResult(1).message()).endsWith("\nthe box was left open"));
}

TEST(QtDialogsTest, ConfirmationIsYesNoWithYesTheDefault) {
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
    QString caption, text;
    whenShown<QMessageBox>([&](QMessageBox& box) {
        caption = box.windowTitle();
        text = box.text();
        if (box.defaultButton()) defaultButton = box.standardButton(box.defaultButton());
        EXPECT_EQ(box.standardButtons(), QMessageBox::Yes | QMessageBox::No);
        box.button(QMessageBox::No)->click();
    });
    EXPECT_FALSE(grave::ui::confirm(nullptr, QStringLiteral("Rewrite subs file?")));
    EXPECT_EQ(caption, QStringLiteral("Confirm"));
    EXPECT_EQ(text, QStringLiteral("Rewrite subs file?"));
    EXPECT_EQ(defaultButton, QMessageBox::Yes);

    whenShown<QMessageBox>([](QMessageBox& box) { box.defaultButton()->click(); });
    EXPECT_TRUE(grave::ui::confirm(nullptr, QStringLiteral("Again?")));
}

TEST(QtDialogsTest, ErrorBoxHasTitleIconAndOk) {
    grave::ui::setApplicationTitle(QStringLiteral("Gravemoor MDEC Subtitle Converter"));
    QString caption, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    whenShown<QMessageBox>([&](QMessageBox& box) {
        caption = box.windowTitle();
        text = box.text();
        icon = box.icon();
        EXPECT_EQ(box.standardButtons(), QMessageBox::Ok);
        box.button(QMessageBox::Ok)->click();
    });
    grave::ui::showError(nullptr, QStringLiteral("Unsupported stream format"));
    EXPECT_EQ(caption, QStringLiteral("Gravemoor MDEC Subtitle Converter"));
    EXPECT_EQ(text, QStringLiteral("Unsupported stream format."));
    EXPECT_EQ(icon, QMessageBox::Critical);
}

TEST(QtDialogsTest, SaveDialogTakesFilterExtensionNameAndFolder) {
    QTemporaryDir dir;
    QStringList filters;
    QString suffix, folder, typed;
    bool confirmsOverwrite = false;
    QFileDialog::AcceptMode mode = QFileDialog::AcceptOpen;
    whenShown<QFileDialog>([&](QFileDialog& dialog) {
        filters = dialog.nameFilters();
        suffix = dialog.defaultSuffix();
        confirmsOverwrite = !dialog.testOption(QFileDialog::DontConfirmOverwrite);
        mode = dialog.acceptMode();
        folder = dialog.directory().absolutePath();
        if (!dialog.selectedFiles().isEmpty()) typed = dialog.selectedFiles().first();
        dialog.reject();
    });
    TFileDialog dialog(FileDialogKind::Save, QStringLiteral("Bitmap|*.bmp"), QStringLiteral("bmp"));
    dialog.FileName = QStringLiteral("SUB01");
    dialog.InitialDir = dir.path();
    EXPECT_FALSE(dialog.Execute(nullptr));
    EXPECT_EQ(filters, QStringList{QStringLiteral("Bitmap (*.bmp)")});
    EXPECT_EQ(suffix, QStringLiteral("bmp"));
    EXPECT_TRUE(confirmsOverwrite);
    EXPECT_EQ(mode, QFileDialog::AcceptSave);
    EXPECT_EQ(folder, QDir(dir.path()).absolutePath());
    EXPECT_EQ(typed, QDir(dir.path()).absoluteFilePath(QStringLiteral("SUB01.bmp")));
    EXPECT_EQ(dialog.FileName, QStringLiteral("SUB01"));
}

// Qt's own dialog asks inside itself: No keeps it open, Yes returns the file.
TEST(QtDialogsTest, SaveDialogAsksBeforeReplacingAFile) {
    QTemporaryDir dir;
    const QString existing = QDir(dir.path()).absoluteFilePath(QStringLiteral("SUB01.bmp"));
    QFile file(existing);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();

    QStringList questions;
    bool openAfterNo = false;
    const auto answer = [&questions](QMessageBox::StandardButton button) {
        QTimer::singleShot(0, [&questions, button] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            questions << box->text();
            EXPECT_EQ(box->standardButton(box->defaultButton()), QMessageBox::No);
            box->button(button)->click();
        });
    };
    whenShown<QFileDialog>([&](QFileDialog& dialog) {
        // The Save button's slot, which QFileDialog keeps protected.
        QDialog& asDialog = dialog;
        answer(QMessageBox::No);
        asDialog.accept();
        openAfterNo = dialog.isVisible();
        answer(QMessageBox::Yes);
        asDialog.accept();
    });
    TFileDialog dialog(FileDialogKind::Save, QStringLiteral("Bitmap|*.bmp"), QStringLiteral("bmp"));
    dialog.FileName = QStringLiteral("SUB01");
    dialog.InitialDir = dir.path();
    EXPECT_TRUE(dialog.Execute(nullptr));
    EXPECT_TRUE(openAfterNo);
    ASSERT_EQ(questions.size(), 2);
    EXPECT_TRUE(questions[0].startsWith(QStringLiteral("SUB01.bmp already exists.")))
        << questions[0].toStdString();
    EXPECT_EQ(dialog.FileName, existing);
}

TEST(QtDialogsTest, ConfirmationThatLosesWorkHasNoAsTheDefault) {
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
    QString caption;
    whenShown<QMessageBox>([&](QMessageBox& box) {
        caption = box.windowTitle();
        if (box.defaultButton()) defaultButton = box.standardButton(box.defaultButton());
        EXPECT_EQ(box.standardButtons(), QMessageBox::Yes | QMessageBox::No);
        box.defaultButton()->click();
    });
    EXPECT_FALSE(grave::ui::confirmDefaultNo(nullptr, QStringLiteral("Close anyway?")));
    EXPECT_EQ(caption, QStringLiteral("Confirm"));
    EXPECT_EQ(defaultButton, QMessageBox::No);

    whenShown<QMessageBox>([](QMessageBox& box) { box.button(QMessageBox::Yes)->click(); });
    EXPECT_TRUE(grave::ui::confirmDefaultNo(nullptr, QStringLiteral("Close anyway?")));
}

// A disc copied onto Linux often has lower-case names: the archive dialog's
// patterns must find them. The dialog is Qt's own, never the desktop's, and
// its model is told to match without regard to case; what it lists is read
// from the dialog's own file model.
TEST(QtDialogsTest, FilePatternsMatchNamesWhateverTheirCase) {
    QTemporaryDir dir;
    for (const char* name :
         {"ZERAD.PIX", "zerad.pix", "Zerad.Pix", "other.pix", "x.PIX", "a.txt"}) {
        QFile file(dir.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    // The model reads the folder in the background: wait for `expected` rows.
    const auto listed = [&](int filterIndex, int expected) {
        QFileDialog dialog;
        grave::ui::FileDialogRequest request;
        request.filter = QStringLiteral("GM ZERAD|ZERAD.PIX|Other name|*.PIX");
        grave::ui::configureFileDialog(dialog, request);
        EXPECT_TRUE(dialog.testOption(QFileDialog::DontUseNativeDialog));
        dialog.setDirectory(dir.path());
        dialog.selectNameFilter(dialog.nameFilters().at(filterIndex));
        auto* model = dialog.findChild<QFileSystemModel*>();
        EXPECT_NE(model, nullptr);
        QStringList names;
        if (!model) return names;
        const QModelIndex root = model->index(dir.path());
        QDeadlineTimer deadline(10000);
        while (!deadline.hasExpired() && model->rowCount(root) < expected)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        for (int i = 0; i < model->rowCount(root); ++i)
            names << model->index(i, 0, root).data().toString();
        names.sort();
        return names;
    };
    EXPECT_EQ(listed(0, 3), QStringList({QStringLiteral("ZERAD.PIX"), QStringLiteral("Zerad.Pix"),
                                         QStringLiteral("zerad.pix")}));
    EXPECT_EQ(listed(1, 5), QStringList({QStringLiteral("ZERAD.PIX"), QStringLiteral("Zerad.Pix"),
                                         QStringLiteral("other.pix"), QStringLiteral("x.PIX"),
                                         QStringLiteral("zerad.pix")}));
}

}  // namespace

namespace {

grave::ui::IntegerRequest pageRequest(int value) {
    grave::ui::IntegerRequest request;
    request.caption = QStringLiteral("Go to page");
    request.label = QStringLiteral("Page (1 to 92):");
    request.value = value;
    request.minimum = 1;
    request.maximum = 92;
    return request;
}

TEST(QtDialogsTest, NumberBoxStartsAtTheValueAndKeepsToTheRange) {
    QString caption, label;
    int shownValue = 0, minimum = 0, maximum = 0;
    whenShown<QInputDialog>([&](QInputDialog& box) {
        caption = box.windowTitle();
        label = box.labelText();
        shownValue = box.intValue();
        minimum = box.intMinimum();
        maximum = box.intMaximum();
        box.setIntValue(500);  // the spin box keeps to the range
        box.accept();
    });
    EXPECT_EQ(grave::ui::dialogSeam().askInteger(nullptr, pageRequest(7)), 92);
    EXPECT_EQ(caption, QStringLiteral("Go to page"));
    EXPECT_EQ(label, QStringLiteral("Page (1 to 92):"));
    EXPECT_EQ(shownValue, 7);
    EXPECT_EQ(minimum, 1);
    EXPECT_EQ(maximum, 92);

    whenShown<QInputDialog>([](QInputDialog& box) { box.reject(); });
    EXPECT_EQ(grave::ui::dialogSeam().askInteger(nullptr, pageRequest(7)), std::nullopt);
}

TEST(ScriptedDialogsTest, NumberAnswersComeInOrderWithinTheRange) {
    grave::ui::ScriptedDialogs dialogs;
    dialogs.integerAnswers = {12, 0, std::nullopt};
    EXPECT_EQ(grave::ui::dialogSeam().askInteger(nullptr, pageRequest(3)), 12);
    EXPECT_EQ(grave::ui::dialogSeam().askInteger(nullptr, pageRequest(3)), 1);
    EXPECT_EQ(grave::ui::dialogSeam().askInteger(nullptr, pageRequest(3)), std::nullopt);
    EXPECT_EQ(dialogs.unanswered, 0);
    EXPECT_EQ(grave::ui::dialogSeam().askInteger(nullptr, pageRequest(3)), std::nullopt);
    EXPECT_EQ(dialogs.unanswered, 1);
    ASSERT_EQ(dialogs.integerRequests.size(), 4u);
    EXPECT_EQ(dialogs.integerRequests[0].caption, QStringLiteral("Go to page"));
}

}  // namespace
