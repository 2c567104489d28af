/*
 * Runs a private X server as a child process and talks to it through xdotool. start() must succeed
 * first, because it stores the display name that environment() puts into DISPLAY, and each xdotool
 * call takes its environment from there. The window query builds on the same path: one search for
 * the ids, then one geometry call per id.
 */
#include "support/XvfbDisplay.h"

#include "support/TestTimeouts.h"

#include <QDeadlineTimer>
#include <QMap>
#include <QRegularExpression>

namespace kindrel::test {

XvfbDisplay::~XvfbDisplay() {
    // SIGTERM and a bounded wait let the server shut down by itself before m_server is destroyed,
    // since QProcess kills a child that is still running then.
    if (m_server.state() == QProcess::Running) {
        m_server.terminate();
        m_server.waitForFinished(kWaitMs);
    }
}

QString XvfbDisplay::start(QSize screen) {
    m_screen = screen;
    endWithParent(m_server);
    m_server.start(QStringLiteral("Xvfb"),
                   {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                    QStringLiteral("0"),
                    QStringLiteral("%1x%2x24").arg(screen.width()).arg(screen.height()),
                    QStringLiteral("-nolisten"), QStringLiteral("tcp"),
                    // By default the server resets whenever its last client leaves and drops
                    // every connection still in its set-up: a panel or app starting while an
                    // xdotool query ends would be turned away with "cannot open display".
                    QStringLiteral("-noreset")});
    if (!m_server.waitForStarted(kWaitMs))
        return m_server.errorString();
    // With -displayfd the server writes its display number once it accepts clients.
    QDeadlineTimer deadline(kWaitMs);
    // Waits for a whole line, as a partial read could cut a display number such as 12 down to 1.
    // The short slices let the loop notice an exited server or the deadline soon.
    while (!m_server.canReadLine() && m_server.state() == QProcess::Running &&
           !deadline.hasExpired())
        m_server.waitForReadyRead(100);
    const QString number = QString::fromUtf8(m_server.readLine()).trimmed();
    if (number.isEmpty())
        return QString::fromUtf8(m_server.readAllStandardError()).trimmed();
    m_name = QLatin1Char(':') + number;
    return {};
}

QProcessEnvironment XvfbDisplay::environment(QProcessEnvironment base) const {
    base.insert(QStringLiteral("DISPLAY"), m_name);
    base.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    return base;
}

FinishedProcess XvfbDisplay::xdotool(const QStringList& arguments) const {
    return runToEnd(QStringLiteral("xdotool"), arguments, environment());
}

QList<XWindow> XvfbDisplay::visibleWindows(const QString& windowClass) const {
    QList<XWindow> windows;
    // xdotool takes the class as a regular expression, so the anchors keep out windows whose class
    // merely contains the name.
    const FinishedProcess search =
        xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                 QStringLiteral("--class"), QLatin1Char('^') + windowClass + QLatin1Char('$')});
    for (const QString& id : search.standardOutput.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const FinishedProcess shell =
            xdotool({QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), id});
        QMap<QString, int> values;
        // Multiline mode makes ^ and $ match at each NAME=number line of the output. The optional
        // minus admits windows that lie partly left of or above the screen.
        static const QRegularExpression line(QStringLiteral("^(\\w+)=(-?\\d+)$"),
                                             QRegularExpression::MultilineOption);
        for (auto match = line.globalMatch(shell.standardOutput); match.hasNext();) {
            const auto found = match.next();
            values[found.captured(1)] = found.captured(2).toInt();
        }
        // A window can close between the search and this call; its output then has no WIDTH and
        // the window is left out.
        if (values.contains(QStringLiteral("WIDTH")))
            windows << XWindow{id, QRect(values[QStringLiteral("X")], values[QStringLiteral("Y")],
                                         values[QStringLiteral("WIDTH")],
                                         values[QStringLiteral("HEIGHT")])};
    }
    return windows;
}

} // namespace kindrel::test
