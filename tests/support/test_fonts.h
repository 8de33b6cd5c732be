#pragma once

#include <QString>

// Outline fonts the tests draw with: Debian's fonts-dejavu-core and
// fonts-liberation (scripts/install-deps installs both).
namespace grave::test {

inline QString dejaVuSansPath() {
    return QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
}
inline QString liberationSansPath() {
    return QStringLiteral("/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf");
}

}  // namespace grave::test
