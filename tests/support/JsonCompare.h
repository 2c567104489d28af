#pragma once

#include <QByteArray>
#include <QString>
#include <QTest>

#include <nlohmann/json.hpp>

namespace kindrel::test {

// A JSON text parsed for comparison; a discarded value when it is not JSON.
inline nlohmann::json parsedJson(const QByteArray& text) {
    return nlohmann::json::parse(text.toStdString(), nullptr, false);
}

// Compares two JSON values by their compact text, with object keys in order, so key order
// does not matter but the kind of number does (1 is not 1.0). A failure shows both sides.
inline bool compareJson(const nlohmann::json& actual, const nlohmann::json& expected,
                        const char* actualExpression, const char* expectedExpression,
                        const char* file, int line) {
    return QTest::qCompare(QString::fromStdString(actual.dump()),
                           QString::fromStdString(expected.dump()), actualExpression,
                           expectedExpression, file, line);
}

} // namespace kindrel::test

// QCOMPARE for JSON values: anything a nlohmann::json can be made from on either side.
#define QCOMPARE_JSON(actual, expected)                                                            \
    do {                                                                                           \
        if (!kindrel::test::compareJson(nlohmann::json(actual), nlohmann::json(expected), #actual, \
                                        #expected, __FILE__, __LINE__))                            \
            return;                                                                                \
    } while (false)
