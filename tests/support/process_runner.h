#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace grave::test {

// What a program run as a process of its own ended with.
struct ProcessOutcome {
    int code = -1;
    bool crashed = true;
    QString out, err;
};

// The outcome of `process`, which has ended when `ended` is true; else it
// is killed, and the outcome is a crash with nothing printed.
inline ProcessOutcome outcomeOf(QProcess& process, bool ended) {
    ProcessOutcome result;
    if (!ended) {
        process.kill();
        process.waitForFinished();
        return result;
    }
    result.crashed = process.exitStatus() != QProcess::NormalExit;
    result.code = process.exitCode();
    result.out = QString::fromLocal8Bit(process.readAllStandardOutput());
    result.err = QString::fromLocal8Bit(process.readAllStandardError());
    return result;
}

// Runs `program` with `arguments` in `environment` to its end, for at most
// `timeoutMs`.
inline ProcessOutcome runProcess(const QString& program, const QStringList& arguments,
                                 const QProcessEnvironment& environment, int timeoutMs = 60000) {
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    return outcomeOf(process, process.waitForFinished(timeoutMs));
}

}  // namespace grave::test
