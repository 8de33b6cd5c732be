#include "editor_session.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QTemporaryDir>

#include "file_io.h"
#include "page_archive_fixture.h"
#include "page_text_store.h"
#include "test_support.h"
#include "text_lines.h"

namespace {

using namespace grave;
using grave::test::readBytes;
using grave::test::writeBytes;
using Font = FontOutcome::Result;
using Claim = TextFileOutcome::Result;
using Texts = TextsOutcome::Result;
using Closing = CloseOutcome::Result;

// A program folder with a font of two glyphs and an archive beside it.
class EditorSessionTest : public ::testing::Test {
  protected:
    EditorSessionTest() {
        appDir = dir.filePath(QStringLiteral("app"));
        QDir().mkpath(appDir + QStringLiteral("/font"));
        grave::test::paletteGlyph(5, 0).SaveToFile(appDir + QStringLiteral("/font/a.bmp"));
        grave::test::paletteGlyph(3, 1).SaveToFile(appDir + QStringLiteral("/font/b.bmp"));
        writeFontTable("A = a.bmp\r\nB = b.bmp\r\n");
        archivePath = dir.filePath(QStringLiteral("ZERAD.PIX"));
        writeBytes(archivePath, grave::test::makeArchiveBytes());
    }
    ~EditorSessionTest() override {
        // Let QTemporaryDir remove what a test made read-only.
        QFile::setPermissions(
            appDir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

    void writeFontTable(const QByteArray& table) const {
        writeBytes(appDir + QStringLiteral("/font/font.txt"), table);
    }
    QString textTxt() const { return appDir + QStringLiteral("/text.txt"); }
    // A session through start-up: font, claim, archive, texts.
    std::unique_ptr<EditorSession> started(PageDocument& document, bool loadTexts = true) {
        auto session = std::make_unique<EditorSession>(document, appDir);
        EXPECT_EQ(session->LoadFont().result, Font::Loaded);
        EXPECT_EQ(session->ClaimTextFile().result, Claim::Kept);
        EXPECT_EQ(session->OpenArchive(archivePath).result, ArchiveOutcome::Result::Opened);
        if (loadTexts) {
            EXPECT_NE(session->LoadTexts().result, Texts::Unreadable);
        }
        return session;
    }

    QTemporaryDir dir;
    QString appDir, archivePath;
    PageDocument document;
};

TEST_F(EditorSessionTest, MissingFontTableNamesTheFolderItWasLookedFor) {
    QFile::remove(appDir + QStringLiteral("/font/font.txt"));
    EditorSession session(document, appDir);
    const FontOutcome font = session.LoadFont();
    EXPECT_EQ(font.result, Font::TableMissing);
    EXPECT_TRUE(font.message.startsWith(QStringLiteral("font.txt is missing!")));
    EXPECT_TRUE(font.message.contains(QDir::toNativeSeparators(appDir + QStringLiteral("/font"))))
        << font.message.toStdString();
}

TEST_F(EditorSessionTest, MissingAndUnreadableGlyphFilesAreListedTogetherAndLeftEmpty) {
    writeBytes(appDir + QStringLiteral("/font/broken.bmp"), "not a picture");
    writeFontTable("A = a.bmp\r\nC = gone.bmp\r\nD = broken.bmp\r\nB = b.bmp\r\n");
    EditorSession session(document, appDir);
    const FontOutcome font = session.LoadFont();
    ASSERT_EQ(font.result, Font::Loaded);
    ASSERT_EQ(font.problems.size(), 2);
    EXPECT_EQ(font.problems[0], QStringLiteral("File gone.bmp not found!"));
    EXPECT_TRUE(font.problems[1].startsWith(QStringLiteral("File broken.bmp cannot be read: ")))
        << font.problems[1].toStdString();
    EXPECT_EQ(font.message, font.problems.join(u'\n'));
    const std::vector<TBitmap32>& glyphs = document.Font().Glyphs();
    ASSERT_EQ(glyphs.size(), 4u);
    EXPECT_EQ(glyphs[0].Width(), 5);
    EXPECT_TRUE(glyphs[1].Empty());
    EXPECT_TRUE(glyphs[2].Empty());
    EXPECT_EQ(glyphs[3].Width(), 3);
}

TEST_F(EditorSessionTest, EveryGlyphLoadedGivesNoMessage) {
    EditorSession session(document, appDir);
    const FontOutcome font = session.LoadFont();
    EXPECT_EQ(font.result, Font::Loaded);
    EXPECT_TRUE(font.message.isEmpty());
    EXPECT_EQ(document.Font().Glyphs().size(), 2u);
}

struct ArchiveCase {
    const char* name;
    QByteArray bytes;  // empty: no file at all
    bool opens;
};

void PrintTo(const ArchiveCase& c, std::ostream* os) {
    *os << c.name;
}

class ArchiveTest : public EditorSessionTest, public ::testing::WithParamInterface<ArchiveCase> {};

TEST_P(ArchiveTest, OpensOrNamesTheFileAndKeepsTheOneOpen) {
    EditorSession session(document, appDir);
    ASSERT_EQ(session.OpenArchive(archivePath).result, ArchiveOutcome::Result::Opened);
    const QString other = dir.filePath(QStringLiteral("OTHER.PIX"));
    if (!GetParam().bytes.isEmpty()) writeBytes(other, GetParam().bytes);
    const ArchiveOutcome outcome = session.OpenArchive(other);
    if (GetParam().opens) {
        EXPECT_EQ(outcome.result, ArchiveOutcome::Result::Opened);
        EXPECT_EQ(document.PixFileName(), other);
    } else {
        EXPECT_EQ(outcome.result, ArchiveOutcome::Result::Unreadable);
        EXPECT_TRUE(outcome.message.contains(other)) << outcome.message.toStdString();
        EXPECT_EQ(document.PixFileName(), archivePath);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, ArchiveTest,
    ::testing::Values(ArchiveCase{"readable", grave::test::makeArchiveBytes(), true},
                      ArchiveCase{"cut_short", grave::test::makeArchiveBytes().left(1000), false},
                      ArchiveCase{"missing", {}, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(EditorSessionTest, TextsAbsentGoodOrUnreadable) {
    {
        PageDocument fresh;
        auto session = started(fresh, false);
        EXPECT_EQ(session->LoadTexts().result, Texts::Absent);
    }
    PageTexts texts;
    texts[0] = QStringList{QStringLiteral("AB")};
    texts[9] = QStringList{QStringLiteral("page ten"), QString()};
    writeBytes(textTxt(), encodeTextFile(texts));
    {
        PageDocument fresh;
        auto session = started(fresh, false);
        EXPECT_EQ(session->LoadTexts().result, Texts::Loaded);
        EXPECT_EQ(fresh.PageTexts(), texts);
    }
    const QByteArray unreadable = "#0\r\ncaf\xE9\r\n";
    writeBytes(textTxt(), unreadable);
    PageDocument fresh;
    auto session = started(fresh, false);
    const QDateTime now(QDate(2026, 3, 4), QTime(5, 6, 7));
    const TextsOutcome outcome = session->LoadTexts(now);
    EXPECT_EQ(outcome.result, Texts::Unreadable);
    EXPECT_EQ(outcome.keptAs, appDir + QStringLiteral("/text.unreadable-20260304-050607.txt"));
    EXPECT_EQ(readBytes(outcome.keptAs), unreadable);
    EXPECT_TRUE(
        outcome.message.startsWith("\"" + textTxt() + "\", line 2: " + invalidUtf8Message()))
        << outcome.message.toStdString();
    EXPECT_TRUE(outcome.message.contains(outcome.keptAs)) << outcome.message.toStdString();
    EXPECT_EQ(fresh.PageTexts(), PageTexts{});
}

TEST_F(EditorSessionTest, CloseStoresTheTextBoxAndWritesEveryPage) {
    auto session = started(document);
    document.SetCurrentPage(4);
    const CloseOutcome outcome = session->Close({QStringLiteral("typed"), QStringLiteral("#two")});
    EXPECT_EQ(outcome.result, Closing::Written);
    EXPECT_TRUE(outcome.question.isEmpty());
    PageTexts expected;
    expected[4] = QStringList{QStringLiteral("typed"), QStringLiteral("two")};
    EXPECT_EQ(readBytes(textTxt()), encodeTextFile(expected));

    // Once released, nothing more is written and the claim is gone.
    session->Release();
    EXPECT_FALSE(QFileInfo::exists(session->LockFileName()));
    QFile::remove(textTxt());
    EXPECT_EQ(session->Close({QStringLiteral("later")}).result, Closing::NothingToWrite);
    EXPECT_FALSE(QFileInfo::exists(textTxt()));
}

TEST_F(EditorSessionTest, CloseKeepsALineAnotherProgramAddedAndSaysWhatConflicts) {
    PageTexts texts;
    texts[4] = QStringList{QStringLiteral("four")};
    texts[5] = QStringList{QStringLiteral("five")};
    writeBytes(textTxt(), encodeTextFile(texts));
    auto session = started(document);
    document.SetCurrentPage(0);
    // Another program adds a line to page 5, with LF line ends.
    writeBytes(textTxt(), "#4\nfour\n#5\nfive\nadded elsewhere\n");
    CloseOutcome outcome = session->Close({QStringLiteral("typed")});
    EXPECT_EQ(outcome.result, Closing::Written);
    EXPECT_TRUE(outcome.notice.isEmpty()) << outcome.notice.toStdString();
    texts[0] = QStringList{QStringLiteral("typed")};
    texts[5] << QStringLiteral("added elsewhere");
    EXPECT_EQ(readBytes(textTxt()), encodeTextFile(texts));

    // The page on show changed on both sides keeps the box; the notice says so.
    session.reset();
    PageDocument again;
    auto second = started(again);
    again.SetCurrentPage(4);
    PageTexts theirs = texts;
    theirs[4] = QStringList{QStringLiteral("theirs")};
    writeBytes(textTxt(), encodeTextFile(theirs));
    outcome = second->Close({QStringLiteral("mine")});
    EXPECT_EQ(outcome.result, Closing::Written);
    EXPECT_TRUE(outcome.notice.contains(QStringLiteral("page 5 was changed here too")))
        << outcome.notice.toStdString();
    const QStringList kept = QDir(appDir).entryList({QStringLiteral("text.conflict-*.txt")});
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(readBytes(appDir + u'/' + kept[0]), encodeTextFile(theirs));
    theirs[4] = QStringList{QStringLiteral("mine")};
    EXPECT_EQ(readBytes(textTxt()), encodeTextFile(theirs));
}

TEST_F(EditorSessionTest, TextFileThatCanNeitherBeReadNorCopiedKeepsItsBytesThroughClose) {
    // Larger than any file the programs read: it cannot be copied either.
    {
        QFile big(textTxt());
        ASSERT_TRUE(big.open(QIODevice::WriteOnly));
        big.write("#0\r\nkeep me\r\n");
        ASSERT_TRUE(big.resize(kMaxInputFileSize + 1));
    }
    const QDateTime stamp = QFileInfo(textTxt()).lastModified();
    auto session = started(document, false);
    const TextsOutcome loaded = session->LoadTexts();
    EXPECT_EQ(loaded.result, Texts::Unreadable);
    EXPECT_TRUE(loaded.message.contains(QStringLiteral("kept as it is")))
        << loaded.message.toStdString();
    EXPECT_TRUE(session->WriteTextFile().message.isEmpty());
    EXPECT_EQ(session->Close({}).result, Closing::NothingToWrite);

    const CloseOutcome typed = session->Close({QStringLiteral("typed")});
    EXPECT_EQ(typed.result, Closing::NotKept);
    EXPECT_TRUE(typed.question.contains(QStringLiteral("kept as it is")))
        << typed.question.toStdString();
    EXPECT_EQ(QFileInfo(textTxt()).size(), kMaxInputFileSize + 1);
    EXPECT_EQ(QFileInfo(textTxt()).lastModified(), stamp);
    QFile head(textTxt());
    ASSERT_TRUE(head.open(QIODevice::ReadOnly));
    EXPECT_EQ(head.read(13), QByteArray("#0\r\nkeep me\r\n"));

    // Save Text still works.
    const QString elsewhere = dir.filePath(QStringLiteral("elsewhere.txt"));
    document.Texts().SaveAs(elsewhere);
    EXPECT_EQ(readBytes(elsewhere), encodeTextFile(document.PageTexts()));
    EXPECT_EQ(session->Close({QStringLiteral("typed")}).result, Closing::NothingToWrite);
}

TEST_F(EditorSessionTest, FailedCloseKeepsTheFileAndAsksWithTheReason) {
    auto session = started(document);
    writeBytes(textTxt(), "old");
    grave::test::makeReadOnly(textTxt());
    const CloseOutcome outcome = session->Close({QStringLiteral("typed")});
    EXPECT_EQ(outcome.result, Closing::WriteFailed);
    EXPECT_TRUE(outcome.message.contains(textTxt())) << outcome.message.toStdString();
    EXPECT_FALSE(outcome.question.isEmpty());
    EXPECT_EQ(readBytes(textTxt()), QByteArray("old"));
    EXPECT_EQ(document.PageText(0), QStringList{QStringLiteral("typed")});
}

TEST_F(EditorSessionTest, SecondSessionOnTheFolderIsRefusedUntilTheFirstEnds) {
    auto first = started(document);
    ASSERT_TRUE(QFileInfo::exists(first->LockFileName()));

    PageDocument other;
    auto second = std::make_unique<EditorSession>(other, appDir);
    const TextFileOutcome refused = second->ClaimTextFile();
    EXPECT_EQ(refused.result, Claim::InUse);
    EXPECT_TRUE(refused.message.contains(QStringLiteral("already running")));
    EXPECT_TRUE(refused.message.contains(textTxt())) << refused.message.toStdString();
    EXPECT_TRUE(refused.message.contains(QString::number(QCoreApplication::applicationPid())));
    EXPECT_FALSE(second->KeepsTexts());
    second->WriteTextFile();
    EXPECT_FALSE(QFileInfo::exists(textTxt()));

    first.reset();
    EXPECT_EQ(second->ClaimTextFile().result, Claim::Kept);
}

TEST_F(EditorSessionTest, LockOfAProcessThatIsGoneIsTakenOver) {
    // A lock as a Glyphane that was killed leaves it: our own, with the
    // number of a process that cannot exist.
    const QString lockPath = textTxt() + QStringLiteral(".lock");
    QByteArray contents;
    {
        QLockFile lock(lockPath);
        ASSERT_TRUE(lock.tryLock(0));
        contents = readBytes(lockPath);
    }
    const QByteArray ownPid = QByteArray::number(QCoreApplication::applicationPid());
    ASSERT_TRUE(contents.startsWith(ownPid + '\n'));
    writeBytes(lockPath, "2000000000" + contents.mid(ownPid.size()));

    EditorSession session(document, appDir);
    EXPECT_EQ(session.ClaimTextFile().result, Claim::Kept);
    EXPECT_TRUE(readBytes(lockPath).startsWith(ownPid + '\n'));
}

TEST_F(EditorSessionTest, ReadOnlyFolderIsReportedOnceAndNothingIsWrittenThere) {
    PageTexts texts;
    texts[0] = QStringList{QStringLiteral("kept")};
    writeBytes(textTxt(), encodeTextFile(texts));
    grave::test::makeReadOnly(appDir);

    EditorSession session(document, appDir);
    ASSERT_EQ(session.LoadFont().result, Font::Loaded);
    const TextFileOutcome claim = session.ClaimTextFile();
    EXPECT_EQ(claim.result, Claim::NotWritable);
    EXPECT_TRUE(claim.message.contains(QDir::toNativeSeparators(appDir)))
        << claim.message.toStdString();
    EXPECT_TRUE(claim.message.contains(QStringLiteral("Save Text")));
    EXPECT_FALSE(session.KeepsTexts());
    EXPECT_FALSE(QFileInfo::exists(session.LockFileName()));
    ASSERT_EQ(session.OpenArchive(archivePath).result, ArchiveOutcome::Result::Opened);
    // The texts are still read.
    EXPECT_EQ(session.LoadTexts().result, Texts::Loaded);
    EXPECT_EQ(document.PageTexts(), texts);

    // A page change writes nothing; a close with nothing changed asks nothing.
    session.WriteTextFile();
    EXPECT_EQ(session.Close(texts[0]).result, Closing::NothingToWrite);

    // Typed and not saved: the close asks, with No the default in the window.
    const CloseOutcome changed = session.Close({QStringLiteral("typed")});
    EXPECT_EQ(changed.result, Closing::NotKept);
    EXPECT_TRUE(changed.question.contains(QStringLiteral("Save Text")));
    EXPECT_TRUE(changed.question.contains(QDir::toNativeSeparators(appDir)));

    // Saved with Save Text, nothing is lost by closing.
    document.Texts().SaveAs(dir.filePath(QStringLiteral("elsewhere.txt")));
    EXPECT_EQ(session.Close({QStringLiteral("typed")}).result, Closing::NothingToWrite);
    EXPECT_EQ(readBytes(textTxt()), encodeTextFile(texts));
}

TEST_F(EditorSessionTest, UnreadableTextsInAReadOnlyFolderAreLeftWithoutACopy) {
    writeBytes(textTxt(), "#0\r\ncaf\xE9\r\n");
    grave::test::makeReadOnly(appDir);
    EditorSession session(document, appDir);
    ASSERT_EQ(session.ClaimTextFile().result, Claim::NotWritable);
    const TextsOutcome outcome = session.LoadTexts();
    EXPECT_EQ(outcome.result, Texts::Unreadable);
    EXPECT_TRUE(outcome.keptAs.isEmpty());
    EXPECT_EQ(QDir(appDir).entryList(QDir::Files).size(), 1);
}

struct SuggestionCase {
    const char* name;
    int page;
    const char* suffix;
    const char* expected;
};

TEST(SuggestedNamesTest, PageByTheArchivesNumberInTheArchivesFolder) {
    const SuggestionCase cases[] = {
        {"first", 0, "bmp", "/games/gm/page-00.bmp"},
        {"eighth", 7, "bmp", "/games/gm/page-07.bmp"},
        {"tim", 7, "tim", "/games/gm/page-07.tim"},
        {"last", 91, "bmp", "/games/gm/page-91.bmp"},
    };
    for (const SuggestionCase& c : cases)
        EXPECT_EQ(suggestedPageFile(QStringLiteral("/games/gm/ZERAD.PIX"), c.page,
                                    QString::fromLatin1(c.suffix)),
                  QString::fromLatin1(c.expected))
            << c.name;
    EXPECT_EQ(suggestedTextFile(QStringLiteral("/games/gm/ZERAD.PIX")),
              QStringLiteral("/games/gm/texts.txt"));
    EXPECT_EQ(suggestedPageFile(QString(), 2, QStringLiteral("bmp")),
              QStringLiteral("page-02.bmp"));
}

}  // namespace
