#pragma once

#include <QString>

#include <cstdint>

namespace kindrel {

// Points of interest: named intervals and one-off events, logged in the "PointsOfInterest"
// category so start-up timing can be read from the log.
class Signposts {
public:
    using IntervalId = std::uint64_t;

    // Logs "begin <name> #<id>" and returns the id that ends this interval.
    static IntervalId beginInterval(const QString& name);
    // Logs "end <name> #<id> (<elapsed> ms)". An unknown id is ignored.
    static void endInterval(IntervalId id);
    // Logs "event <name>".
    static void event(const QString& name);
};

} // namespace kindrel
