#pragma once

#include <QString>

#include "page_write.h"

namespace grave {

// What the page editor shows once a page write has been through the answer
// loop (writeAsking): one box, or none, and whether the page on show is
// decoded again.
struct PageWriteNotice {
    enum class Kind {
        None,
        Message,  // an information box
        Error,    // an error box
    };
    Kind kind = Kind::None;
    QString text;
    // The archive in memory holds the page on show as the file now does
    // (written, or found changed by another program): it is shown again.
    bool showPageAgain = false;
};

// The notice for `result` of a write made while `pageOnShow` was on show,
// to the archive `archivePath`.
PageWriteNotice pageWriteNotice(const PageWriteResult& result, int pageOnShow,
                                const QString& archivePath);

// Whether the question that `asked` raises defaults to No: a foreign TIM is
// more likely a mistake than a tool's header.
bool pageWriteQuestionDefaultsToNo(const PageWriteResult& asked);

}  // namespace grave
