#include "texts_loaded_notice.h"

#include <QDir>
#include <QFileInfo>

#include "page_archive.h"

namespace grave {

QString textsLoadedMessage(const QString& fileName, int pagesWithText, const QString& backup) {
    QString message = QStringLiteral("Loaded %1: %2 of %3 pages hold text now.")
                          .arg(QFileInfo(fileName).fileName())
                          .arg(pagesWithText)
                          .arg(kPageCount);
    if (!backup.isEmpty())
        message += QStringLiteral(
                       " The page texts as they were before are kept as \"%1\": to take the "
                       "load back, load that file with Load Text.")
                       .arg(QDir::toNativeSeparators(backup));
    return message;
}

}  // namespace grave
