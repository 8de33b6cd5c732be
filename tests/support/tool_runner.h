#pragma once

#include <QString>
#include <QStringList>
#include <QTextStream>

#include "gravetool_commands.h"

namespace grave::test {

// One gravetool command line run in-process, with what it printed.
struct RunResult {
    int code;
    QString out, err;
};

inline RunResult runTool(const QStringList& args) {
    QString out, err;
    QTextStream o(&out), e(&err);
    const int code = grave::tool::run(args, o, e);
    o.flush();
    e.flush();
    return {code, out, err};
}

}  // namespace grave::test
