// The tray app's memory once it idles after start-up, against a bare Qt tray app
// (bench/bare_tray_app.cpp), and how long each takes to start and to open its window at the
// first click on its icon. Both run on an X server of the bench's own (Xvfb) with a
// StatusNotifierItem tray on a private session bus, as on KDE Plasma or GNOME with the
// AppIndicator extension. The app is paired with the backend simulator's demo family and
// protected by the daemon simulator, as it idles at a family's computer. Measure a release build.
//
// Each figure is the median of the runs:
//   start      from the program's start until its item is registered at the tray
//   idle       Pss and Rss (/proc/<pid>/smaps_rollup) once they hold still, the first status shown
//   click      until the tray's Activate call is answered (the window made and shown in that
//              call), and until the window is mapped on the X server
//   open       Pss with the window open
//
// With --mappings it also prints, for the last run, where the idle app's Pss differs from the bare
// app's by mapping (/proc/<pid>/smaps grouped by library, heap, stack and anonymous memory).
//
// Usage: bench_idle_memory [runs] [--mappings]   (runs default to 5)
// The programs are the ones built beside it, or those named by KINDREL_APP_BINARY,
// KINDREL_BARE_TRAY_APP, KINDREL_DAEMON_SIM, KINDREL_BACKEND_SIM and KINDREL_DEMO_PAIR.

#include "support/BackendSimProcess.h"
#include "support/DaemonSimProcess.h"
#include "support/PrivateBus.h"
#include "support/ProcessRunner.h"
#include "support/StatusNotifierHost.h"
#include "support/TestEnvironment.h"
#include "support/XvfbDisplay.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <optional>

using namespace kindrel::test;

namespace {

constexpr int kWaitMs = 30000;
// Memory holds still when it moves by no more than this share over the settling span.
constexpr double kStillShare = 0.01;
constexpr int kSampleIntervalMs = 250;
constexpr int kSettlingSamples = 9; // two seconds
const QSize kScreen(1024, 768);
const QPoint kClickPoint(600, 12);

struct Memory {
    double pssMiB = 0;
    double rssMiB = 0;
};

// Pss in KiB by mapping: a library or file by its name, else "[heap]", "[stack]", "anonymous".
using MappingPss = QMap<QString, qint64>;

struct Run {
    double startMs = 0;
    Memory idle;
    MappingPss idleMappings;
    double activateMs = 0;
    double mappedMs = 0;
    Memory open;
};

struct Subject {
    const char* label;
    const char* programVariable;
    // The tooltip the program shows once it has taken in its first state.
    QString settledToolTip;
};

void useBuiltProgramsUnlessNamed() {
    const std::pair<const char*, const char*> programs[] = {
        {"KINDREL_APP_BINARY", KINDREL_BENCH_APP},
        {"KINDREL_BARE_TRAY_APP", KINDREL_BENCH_BARE_TRAY_APP},
        {"KINDREL_DAEMON_SIM", KINDREL_BENCH_DAEMON_SIM},
        {"KINDREL_BACKEND_SIM", KINDREL_BENCH_BACKEND_SIM},
        {"KINDREL_DEMO_PAIR", KINDREL_BENCH_DEMO_PAIR},
    };
    for (const auto& [variable, path] : programs)
        if (qEnvironmentVariableIsEmpty(variable))
            qputenv(variable, path);
}

std::optional<Memory> residentMemory(qint64 pid) {
    QFile file(QStringLiteral("/proc/%1/smaps_rollup").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    Memory memory;
    for (const QByteArray& line : file.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 2)
            continue;
        const double mib = fields[1].toDouble() / 1024;
        if (fields[0] == "Pss:")
            memory.pssMiB = mib;
        else if (fields[0] == "Rss:")
            memory.rssMiB = mib;
    }
    return memory;
}

MappingPss pssByMapping(qint64 pid) {
    QFile file(QStringLiteral("/proc/%1/smaps").arg(pid));
    MappingPss pss;
    if (!file.open(QIODevice::ReadOnly))
        return pss;
    QString mapping;
    for (const QByteArray& line : file.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() >= 5 && fields[0].contains('-') && !fields[0].endsWith(':')) {
            // "start-end perms offset device inode [path]"
            const QString path =
                fields.size() > 5 ? QString::fromUtf8(fields.mid(5).join(' ')) : QString();
            mapping = path.isEmpty()                      ? QStringLiteral("anonymous")
                      : path.startsWith(QLatin1Char('/')) ? path.section(QLatin1Char('/'), -1)
                                                          : path;
        } else if (fields.size() >= 2 && fields[0] == "Pss:") {
            pss[mapping] += fields[1].toLongLong();
        }
    }
    return pss;
}

