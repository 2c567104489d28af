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

} // namespace kindrel::test

// Replacement for QTEST_MAIN that isolates the process first.
#define KINDREL_TEST_MAIN(TestClass)                                                               \
    int main(int argc, char** argv) {                                                              \
        kindrel::test::TestEnvironment environment;                                                \
        QApplication app(argc, argv);                                                              \
        app.setQuitOnLastWindowClosed(false);                                                      \
        TestClass test;                                                                            \
        QTEST_SET_MAIN_SOURCE_PATH                                                                 \
        return QTest::qExec(&test, argc, argv);                                                    \
    }
