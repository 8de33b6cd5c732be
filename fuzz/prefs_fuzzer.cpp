// The preference file reader in both modes, its lookups and conversions, and
// the escape decoding.
#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <cstdint>

#include "error.h"
#include "fuzz_support.h"
#include "qxPrefs.h"

namespace {

void exercise(const TQXPrefs& prefs) {
    const QString firstKey = prefs.GetKeyAt(0);
    for (int i = -1; i <= prefs.ItemsCount; ++i) (void)prefs.GetKeyIndex(prefs.GetKeyAt(i));
    const auto tryConvert = [](auto&& convert) {
        try {
            convert();
        } catch (const grave::Error&) {
        }
    };
    tryConvert([&] { prefs.GetValueInt(firstKey); });
    tryConvert([&] { prefs.GetValueRect(firstKey); });
    tryConvert([&] { prefs.GetValuePoint(firstKey); });
    tryConvert([&] { prefs.GetValueColor(firstKey); });
    tryConvert([&] { prefs.GetValueColor32(firstKey); });
    (void)prefs.GetKey(prefs.GetValue(0));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    grave::fuzz::ensureApplication();
    static const QString path = QDir::temp().filePath(
        QStringLiteral("grave-prefs-fuzz-%1.txt").arg(QCoreApplication::applicationPid()));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return 0;
        file.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    for (const bool utf8 : {true, false}) {
        try {
            exercise(TQXPrefs(path, utf8));
        } catch (const grave::Error&) {
        }
    }
    (void)TQXPrefs::DecodeChars(
        QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size)));
    return 0;
}
