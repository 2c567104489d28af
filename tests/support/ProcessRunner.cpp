/*
 * Starts programs as child processes and gathers their output, either for a long-running child or
 * for one run to its end. ChildProcess drains the pipes into two growing strings whenever it is
 * asked for output, so searches see everything since the start. Its children are tied to the life
 * of the test process; those of runToEnd are bounded by a timeout instead.
 */
#include "support/ProcessRunner.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <csignal>
#include <sys/prctl.h>

namespace kindrel::test {

ChildProcess::ChildProcess(const QString& program, const QStringList& arguments,
                           const QProcessEnvironment& environment) {
    m_process.setProcessEnvironment(environment);
    endWithParent(m_process);
    m_process.start(program, arguments);
    m_process.waitForStarted(kWaitMs);
}

ChildProcess::~ChildProcess() {
    if (isRunning())
        terminate(2000);
}

// Reading empties the process's buffers, so the text is appended: a phrase split between two reads
// is still found.
void ChildProcess::collect() {
    m_stdout += QString::fromUtf8(m_process.readAllStandardOutput());
    m_stderr += QString::fromUtf8(m_process.readAllStandardError());
}

bool ChildProcess::waitForOutput(const QString& text, int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    while (true) {
        collect();
        if (m_stdout.contains(text) || m_stderr.contains(text))
            return true;
        // Checked only after the search, so the last words of a child that has ended still count,
        // and a timeout of 0 searches once.
        if (deadline.hasExpired() || m_process.state() != QProcess::Running)
            return false;
        // Short waits let the test's own event loop run in between, for example to serve a request
        // the child is making.
        m_process.waitForReadyRead(50);
        QCoreApplication::processEvents();
    }
}

QString ChildProcess::standardOutput() {
    collect();
    return m_stdout;
}

QString ChildProcess::standardError() {
    collect();
    return m_stderr;
}

int ChildProcess::terminate(int timeoutMs) {
    if (isRunning()) {
        m_process.terminate();
        // The timeout applies to each wait, so a child that ignores SIGTERM can take up to twice
        // as long.
        if (!m_process.waitForFinished(timeoutMs)) {
            m_process.kill();
            m_process.waitForFinished(timeoutMs);
        }
    }
    collect();
    return m_process.exitCode();
}

FinishedProcess runToEnd(const QString& program, const QStringList& arguments,
                         const QProcessEnvironment& environment, int timeoutMs) {
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
    }
    // A program that crashed or was killed at the timeout has no exit code of its own and gives
    // -1.
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}

void endWithParent(QProcess& process) {
    // The modifier runs in the child between fork and exec, and the setting survives the exec into
    // the program.
    process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
}

QString builtProgram(const char* variable) {
    return qEnvironmentVariable(variable);
}

} // namespace kindrel::test
