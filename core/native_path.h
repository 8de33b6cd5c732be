#pragma once

#include <QDir>
#include <QString>

namespace grave {

// A path as messages show it to the user.
inline QString nativePath(const QString& path) {
    return QDir::toNativeSeparators(path);
}

}  // namespace grave
