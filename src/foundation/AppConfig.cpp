/*
 * Builds the program's settings from environment variables over built-in defaults and shares one
 * finished set between threads. load() reads and checks the environment and returns either a
 * config or a message. current() calls it when no set is in force, and publishes the result
 * through an atomic pointer. reload() clears that pointer, so the next current() reads the
 * environment again. The URL checks return an empty string for an acceptable value and a message
 * otherwise.
 */
#include "foundation/AppConfig.h"

#include "BuildInfo.h"

#include <QHostAddress>
#include <QUrl>

#include <atomic>
#include <cmath>
#include <memory>
#include <mutex>
#include <vector>

namespace kindrel {

namespace {

// A variable that is set but empty counts as unset and gives the fallback.
QString envOr(const char* name, const char* fallback) {
    const QString value = qEnvironmentVariable(name);
    return value.isEmpty() ? QString::fromUtf8(fallback) : value;
}

bool isLoopbackHost(const QString& host) {
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

// Removes the whole run of slashes, so "x//" becomes "x".
QString withoutTrailingSlashes(QString url) {
    while (url.endsWith(QLatin1Char('/')))
        url.chop(1);
    return url;
}

// Serves as the starting point of load() and, unchanged, as the settings in force when load()
// fails.
AppConfig defaults() {
    AppConfig config;
    config.daemonSocket = QString::fromUtf8(build::kDefaultDaemonSocket);
    config.backendBaseUrl = QString::fromUtf8(build::kDefaultBackendUrl);
    config.dnsServerHost = QString::fromUtf8(build::kDefaultDnsServerHost);
    config.websiteUrl = QString::fromUtf8(build::kDefaultWebsiteUrl);
    config.supportUrl = QString::fromUtf8(build::kDefaultSupportUrl);
    config.privacyUrl = QString::fromUtf8(build::kDefaultPrivacyUrl);
    config.accountUrl = QString::fromUtf8(build::kDefaultAccountUrl);
    return config;
}

// The settings in force, readable from any thread. A set that reload() replaces is kept, not
// freed, because another thread may still hold the reference current() gave it; only tests
// reload, so few pile up. The store itself is never destroyed: pool threads may read the
// settings while the process exits.
struct Store {
    std::mutex mutex; // serialises building and replacing
    // Null means that the next current() has to build a set.
    std::atomic<const AppConfig*> current{nullptr};
    std::vector<std::unique_ptr<const AppConfig>> built;
};

// C++ initialises a local static once even when several threads arrive together, so they all get
// the same store and mutex.
Store& store() {
    static Store* const instance = new Store;
    return *instance;
}

} // namespace

QString AppConfig::checkBackendUrl(const QString& text) {
    // Strict mode rejects malformed text instead of repairing it, so the text that was checked is
    // the text that is used.
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return QStringLiteral("the backend URL \"%1\" is not a valid absolute URL").arg(text);
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return {};
    if (scheme == QLatin1String("http") && isLoopbackHost(url.host()))
        return {};
    if (scheme == QLatin1String("http"))
        return QStringLiteral("the backend URL \"%1\" uses plain http; only https is allowed "
                              "(plain http only for loopback hosts such as 127.0.0.1)")
            .arg(text);
    return QStringLiteral("the backend URL \"%1\" must use https").arg(text);
}

// The account link is returned after the switch, so every path returns a URL. Leaving out a
// default label lets the compiler warn when a new link is not handled.
const QString& AppConfig::webLinkUrl(WebLink link) const {
    switch (link) {
    case WebLink::website:
        return websiteUrl;
    case WebLink::support:
        return supportUrl;
    case WebLink::privacy:
        return privacyUrl;
    case WebLink::account:
        break;
    }
    return accountUrl;
}

const char* AppConfig::webLinkVariable(WebLink link) {
    switch (link) {
    case WebLink::website:
        return "KINDREL_WEBSITE_URL";
    case WebLink::support:
        return "KINDREL_SUPPORT_URL";
    case WebLink::privacy:
        return "KINDREL_PRIVACY_URL";
    case WebLink::account:
        break;
    }
    return "KINDREL_ACCOUNT_URL";
}

// Stricter than the backend check: plain http is refused for loopback hosts too.
QString AppConfig::checkWebLinkUrl(const QString& text) {
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.isRelative() || url.host().isEmpty())
        return QStringLiteral("\"%1\" is not a valid absolute URL").arg(text);
    if (url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0)
        return QStringLiteral("\"%1\" must use https").arg(text);
    return {};
}

AppConfig::LoadResult AppConfig::load() {
    AppConfig config = defaults();
    config.daemonSocket = envOr("KINDREL_DAEMON_SOCKET", build::kDefaultDaemonSocket);
    config.backendBaseUrl =
        withoutTrailingSlashes(envOr("KINDREL_BACKEND_URL", build::kDefaultBackendUrl));
    config.dnsServerHost = envOr("KINDREL_DNS_SERVER_HOST", build::kDefaultDnsServerHost);
    // Has no built-in fallback; an empty path means that no extra certificates were named.
    config.extraCaCertsPath = qEnvironmentVariable("KINDREL_EXTRA_CA_CERTS");
    config.websiteUrl = envOr(webLinkVariable(WebLink::website), build::kDefaultWebsiteUrl);
    config.supportUrl = envOr(webLinkVariable(WebLink::support), build::kDefaultSupportUrl);
    config.privacyUrl = envOr(webLinkVariable(WebLink::privacy), build::kDefaultPrivacyUrl);
    config.accountUrl = envOr(webLinkVariable(WebLink::account), build::kDefaultAccountUrl);

    const QString scaleText = qEnvironmentVariable("KINDREL_TIME_SCALE");
    if (!scaleText.isEmpty()) {
        bool ok = false;
        const double scale = scaleText.toDouble(&ok);
        // Written as !(scale > 0) so that NaN is refused along with zero and negative numbers; the
        // isfinite test then refuses infinity.
        if (!ok || !(scale > 0) || !std::isfinite(scale))
            return {std::nullopt,
                    QStringLiteral("KINDREL_TIME_SCALE must be a positive number, got \"%1\"")
                        .arg(scaleText)};
        config.timeScale = scale;
    }
    const QString noAutostart = qEnvironmentVariable("KINDREL_NO_AUTOSTART");
    // Unset, empty and "0" keep the login item, "1" turns it off, and anything else, such as
    // "true", fails the load.
    if (!noAutostart.isEmpty() && noAutostart != QLatin1String("0") &&
        noAutostart != QLatin1String("1"))
        return {std::nullopt,
                QStringLiteral("KINDREL_NO_AUTOSTART must be 1 or 0, got \"%1\"").arg(noAutostart)};
    config.registerLoginItem = noAutostart != QLatin1String("1");
    // Checks the URL after its trailing slashes are gone, in the form that is stored. The web
    // links are not checked here, so a bad one does not fail the load.
    if (const QString problem = checkBackendUrl(config.backendBaseUrl); !problem.isEmpty())
        return {std::nullopt, QStringLiteral("KINDREL_BACKEND_URL: ") + problem};
    return {config, {}};
}

const AppConfig& AppConfig::current() {
    Store& settings = store();
    // The usual path takes no lock. Acquire pairs with the release store below, so a thread that
    // sees the pointer also sees the finished settings behind it.
    if (const AppConfig* config = settings.current.load(std::memory_order_acquire))
        return *config;
    const std::lock_guard lock(settings.mutex);
    // Another thread may have built the set while this one waited for the lock. Relaxed is enough
    // because the mutex already orders the two.
    if (const AppConfig* config = settings.current.load(std::memory_order_relaxed))
        return *config;
    const LoadResult result = load();
    // A failed load drops every environment value, not just the bad one: an invalid time scale
    // also puts the daemon socket back to its default. The message is not reported from here.
    settings.built.push_back(
        std::make_unique<const AppConfig>(result.config ? *result.config : defaults()));
    // Published only once the vector owns the set. Later growth of the vector moves the owning
    // pointers but not the settings, so references already handed out stay valid.
    settings.current.store(settings.built.back().get(), std::memory_order_release);
    return *settings.built.back();
}

void AppConfig::reload() {
    Store& settings = store();
    const std::lock_guard lock(settings.mutex);
    // Takes the lock so that a build already under way finishes first; otherwise it could publish
    // settings read before the reset and undo it.
    settings.current.store(nullptr, std::memory_order_release);
}

// Shows the values held by this object, not the raw environment: the backend URL appears without
// trailing slashes, and KINDREL_NO_AUTOSTART=0 is listed as unset because only the resulting flag
// is kept.
QStringList AppConfig::describe() const {
    const auto row = [](const char* name, const QString& value, const QString& what) {
        // One arg() call fills all three places in a single pass, so a value that itself contains
        // "%3" is printed as it is.
        return QStringLiteral("  %1 = %2\n      %3")
            .arg(QLatin1String(name), value.isEmpty() ? QStringLiteral("(unset)") : value, what);
    };
    const auto webLinkRow = [&](WebLink link, const char* label) {
        return row(webLinkVariable(link), webLinkUrl(link),
                   QStringLiteral("settings window link \"%1\" (https; an invalid value "
                                  "disables the link)")
                       .arg(QLatin1String(label)));
    };
    return {
        row("KINDREL_DAEMON_SOCKET", daemonSocket, "Unix socket of the filtering daemon"),
        row("KINDREL_BACKEND_URL", backendBaseUrl,
            "family backend base URL (https; plain http only for loopback hosts)"),
        row("KINDREL_DNS_SERVER_HOST", dnsServerHost, "filtering DNS server host name"),
        row("KINDREL_EXTRA_CA_CERTS", extraCaCertsPath,
            "PEM file of extra trusted CA certificates"),
        row("KINDREL_TIME_SCALE", QString::number(timeScale),
            "factor applied to every timer (tests and demos)"),
        row("KINDREL_NO_AUTOSTART", registerLoginItem ? QString() : QStringLiteral("1"),
            "1: never write the login (XDG autostart) entry; scripts/demo sets it"),
        webLinkRow(WebLink::website, "Website"),
        webLinkRow(WebLink::support, "Support"),
        webLinkRow(WebLink::privacy, "Privacy"),
        webLinkRow(WebLink::account, "Manage Account"),
    };
}

} // namespace kindrel
