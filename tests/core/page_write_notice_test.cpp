#include "page_write_notice.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

using grave::PageWriteNotice;
using grave::PageWriteResult;
using grave::PageWriteStatus;
using Kind = PageWriteNotice::Kind;

const QString kArchive = QStringLiteral("/games/gm/ZERAD.PIX");

struct NoticeCase {
    const char* name;
    PageWriteStatus status;
    int page;  // the page written or asked about; 4 is on show
    Kind kind;
    bool showPageAgain;
};
void PrintTo(const NoticeCase& c, std::ostream* os) {
    *os << c.name;
}

class PageWriteNoticeTest : public ::testing::TestWithParam<NoticeCase> {};

TEST_P(PageWriteNoticeTest, SaysWhatTheWriteCameToAndWhetherThePageIsShownAgain) {
    const NoticeCase& c = GetParam();
    PageWriteResult result;
    result.status = c.status;
    result.page = c.page;
    result.message = QStringLiteral("Another program (process 7) is writing it");
    const PageWriteNotice notice = grave::pageWriteNotice(result, 4, kArchive);
    EXPECT_EQ(notice.kind, c.kind);
    EXPECT_EQ(notice.showPageAgain, c.showPageAgain);
    switch (c.kind) {
        case Kind::None:
            EXPECT_TRUE(notice.text.isEmpty()) << notice.text.toStdString();
            break;
        case Kind::Message:
            EXPECT_EQ(notice.text, grave::wrongPageSizeMessage());
            break;
        case Kind::Error:
            EXPECT_EQ(notice.text, grave::pageWriteRefusal(result, kArchive));
            EXPECT_FALSE(notice.text.isEmpty());
            break;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Outcomes, PageWriteNoticeTest,
    ::testing::Values(
        NoticeCase{"WrittenOnShow", PageWriteStatus::Written, 4, Kind::None, true},
        // An undo that wrote another page first went there; a write elsewhere
        // leaves the page on show as it is.
        NoticeCase{"WrittenElsewhere", PageWriteStatus::Written, 9, Kind::None, false},
        // A No to overwriting another program's change: the page on show is
        // the file's again.
        NoticeCase{"ChangedOnDiskOnShow", PageWriteStatus::ChangedOnDisk, 4, Kind::None, true},
        NoticeCase{"ChangedOnDiskElsewhere", PageWriteStatus::ChangedOnDisk, 9, Kind::None, false},
        NoticeCase{"WrongImageSize", PageWriteStatus::WrongImageSize, 4, Kind::Message, false},
        NoticeCase{"ArchiveRefused", PageWriteStatus::ArchiveRefused, 4, Kind::Error, false},
        NoticeCase{"Locked", PageWriteStatus::Locked, 4, Kind::Error, false},
        NoticeCase{"ForeignTimDeclined", PageWriteStatus::ForeignTim, 4, Kind::None, false},
        NoticeCase{"NothingToDo", PageWriteStatus::NothingToDo, -1, Kind::None, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PageWriteQuestionTest, OnlyAForeignTimDefaultsToNo) {
    PageWriteResult asked;
    asked.status = PageWriteStatus::ForeignTim;
    EXPECT_TRUE(grave::pageWriteQuestionDefaultsToNo(asked));
    asked.status = PageWriteStatus::ChangedOnDisk;
    EXPECT_FALSE(grave::pageWriteQuestionDefaultsToNo(asked));
}

}  // namespace
