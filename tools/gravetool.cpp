#include <QCoreApplication>
#include <QTextStream>
#include <cstdio>

#include "file_io.h"
#include "gravetool_commands.h"

int main(int argc, char* argv[]) {
    grave::ignoreFileSizeLimitSignal();
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("gravetool"));
    QCoreApplication::setApplicationVersion(QStringLiteral(GRAVE_VERSION_STRING));
    QTextStream out(stdout);
    QTextStream err(stderr);
    const int code = grave::tool::run(QCoreApplication::arguments().mid(1), out, err);
    out.flush();
    err.flush();
    return code;
}
