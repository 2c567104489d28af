/*
 * Runs decodeUtf8 over well-formed and malformed byte sequences, checking that malformed input
 * gives no text at all and that accepted text encodes back to the same bytes.
 */
#include "foundation/Utf8.h"
#include "support/TestEnvironment.h"

using namespace kindrel;

class Utf8Test : public QObject {
    Q_OBJECT
private slots:
    void strictDecoding_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("valid");
        QTest::newRow("ascii") << QByteArray("{}") << true;
        QTest::newRow("multi-byte") << QByteArray("\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80") << true;
        // The mark has to stay in the text; a decoder that strips it would fail the comparison of
        // bytes.
        QTest::newRow("leading byte order mark") << QByteArray("\xef\xbb\xbf{}") << true;
        QTest::newRow("lone continuation byte") << QByteArray("a\x80") << false;
        QTest::newRow("cut character") << QByteArray("\xe2\x82") << false;
        // These two bytes carry the value 0x2f, a slash, which must be written as one byte.
        QTest::newRow("overlong encoding") << QByteArray("\xc0\xaf") << false;
        QTest::newRow("encoded surrogate") << QByteArray("\xed\xa0\x80") << false;
        QTest::newRow("byte ff") << QByteArray("\xff") << false;
    }
    // Valid text converts back to the very same bytes (a byte order mark included).
    void strictDecoding() {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, valid);
        const std::optional<QString> text = decodeUtf8(bytes);
        QCOMPARE(text.has_value(), valid);
        if (text)
            QCOMPARE(text->toUtf8(), bytes);
    }
};

KINDREL_TEST_MAIN(Utf8Test)
#include "test_utf8.moc"
