/*
 * Scales the suite's 30-second wait ceiling from an environment variable: 3 gives 90000 ms, while
 * unset, non-numeric, zero, negative or NaN values leave 30000.
 */
#include "support/TestTimeouts.h"

#include <QtGlobal>

#include <cmath>

namespace kindrel::test {

namespace {
constexpr int kBaseCeilingMs = 30000;
} // namespace

int waitCeilingMs() {
    bool isNumber = false;
    const double scale = qEnvironmentVariable("KINDREL_TEST_TIMEOUT_SCALE").toDouble(&isNumber);
    if (!isNumber || !(scale > 0))
        return kBaseCeilingMs;
    return int(std::lround(kBaseCeilingMs * scale));
}

} // namespace kindrel::test
