#pragma once

#include <QWidget>

class QLabel;

namespace kindrel {

class Spinner;
class VersionLabel;
class WebLinkButton;

// The "About" tab, centred: the logo, the name, the version text, the update status line, the
// links "Website", "Support" and "Privacy", and the rights notice with the current year.
class AboutTab : public QWidget {
    Q_OBJECT
public:
    explicit AboutTab(QWidget* parent = nullptr);

    void render();
    // The version text, which carries the hidden beta-channel unlock.
    VersionLabel* versionLabel() const { return m_version; }

private:
    void renderUpdateLine();

    QLabel* m_logo;
    QLabel* m_name;
    VersionLabel* m_version;
    QWidget* m_updateLine;
    Spinner* m_updateProgress;
    QLabel* m_updateSymbol;
    QLabel* m_updateText;
    QList<WebLinkButton*> m_links;
    QLabel* m_rights;
};

} // namespace kindrel
