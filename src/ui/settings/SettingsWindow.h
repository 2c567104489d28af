#pragma once

#include <QWidget>

class QTabWidget;

namespace kindrel {

class AboutTab;
class DiagnosticsTab;
class GeneralTab;
class RenderScheduler;

// The window titled "Kindrel Settings": three tabs ("General", "Diagnostics", "About") over
// the state of the daemon link, the pairing and the reporting services, rendered again once
// per burst of their changes. Fixed size, closable but not resizable or minimisable. Closing
// only hides it: it keeps its state (tab, scroll position) for the next time it is shown.
class SettingsWindow : public QWidget {
    Q_OBJECT
public:
    explicit SettingsWindow(QWidget* parent = nullptr);

    QTabWidget* tabs() const { return m_tabs; }

signals:
    // The window is closing, by its close button or by a program's request.
    void closing();

protected:
    void closeEvent(QCloseEvent* event) override;
    // Return presses the focused button.
    void keyPressEvent(QKeyEvent* event) override;

private:
    void render();

    QTabWidget* m_tabs;
    GeneralTab* m_general;
    DiagnosticsTab* m_diagnostics;
    AboutTab* m_about;
    RenderScheduler* m_renders;
};

} // namespace kindrel
