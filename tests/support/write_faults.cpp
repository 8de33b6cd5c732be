#include "write_faults.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <QDir>
#include <QFile>
#include <csignal>

#include "error.h"
#include "test_support.h"

namespace grave::test {

const std::vector<WriteFault>& writeFaults() {
    static const std::vector<WriteFault> faults = {
        {"ReadOnlyTarget",
         [](const QTemporaryDir& d, const QByteArray& old) {
             const QString p = d.filePath(QStringLiteral("target"));
             writeBytes(p, old);
             makeReadOnly(p);
             return p;
         },
         "The file is read-only", true},
        {"ReadOnlyFolder",
         [](const QTemporaryDir& d, const QByteArray& old) {
             QDir(d.path()).mkdir(QStringLiteral("ro"));
             const QString p = d.filePath(QStringLiteral("ro/target"));
             writeBytes(p, old);
             QFile::setPermissions(d.filePath(QStringLiteral("ro")),
                                   QFileDevice::ReadOwner | QFileDevice::ExeOwner);
             return p;
         },
         "The folder is read-only", true},
        {"MissingFolder",
         [](const QTemporaryDir& d, const QByteArray&) {
             return d.filePath(QStringLiteral("missing/target"));
         },
         // The target's folder is looked for before anything is written.
         "No such file or directory", true},
        {"DiskFull",
         [](const QTemporaryDir& d, const QByteArray& old) {
             const QString p = d.filePath(QStringLiteral("target"));
             writeBytes(p, old);
             return p;
         },
         "File too large", false, true},
        {"TargetIsAFolder",
         [](const QTemporaryDir& d, const QByteArray&) {
             QDir(d.path()).mkdir(QStringLiteral("target"));
             return d.filePath(QStringLiteral("target"));
         },
         "Is a directory", true},
    };
    return faults;
}

const WriteFault& writeFault(std::string_view name) {
    for (const WriteFault& fault : writeFaults())
        if (name == fault.name) return fault;
    ADD_FAILURE() << "no write fault " << name;
    return writeFaults().front();
}

QString writeUnderFault(const WriteFault& fault, const std::function<void()>& write) {
    rlimit old{};
    if (fault.diskFull) {
        // A file size limit makes the write fail part way, as a full disk does.
        std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &old);
        rlimit limit = old;
        limit.rlim_cur = 8;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    QString message;
    try {
        write();
    } catch (const Error& e) {
        message = e.message();
    }
    if (fault.diskFull) setrlimit(RLIMIT_FSIZE, &old);
    return message;
}

}  // namespace grave::test
