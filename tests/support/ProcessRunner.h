#pragma once

#include "support/TestTimeouts.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace kindrel::test {

// Starts a built program of this project (the app or a simulator) as a child process with
// the test's environment, keeps its output, and stops it when the test is done.
class ChildProcess {
public:
    ChildProcess(const QString& program, const QStringList& arguments,
                 const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment());
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Waits until a line of standard output (or standard error) contains the text.
    bool waitForOutput(const QString& text, int timeoutMs = kWaitMs);
    QString standardOutput();
    QString standardError();
    bool isRunning() const { return m_process.state() == QProcess::Running; }
    // SIGTERM, then SIGKILL if it does not end in time. Returns the exit code.
    int terminate(int timeoutMs = kWaitMs);
    QProcess& process() { return m_process; }

private:
    void collect();

    QProcess m_process;
    QString m_stdout;
    QString m_stderr;
};

// Runs a program to its end and returns exit code and output.
struct FinishedProcess {
    int exitCode = -1;
    QString standardOutput;
    QString standardError;
};
FinishedProcess
runToEnd(const QString& program, const QStringList& arguments,
         const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment(),
         int timeoutMs = kWaitMs);

// Makes the child receive SIGTERM when the test process dies, so a crashed test never leaves
// a simulator or app running (holding ctest's output pipe open). Call before start().
void endWithParent(QProcess& process);

// Path of a built program, from the environment variable CTest sets (e.g. KINDREL_APP_BINARY).
QString builtProgram(const char* variable);

} // namespace kindrel::test
