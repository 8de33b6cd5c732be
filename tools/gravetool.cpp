#include <QCoreApplication>
#include <QTextStream>
#include <cstdio>
#include <cstring>

#include "file_io.h"
#include "gravetool_commands.h"

int main(int argc, char* argv[]) {
    grave::ignoreFileSizeLimitSignal();
    // The version needs nothing of Qt's start-up: locale, environment and
    // the application object are for the commands.
    if (argc == 2 && (std::strcmp(argv[1], "--version") == 0 || std::strcmp(argv[1], "-v") == 0)) {
        std::fputs("gravetool " GRAVE_VERSION_STRING "\n", stdout);
        return 0;
    }
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("gravetool"));
    QCoreApplication::setApplicationVersion(QStringLiteral(GRAVE_VERSION_STRING));
    QTextStream out(stdout);
    QTextStream err(stderr);
    grave::tool::setProcessEndsAfterRun(true);
    const int code = grave::tool::run(QCoreApplication::arguments().mid(1), out, err);
    out.flush();
    err.flush();
    return code;
}