// The memory once it holds still: Pss within kStillShare over the settling span.
std::optional<Memory> stillMemory(qint64 pid) {
    std::deque<Memory> samples;
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < kWaitMs) {
        const auto sample = residentMemory(pid);
        if (!sample)
            return std::nullopt;
        samples.push_back(*sample);
        if (int(samples.size()) > kSettlingSamples)
            samples.pop_front();
        if (int(samples.size()) == kSettlingSamples) {
            const auto [least, most] = std::minmax_element(
                samples.begin(), samples.end(),
                [](const Memory& a, const Memory& b) { return a.pssMiB < b.pssMiB; });
            if (most->pssMiB - least->pssMiB <= most->pssMiB * kStillShare)
                return samples.back();
        }
        QTest::qWait(kSampleIntervalMs);
    }
    std::fprintf(stderr, "memory of %lld did not hold still; taking the last sample\n", pid);
    return samples.back();
}

double elapsedMs(const QElapsedTimer& clock) {
    return double(clock.nsecsElapsed()) / 1e6;
}

std::optional<Run> fail(const char* what, ChildProcess* program = nullptr) {
    std::fprintf(stderr, "%s\n", what);
    if (program)
        std::fprintf(stderr, "%s\n", qPrintable(program->standardError()));
    return std::nullopt;
}

std::optional<Run> measure(const Subject& subject, PrivateBus& bus, const XvfbDisplay& display,
                           const QProcessEnvironment& environment, int runNumber) {
    StatusNotifierHost tray(bus, QStringLiteral("tray-%1").arg(runNumber));
    if (!tray.isServing())
        return fail("the tray host could not serve on the private bus");

    Run run;
    QElapsedTimer clock;
    clock.start();
    ChildProcess program(builtProgram(subject.programVariable), {}, environment);
    const qint64 pid = program.process().processId();
    if (!QTest::qWaitFor([&] { return !tray.registeredItems().isEmpty() || !program.isRunning(); },
                         kWaitMs) ||
        !program.isRunning())
        return fail("the program registered no tray item", &program);
    run.startMs = elapsedMs(clock);

    if (!QTest::qWaitFor([&] { return tray.toolTipTitle() == subject.settledToolTip; }, kWaitMs))
        return fail("the program never showed its settled tooltip", &program);
    const auto idle = stillMemory(pid);
    if (!idle)
        return fail("the program's memory could not be read", &program);
    run.idle = *idle;
    run.idleMappings = pssByMapping(pid);

    clock.restart();
    if (!tray.clickItem(QStringLiteral("Activate"), kClickPoint.x(), kClickPoint.y()).isEmpty())
        return fail("the tray item did not take the click", &program);
    run.activateMs = elapsedMs(clock);
    const QStringList findWindow = {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                    QStringLiteral("--pid"), QString::number(pid)};
    if (!QTest::qWaitFor(
            [&] { return !display.xdotool(findWindow).standardOutput.trimmed().isEmpty(); },
            kWaitMs))
        return fail("the click mapped no window", &program);
    run.mappedMs = elapsedMs(clock);
    const auto open = stillMemory(pid);
    if (!open)
        return fail("the program's memory could not be read", &program);
    run.open = *open;
    program.terminate();
    return run;
}

template <typename Field> double median(const QList<Run>& runs, Field field) {
    QList<double> values;
    for (const Run& run : runs)
        values << field(run);
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values[values.size() / 2];
}

struct Summary {
    double startMs, idlePss, idleRss, activateMs, mappedMs, openPss;
};

Summary summarise(const QList<Run>& runs) {
    return {median(runs, [](const Run& r) { return r.startMs; }),
            median(runs, [](const Run& r) { return r.idle.pssMiB; }),
            median(runs, [](const Run& r) { return r.idle.rssMiB; }),
            median(runs, [](const Run& r) { return r.activateMs; }),
            median(runs, [](const Run& r) { return r.mappedMs; }),
            median(runs, [](const Run& r) { return r.open.pssMiB; })};
}

