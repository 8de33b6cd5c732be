// Glyphane on a CD image: the archive in it is opened, and every page write
// and its undo goes into the image in place.
#include <QDir>
#include <QTest>

#include "disc_fixture.h"
#include "disc_image.h"
#include "glyphane_fixture.h"
#include "stored_file.h"

namespace glyphane_test {
namespace {

class GlyphaneImageTest : public GlyphaneTest {
  protected:
    void SetUp() override {
        auto files = grave::test::testDiscFiles();
        files[QStringLiteral("ZERAD.PIX")] = original;
        QString why;
        ASSERT_TRUE(grave::test::makeTestDiscOf(dir.filePath(QStringLiteral("disc")), files, &why))
            << why.toStdString();
    }
    QString cue() const { return dir.filePath(QStringLiteral("disc/mode2.cue")); }
    QByteArray inImage() const {
        return grave::locateStoredFile(cue(), grave::StoredFileKind::PageArchive).Read();
    }
};

TEST_F(GlyphaneImageTest, WritesAndUndoesPagesInTheImage) {
    start(cue());
    ASSERT_FALSE(form->Terminated);
    form->activateWindow();
    QApplication::processEvents();
    EXPECT_EQ(form->Document.PixFileName(), cue() + QStringLiteral(":ZERAD.PIX"));
    EXPECT_TRUE(form->windowTitle().startsWith(QStringLiteral("mode2.cue: ZERAD.PIX")))
        << form->windowTitle().toStdString();
    EXPECT_EQ(form->SrcFileBox->Buffer(), enlarged(decoded(original, 0)));

    type(QStringLiteral("AB"));
    form->Button3->setFocus();
    click(form->Button3, true);
    const QByteArray written = inImage();
    ASSERT_NE(written, original);
    EXPECT_EQ(written, form->Document.PixStream().Bytes());
    const QString track = grave::DiscImage(cue()).trackPath();
    EXPECT_EQ(grave::test::firstBadSector(readBytes(track)), -1);
    EXPECT_EQ(QDir(cue() + QStringLiteral(".backup")).entryList({"page-00-*.tim"}).size(), 1);

    sendKey(form->Button3, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(inImage(), original);
    sendKey(form->Button3, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(inImage(), written);
    EXPECT_EQ(grave::test::firstBadSector(readBytes(track)), -1);
    EXPECT_TRUE(errors().isEmpty()) << errors().join(' ').toStdString();
}

TEST_F(GlyphaneImageTest, TheArchiveDialogListsImages) {
    dialogs.fileAnswers = {cue()};
    start(std::nullopt);
    ASSERT_FALSE(form->Terminated);
    ASSERT_EQ(dialogs.fileRequests.size(), 1u);
    EXPECT_TRUE(dialogs.fileRequests[0].filter.contains(QStringLiteral("*.cue;*.bin;*.iso")));
    EXPECT_EQ(form->Document.PixFileName(), cue() + QStringLiteral(":ZERAD.PIX"));
}

}  // namespace
}  // namespace glyphane_test
