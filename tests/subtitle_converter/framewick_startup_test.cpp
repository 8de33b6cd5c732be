#include <gtest/gtest.h>

#include <QPushButton>
#include <QTemporaryDir>

#include "MainUnit.h"
#include "dialogs.h"
#include "framewick_program.h"
#include "scripted_dialogs.h"
#include "subtitle_strip.h"
#include "test_support.h"

namespace {

using grave::test::writeBytes;
using grave::ui::MessageKind;

TEST(FramewickStartupTest, StripArgumentOpensAsOpenWould) {
    QTemporaryDir dir;
    grave::ui::setApplicationTitle(QString::fromLatin1(FramewickTitle));
    grave::ui::ScriptedDialogs dialogs;
    const QString strip = dir.filePath(QStringLiteral("SUB01.RGB"));
    const QByteArray bytes = grave::test::stripBytes(960 * 40);
    writeBytes(strip, bytes);

    TMainForm form(strip);
    EXPECT_TRUE(dialogs.fileRequests.empty());
    EXPECT_TRUE(dialogs.messages.empty());
    EXPECT_EQ(form.SubsFileName, strip);
    EXPECT_EQ(form.SubsSize.Height, 40);
    TBitmap32 expected;
    grave::decodeSubs(bytes, expected);
    EXPECT_EQ(form.SubsPaintBox->Buffer(), expected);
    EXPECT_TRUE(form.Button2->isEnabled());
    EXPECT_TRUE(form.Button3->isEnabled());
}

TEST(FramewickStartupTest, UnreadableStripArgumentGetsOpensErrorAndTheSplash) {
    QTemporaryDir dir;
    grave::ui::setApplicationTitle(QString::fromLatin1(FramewickTitle));
    grave::ui::ScriptedDialogs dialogs;
    const QString missing = dir.filePath(QStringLiteral("MISSING.RGB"));

    TMainForm form(missing);
    const QStringList errors = dialogs.texts(MessageKind::Error);
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].startsWith(QStringLiteral("Cannot open file \"%1\". ").arg(missing)))
        << errors[0].toStdString();
    EXPECT_TRUE(form.SubsFileName.isEmpty());
    EXPECT_FALSE(form.Button2->isEnabled());
    EXPECT_FALSE(form.Button3->isEnabled());
    EXPECT_EQ(form.SubsPaintBox->Buffer(), form.Bitmap32List1.Bitmap(0));
}

// A file that looks like a CD image but holds no readable volume.
TEST(FramewickStartupTest, BrokenDiscImageIsRefusedAndNeverBecomesTheStrip) {
    QTemporaryDir dir;
    grave::ui::setApplicationTitle(QString::fromLatin1(FramewickTitle));
    grave::ui::ScriptedDialogs dialogs;
    const QString image = dir.filePath(QStringLiteral("GRAVEMOOR.bin"));
    const QByteArray bytes = grave::test::discImageBytes(grave::test::DiscKind::Raw, 2352 * 40);
    writeBytes(image, bytes);

    TMainForm form(image);
    const QStringList errors = dialogs.texts(MessageKind::Error);
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].contains(image)) << errors[0].toStdString();
    // Import has no strip to write to.
    EXPECT_TRUE(form.SubsFileName.isEmpty());
    EXPECT_FALSE(form.Button3->isEnabled());
    EXPECT_TRUE(grave::test::readBytes(image) == bytes);
}

TEST(FramewickStartupTest, CommandLineTakesOneStripHelpAndVersion) {
    const auto parse = [](QStringList arguments) {
        return grave::ui::parseCommandLine(framewickProgram(),
                                           QStringList{QStringLiteral("Framewick")} + arguments);
    };
    EXPECT_EQ(parse({"MOVIE01.RGB"}).file, QStringLiteral("MOVIE01.RGB"));
    EXPECT_FALSE(parse({"MOVIE01.RGB"}).exit);
    EXPECT_TRUE(parse({"--help"}).out.startsWith(QStringLiteral("Usage: Framewick [STRIP]\n")));
    EXPECT_EQ(parse({"--version"}).out, QStringLiteral("Framewick " GRAVE_VERSION_STRING "\n"));
    const grave::ProgramCommandLine wrong = parse({"-x"});
    EXPECT_TRUE(wrong.exit);
    EXPECT_EQ(wrong.exitCode, 2);
    EXPECT_EQ(wrong.err,
              QStringLiteral("Framewick: unknown option '-x'\nTry 'Framewick --help'.\n"));
}

}  // namespace
