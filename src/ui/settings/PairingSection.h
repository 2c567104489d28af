#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

namespace kindrel {

class SettingsRowList;
class WebLinkButton;

// The General tab's Pairing section: whether and how this computer is paired, "Manage
// Account" and "Unpair Device" (no confirmation) while it is.
class PairingSection : public QWidget {
    Q_OBJECT
public:
    explicit PairingSection(QWidget* parent = nullptr);

    void render();

private:
    void unpair();

    QLabel* m_headline;
    SettingsRowList* m_rows;
    WebLinkButton* m_manageAccount;
    QPushButton* m_unpair;
};

} // namespace kindrel
