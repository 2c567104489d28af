#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace kindrel {

// The web pages the settings window links to.
enum class WebLink { website, support, privacy, account };

// The deployment settings. Defaults are compiled in (CMake cache variables); each can be
// overridden by its environment variable.
struct AppConfig {
    QString daemonSocket;     // KINDREL_DAEMON_SOCKET
    QString backendBaseUrl;   // KINDREL_BACKEND_URL, without a trailing slash
    QString dnsServerHost;    // KINDREL_DNS_SERVER_HOST
    QString extraCaCertsPath; // KINDREL_EXTRA_CA_CERTS, empty when unset
    double timeScale = 1.0;   // KINDREL_TIME_SCALE
    // The web links as configured (KINDREL_WEBSITE_URL, ..._SUPPORT_URL, ..._PRIVACY_URL,
    // ..._ACCOUNT_URL). They are checked where they are used: an invalid one disables its
    // link and never stops start-up.
    QString websiteUrl;
    QString supportUrl;
    QString privacyUrl;
    QString accountUrl;

    // False with KINDREL_NO_AUTOSTART=1 (demo builds): the launch writes no login item.
    bool registerLoginItem = true;

    struct LoadResult;
    // Reads the environment over the compiled defaults and checks every value.
    static LoadResult load();

    // The settings in force: loaded on first use (start-up loads them on the main thread
    // before any other thread runs). Safe to call from any thread; the reference stays valid
    // for the life of the process. Start-up refuses an invalid environment before anything
    // calls this; should a value still be invalid here, its default is used.
    static const AppConfig& current();
    // Re-reads the environment at the next current() (tests that change it between cases).
    static void reload();

    // The https-only rule: https anywhere, plain http only for loopback hosts.
    // Returns an empty string when the URL is acceptable, else the reason it is not.
    static QString checkBackendUrl(const QString& url);

    // The configured URL of a web link, and the environment variable that overrides it.
    const QString& webLinkUrl(WebLink link) const;
    static const char* webLinkVariable(WebLink link);
    // A web link must be an absolute https URL with a host. Returns an empty string when the
    // URL is acceptable, else the reason it is not.
    static QString checkWebLinkUrl(const QString& url);

    // One line per setting ("NAME  value  (description)") for --help.
    QStringList describe() const;
};

struct AppConfig::LoadResult {
    std::optional<AppConfig> config;
    QString error; // set when config is absent: why start-up must stop
};

} // namespace kindrel