// The mappings whose idle Pss differs by at least 64 KiB between the two, largest first.
void printMappingDifferences(const MappingPss& app, const MappingPss& bare) {
    constexpr qint64 kShownKiB = 64;
    QList<std::pair<qint64, QString>> differences;
    QStringList names = app.keys() + bare.keys();
    names.removeDuplicates();
    for (const QString& name : names)
        if (const qint64 difference = app.value(name) - bare.value(name);
            std::abs(difference) >= kShownKiB)
            differences.append({difference, name});
    std::sort(differences.begin(), differences.end(), std::greater<>());
    std::printf("\nidle Pss by mapping, last run (KiB)  kindrel  bare  difference\n");
    for (const auto& [difference, name] : differences)
        std::printf("%-36s %8lld %5lld %+11lld\n", qPrintable(name), app.value(name),
                    bare.value(name), difference);
}

void printSummary(const char* label, const Summary& s) {
    std::printf("%-14s %9.0f %13.1f %13.1f %15.0f %13.0f %13.1f\n", label, s.startMs, s.idlePss,
                s.idleRss, s.activateMs, s.mappedMs, s.openPss);
}

} // namespace

int main(int argc, char** argv) {
    useBuiltProgramsUnlessNamed();
    TestEnvironment isolated; // the programs get a home and runtime directory of their own
    QCoreApplication application(argc, argv);
    QStringList arguments = application.arguments().mid(1);
    const bool showMappings = arguments.removeAll(QStringLiteral("--mappings")) > 0;
    const int runs = arguments.isEmpty() ? 5 : std::max(1, arguments.first().toInt());

    XvfbDisplay display;
    if (const QString failure = display.start(kScreen); !failure.isEmpty()) {
        std::fprintf(stderr, "Xvfb cannot start: %s\n", qPrintable(failure));
        return 1;
    }
    PrivateBus bus;
    DaemonSimProcess daemon;
    BackendSimProcess backend;
    if (bus.address().isEmpty() ||
        !daemon.start({QStringLiteral("--transition-delay-ms"), QStringLiteral("50")}) ||
        !backend.start({QStringLiteral("--demo-family")})) {
        std::fprintf(stderr, "the private bus or a simulator did not start\n");
        return 1;
    }
    QProcessEnvironment environment = display.environment();
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
    environment.insert(QStringLiteral("KINDREL_DAEMON_SOCKET"), daemon.socketPath());
    environment.insert(QStringLiteral("KINDREL_BACKEND_URL"), backend.baseUrl());
    environment.insert(QStringLiteral("KINDREL_NO_AUTOSTART"), QStringLiteral("1"));
    const FinishedProcess pairing =
        runToEnd(builtProgram("KINDREL_DEMO_PAIR"), {backend.pairingCode()}, environment);
    if (pairing.exitCode != 0) {
        std::fprintf(stderr, "pairing failed: %s\n", qPrintable(pairing.standardError));
        return 1;
    }

    const Subject app{"kindrel", "KINDREL_APP_BINARY", QStringLiteral("Kindrel \u2014 Protected")};
    const Subject bare{"bare tray app", "KINDREL_BARE_TRAY_APP", QStringLiteral("Bare tray app")};
    QList<Run> appRuns;
    QList<Run> bareRuns;
    for (int n = 0; n < runs; ++n)
        for (const auto& [subject, results] :
             {std::pair{&app, &appRuns}, std::pair{&bare, &bareRuns}}) {
            const auto run =
                measure(*subject, bus, display, environment, 2 * n + int(subject == &bare));
            if (!run)
                return 1;
            results->append(*run);
        }

    std::printf("median of %d runs  start ms  idle Pss MiB  idle Rss MiB  click answered ms  "
                "mapped ms  open Pss MiB\n",
                runs);
    const Summary appSummary = summarise(appRuns);
    const Summary bareSummary = summarise(bareRuns);
    printSummary(app.label, appSummary);
    printSummary(bare.label, bareSummary);
    std::printf("idle ratio kindrel / bare tray app: Pss %.2f, Rss %.2f\n",
                appSummary.idlePss / bareSummary.idlePss, appSummary.idleRss / bareSummary.idleRss);
    if (showMappings)
        printMappingDifferences(appRuns.last().idleMappings, bareRuns.last().idleMappings);
    return 0;
}
