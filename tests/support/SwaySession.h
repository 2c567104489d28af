#pragma once

#include "support/ProcessRunner.h"

#include <QColor>
#include <QImage>
#include <QProcessEnvironment>
#include <QRect>
#include <QSize>
#include <QTemporaryDir>

#include <memory>
#include <optional>

namespace kindrel::test {

class PrivateBus;

// A window as sway arranges it.
struct SwayWindow {
    QString appId;
    QString title;
    // The window's frame on the output, borders and title bar included.
    QRect frame;
    // The size of what the client draws.
    QSize contentSize;
    bool isFloating = false;
};

// A Wayland desktop of the test's own: sway on its headless backend with the pixman renderer,
// one output, and swaybar (a StatusNotifierItem host) as its panel on the given bus. sway
// refuses to run as root, so under root it runs as "nobody" with a runtime directory of its
// own; the test and the app, as root, still reach its sockets.
class SwaySession {
public:
    SwaySession() = default;
    ~SwaySession();
    SwaySession(const SwaySession&) = delete;
    SwaySession& operator=(const SwaySession&) = delete;

    // Starts the compositor with a bar of that colour at the top, or none; the reason when it
    // cannot start. The bus must admit any user.
    QString start(const PrivateBus& bus, QSize output, std::optional<QColor> barBackground);
    // Replaces the bar (a new swaybar starts) or removes it; the reason when sway refuses.
    QString setBar(std::optional<QColor> barBackground);
    static constexpr int kBarHeight = 28;

    // The environment for a client: the compositor's socket, Qt on its Wayland platform, a
    // runtime directory of the client's own.
    QProcessEnvironment
    clientEnvironment(QProcessEnvironment base = QProcessEnvironment::systemEnvironment()) const;
    FinishedProcess swaymsg(const QStringList& arguments) const;
    // The windows on the output, tiled and floating.
    QList<SwayWindow> windows() const;
    // The whole output, taken with grim; null when that fails.
    QImage screenshot() const;
    // What sway (and the bar it runs) wrote to standard error.
    QString log() const { return m_sway ? m_sway->standardError() : QString(); }

private:
    QString writeConfig(std::optional<QColor> barBackground) const;
    QString ipcSocket() const;

    QTemporaryDir m_dir;
    QString m_runtimeDir;
    QString m_clientRuntimeDir;
    QSize m_output;
    std::unique_ptr<ChildProcess> m_sway;
};

} // namespace kindrel::test
