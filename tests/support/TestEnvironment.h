#pragma once

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>

#include "support/TestTimeouts.h"

namespace kindrel::test {

// Gives the test process its own HOME, XDG_CONFIG_HOME, XDG_DATA_HOME and
// XDG_RUNTIME_DIR under one temporary directory, so no test touches real settings,
// credentials or running instances. Must run before QApplication exists.
class TestEnvironment {
public:
    TestEnvironment();
    QString root() const { return m_dir.path(); }
    QString path(const QString& relative) const { return m_dir.filePath(relative); }

    // The one instance of this process.
    static TestEnvironment& current();

private:
    QTemporaryDir m_dir;
};

// Wipes the preferences store and the credentials directory between test cases.
void resetStores();

// A test's run: builds the application and the test object, and returns QTest::qExec's result.
// It is called after the process's TestEnvironment exists, with the program's arguments less the
// test's name (argv[0], then Qt Test's own arguments).
using TestRun = int (*)(int argc, char** argv);

// Adds a test to its program under its source file's name ("test_tray" for .../test_tray.cpp);
// the program's first argument picks the test it runs (support/TestMain.cpp). Returns true.
bool addTest(const char* sourceFile, TestRun run);

template <class TestClass> int runInApplication(int argc, char** argv) {
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    TestClass test;
    return QTest::qExec(&test, argc, argv);
}

} // namespace kindrel::test

// Replacement for QTEST_MAIN: adds the test class to its program, which isolates the process
// before the application starts.
#define KINDREL_TEST_MAIN(TestClass) KINDREL_TEST_RUN(kindrel::test::runInApplication<TestClass>)

// For a test that starts its application itself: `run` is a kindrel::test::TestRun.
// The counter goes through one more macro so that it is expanded before it is pasted: a unity
// build compiles several tests in one unit, and each needs a name of its own.
#define KINDREL_TEST_RUN(run) KINDREL_TEST_ADD(run, __COUNTER__)
#define KINDREL_TEST_ADD(run, counter) KINDREL_TEST_ADD_NUMBERED(run, counter)
#define KINDREL_TEST_ADD_NUMBERED(run, counter)                                                    \
    namespace {                                                                                    \
    [[maybe_unused]] const bool kindrelTestAdded##counter = kindrel::test::addTest(__FILE__, run); \
    }
