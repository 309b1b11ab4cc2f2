#pragma once
// uswsctl as a child process: exit code and both output streams.
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <gtest/gtest.h>

#include <string>

namespace usws::test {

struct ToolOutcome {
    int code = -1;
    std::string out, err;
};

inline ToolOutcome runUswsctl(const QStringList& args, int timeoutMs = 120000,
                              const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment()) {
    const QString program = QStringLiteral(USWS_BINARY_DIR "/uswsctl");
    ToolOutcome r;
    if (!QFileInfo::exists(program)) {
        ADD_FAILURE() << "uswsctl is not built in " << USWS_BINARY_DIR;
        return r;
    }
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(program, args);
    p.waitForFinished(timeoutMs);
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput().toStdString();
    r.err = p.readAllStandardError().toStdString();
    return r;
}

}  // namespace usws::test
