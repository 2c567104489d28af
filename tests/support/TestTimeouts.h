#pragma once

// How long a test waits for something bound to happen: one ceiling for the whole suite. It is
// reached only when something is wrong; a loaded machine makes things slow, not wrong, so the
// ceiling is generous and is never a pace to wait out. KINDREL_TEST_TIMEOUT_SCALE multiplies it
// (e.g. 3 under valgrind or on a very slow machine).

#include <QTest>

namespace kindrel::test {

int waitCeilingMs();

// The ceiling in milliseconds, for QTRY_*_WITH_TIMEOUT, waitFor...() and the like.
inline const int kWaitMs = waitCeilingMs();

} // namespace kindrel::test

// Qt Test's QTRY_* macros without a timeout wait 5 s; here they wait up to the suite's ceiling.
#undef QTRY_VERIFY
#define QTRY_VERIFY(expr) QTRY_VERIFY_WITH_TIMEOUT(expr, ::kindrel::test::kWaitMs)
#undef QTRY_VERIFY2
#define QTRY_VERIFY2(expr, messageExpression)                                                      \
    QTRY_VERIFY2_WITH_TIMEOUT(expr, messageExpression, ::kindrel::test::kWaitMs)
#undef QTRY_COMPARE
#define QTRY_COMPARE(expr, expected)                                                               \
    QTRY_COMPARE_WITH_TIMEOUT(expr, expected, ::kindrel::test::kWaitMs)
#undef QTRY_COMPARE_EQ
#define QTRY_COMPARE_EQ(left, right)                                                               \
    QTRY_COMPARE_EQ_WITH_TIMEOUT(left, right, ::kindrel::test::kWaitMs)
#undef QTRY_COMPARE_NE
#define QTRY_COMPARE_NE(left, right)                                                               \
    QTRY_COMPARE_NE_WITH_TIMEOUT(left, right, ::kindrel::test::kWaitMs)
#undef QTRY_COMPARE_LT
#define QTRY_COMPARE_LT(left, right)                                                               \
    QTRY_COMPARE_LT_WITH_TIMEOUT(left, right, ::kindrel::test::kWaitMs)
#undef QTRY_COMPARE_LE
#define QTRY_COMPARE_LE(left, right)                                                               \
    QTRY_COMPARE_LE_WITH_TIMEOUT(left, right, ::kindrel::test::kWaitMs)
#undef QTRY_COMPARE_GT
#define QTRY_COMPARE_GT(left, right)                                                               \
    QTRY_COMPARE_GT_WITH_TIMEOUT(left, right, ::kindrel::test::kWaitMs)
#undef QTRY_COMPARE_GE
#define QTRY_COMPARE_GE(left, right)                                                               \
    QTRY_COMPARE_GE_WITH_TIMEOUT(left, right, ::kindrel::test::kWaitMs)
