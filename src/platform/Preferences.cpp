/*
 * Keeps preferences as text in a per-user INI file and turns that text back into typed values on
 * reading. Typed setters format their value and pass it to put(), while typed getters go through
 * string() and parse, so text that does not parse reads as missing. Each change marks the store as
 * unwritten and calls writeBack(), which syncs at once or leaves the sync to the closing of the
 * outermost Batch.
 */
#include "platform/Preferences.h"

#include <QSettings>
#include <QVariant>

namespace kindrel {

namespace {

QSettings& store() {
    // One long-lived store: QSettings caches and writes back on its own; the main thread owns it.
    static QSettings* settings =
        new QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Kindrel"),
                      QStringLiteral("Kindrel"));
    return *settings;
}

std::optional<QVariant> storedVariant(const QString& key) {
    QSettings& settings = store();
    if (!settings.contains(key))
        return std::nullopt;
    return settings.value(key);
}

// How many batches are open, and whether the store holds writes not yet on disk; the store
// lives on the main thread, so plain variables serve.
int g_openBatches = 0;
bool g_hasUnwrittenChanges = false;

void writeBack() {
    // With two nested batches the count goes 2, 1, 0: the inner close writes nothing, the outer
    // one syncs once.
    if (g_openBatches == 0 && g_hasUnwrittenChanges) {
        store().sync();
        g_hasUnwrittenChanges = false;
    }
}

void put(const QString& key, const QString& value) {
    QSettings& settings = store();
    // Setters always store text, so comparing with a text QVariant recognises an unchanged value
    // and spares the sync.
    if (settings.contains(key) && settings.value(key) == QVariant(value))
        return;
    settings.setValue(key, value);
    g_hasUnwrittenChanges = true;
    writeBack();
}

} // namespace

std::optional<QString> Preferences::string(const QString& key) {
    const auto stored = storedVariant(key);
    if (!stored || !stored->canConvert<QString>())
        return std::nullopt;
    return stored->toString();
}

std::optional<bool> Preferences::boolean(const QString& key) {
    const auto stored = string(key);
    // The match is exact: "1" or "TRUE" reads as missing, as does an absent key, since an empty
    // optional equals neither text.
    if (stored == QLatin1String("true"))
        return true;
    if (stored == QLatin1String("false"))
        return false;
    return std::nullopt;
}

std::optional<qint64> Preferences::integer(const QString& key) {
    const auto stored = string(key);
    if (!stored)
        return std::nullopt;
    bool ok = false;
    // The whole text must be a number in range: "12" gives 12, "12.5" gives nullopt.
    const qint64 number = stored->toLongLong(&ok);
    return ok ? std::optional<qint64>(number) : std::nullopt;
}

std::optional<double> Preferences::real(const QString& key) {
    const auto stored = string(key);
    if (!stored)
        return std::nullopt;
    bool ok = false;
    const double number = stored->toDouble(&ok);
    return ok ? std::optional<double>(number) : std::nullopt;
}

void Preferences::setString(const QString& key, const QString& value) {
    put(key, value);
}

void Preferences::setBoolean(const QString& key, bool value) {
    put(key, value ? QStringLiteral("true") : QStringLiteral("false"));
}

void Preferences::setInteger(const QString& key, qint64 value) {
    put(key, QString::number(value));
}

void Preferences::setReal(const QString& key, double value) {
    // 17 significant digits bring any finite double back exactly: 0.1 is stored as
    // "0.10000000000000001".
    put(key, QString::number(value, 'g', 17));
}

void Preferences::setOptionalString(const QString& key, const std::optional<QString>& value) {
    if (value)
        setString(key, *value);
    else
        remove(key);
}

void Preferences::remove(const QString& key) {
    if (!store().contains(key))
        return;
    store().remove(key);
    g_hasUnwrittenChanges = true;
    writeBack();
}

void Preferences::clear() {
    store().clear();
    g_hasUnwrittenChanges = true;
    writeBack();
}

bool Preferences::contains(const QString& key) {
    return store().contains(key);
}

QString Preferences::filePath() {
    return store().fileName();
}

Preferences::Batch::Batch() {
    ++g_openBatches;
}

Preferences::Batch::~Batch() {
    // The count must drop first, as writeBack() does nothing while a batch is open.
    --g_openBatches;
    writeBack();
}

} // namespace kindrel
