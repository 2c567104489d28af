#pragma once

#include <chrono>

namespace kindrel {

// The waits of the daemon link; each runs through scaled().
namespace DaemonClientTiming {
using namespace std::chrono_literals;
inline constexpr std::chrono::seconds kSafetyTimeout = 45s;           // protection transition
inline constexpr std::chrono::seconds kFirstReconnectDelay = 3s;      // also after a subscribe
inline constexpr std::chrono::seconds kMaxReconnectDelay = 30s;       // doubling stops here
inline constexpr std::chrono::seconds kDeferredServicesFallback = 5s; // after connect()
inline constexpr std::chrono::seconds kUpToDateDisplay = 5s;          // "update_up_to_date"
inline constexpr std::chrono::seconds kCachedStateMaxAge = 3600s;     // restored at construction
inline constexpr std::chrono::seconds kCacheTimestampRefresh = 60s;   // an unchanged cache's age
} // namespace DaemonClientTiming

} // namespace kindrel
