/*
 * Keeps a table of running timers, so that an interval's end can be logged with its name and
 * duration from the id alone. Beginning an interval inserts an entry and ending it takes the entry
 * out, both under the table's mutex. Log lines are written after the mutex is released, so logging
 * never holds up another thread's interval.
 */
#include "foundation/Signposts.h"

#include "foundation/Log.h"

#include <QElapsedTimer>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>

#include <utility>

namespace kindrel {

namespace {

struct OpenInterval {
    QString name;
    QElapsedTimer timer;
};

// Intervals are begun on one thread and may end on another (the socket reader).
struct IntervalTable {
    QMutex mutex;
    QHash<Signposts::IntervalId, OpenInterval> open;
    // Counting starts at 1, so 0 is not handed out as an id.
    Signposts::IntervalId nextId = 1;
};

IntervalTable& intervals() {
    static IntervalTable table;
    return table;
}

} // namespace

Signposts::IntervalId Signposts::beginInterval(const QString& name) {
    IntervalTable& table = intervals();
    IntervalId id = 0;
    {
        QMutexLocker lock(&table.mutex);
        // Two intervals of the same name get different ids and can overlap.
        id = table.nextId++;
        OpenInterval interval{name, {}};
        interval.timer.start();
        table.open.insert(id, std::move(interval));
    }
    log::pointsOfInterest.info(QStringLiteral("begin %1 #%2").arg(name).arg(id));
    return id;
}

void Signposts::endInterval(IntervalId id) {
    IntervalTable& table = intervals();
    OpenInterval interval;
    {
        QMutexLocker lock(&table.mutex);
        auto it = table.open.find(id);
        // Also the path for an id that was already ended, since the first end erased its entry.
        if (it == table.open.end())
            return;
        interval = std::move(it.value());
        table.open.erase(it);
    }
    log::pointsOfInterest.info(QStringLiteral("end %1 #%2 (%3 ms)")
                                   .arg(interval.name)
                                   .arg(id)
                                   .arg(interval.timer.elapsed()));
}

void Signposts::event(const QString& name) {
    log::pointsOfInterest.info(QStringLiteral("event %1").arg(name));
}

} // namespace kindrel
