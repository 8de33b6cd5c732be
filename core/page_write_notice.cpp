#include "page_write_notice.h"

namespace grave {

PageWriteNotice pageWriteNotice(const PageWriteResult& result, int pageOnShow,
                                const QString& archivePath) {
    using Kind = PageWriteNotice::Kind;
    switch (result.status) {
        case PageWriteStatus::WrongImageSize:
            return {Kind::Message, wrongPageSizeMessage(), false};
        case PageWriteStatus::ArchiveRefused:
        case PageWriteStatus::Locked:
            return {Kind::Error, pageWriteRefusal(result, archivePath), false};
        case PageWriteStatus::ChangedOnDisk:
        case PageWriteStatus::Written:
            return {Kind::None, {}, result.page == pageOnShow};
        case PageWriteStatus::ForeignTim:
        case PageWriteStatus::NothingToDo:
            break;
    }
    return {};
}

bool pageWriteQuestionDefaultsToNo(const PageWriteResult& asked) {
    return asked.status == PageWriteStatus::ForeignTim;
}

}  // namespace grave
