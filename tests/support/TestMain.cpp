// The main function of every test program: a program holds the tests of one area, and its first
// argument names the one to run, in a fresh process, as `ctest` runs each:
//   tests_ui test_tray -v2
// The remaining arguments go to Qt Test.
#include "support/TestEnvironment.h"

#include <QTest>

#include <cstdio>
#include <string>
#include <vector>

namespace kindrel::test {

namespace {

struct ProgramTest {
    std::string name;
    const char* sourceFile;
    TestRun run;
};

std::vector<ProgramTest>& programTests() {
    static std::vector<ProgramTest> tests;
    return tests;
}

std::string testName(const std::string& sourceFile) {
    const std::size_t start = sourceFile.find_last_of('/') + 1;
    return sourceFile.substr(start, sourceFile.find_last_of('.') - start);
}

const ProgramTest* findTest(const std::string& name) {
    for (const ProgramTest& test : programTests()) {
        if (test.name == name)
            return &test;
    }
    return nullptr;
}

int refuse(const char* program, const char* reason) {
    std::fprintf(stderr, "%s: %s\nusage: %s TEST [Qt Test arguments...]\ntests in this program:\n",
                 program, reason, program);
    for (const ProgramTest& test : programTests())
        std::fprintf(stderr, "  %s\n", test.name.c_str());
    return 2;
}

} // namespace

bool addTest(const char* sourceFile, TestRun run) {
    programTests().push_back({testName(sourceFile), sourceFile, run});
    return true;
}

} // namespace kindrel::test

int main(int argc, char** argv) {
    using namespace kindrel::test;
    if (argc < 2)
        return refuse(argv[0], "which test to run?");
    const ProgramTest* test = findTest(argv[1]);
    if (!test) {
        const std::string reason = "no test \"" + std::string(argv[1]) + "\" in this program";
        return refuse(argv[0], reason.c_str());
    }
    TestEnvironment environment;
    QTest::setMainSourcePath(test->sourceFile, QT_TESTCASE_BUILDDIR);
    std::vector<char*> arguments{argv[0]};
    arguments.insert(arguments.end(), argv + 2, argv + argc);
    arguments.push_back(nullptr);
    return test->run(int(arguments.size()) - 1, arguments.data());
}
