#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

namespace kindrel {

class SettingsRowList;

// The "Diagnostics" tab: the Protection Status section, a divider, and the Actions section
// ("Refresh Status", "Export Diagnostics...", "Reset All Settings").
class DiagnosticsTab : public QWidget {
    Q_OBJECT
public:
    explicit DiagnosticsTab(QWidget* parent = nullptr);

    void render();

private:
    void refreshStatus();
    void resetAllSettings();

    QLabel* m_statusHeadline;
    SettingsRowList* m_rows;
    QLabel* m_actionsHeadline;
    QPushButton* m_refresh;
    QPushButton* m_export;
    QPushButton* m_reset;
};

} // namespace kindrel
