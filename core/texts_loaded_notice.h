#pragma once

#include <QString>

namespace grave {

// What Load Text says once the page texts come from `fileName`, which held
// text for `pagesWithText` pages; `backup` is the copy of text.txt as it was
// before (empty for none), named as the way to take the load back.
QString textsLoadedMessage(const QString& fileName, int pagesWithText, const QString& backup);

}  // namespace grave
