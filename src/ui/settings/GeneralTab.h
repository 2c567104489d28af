#pragma once

#include <QScrollArea>

namespace kindrel {

class PairingSection;
class UpdateChannelSection;
class UpdatesSection;

// The "General" tab, scrolling vertically, top to bottom: the Update Channel section while it
// is visible (with the divider above it), a divider, the Updates section, a divider, the
// Pairing section. So the tab always begins with a divider.
class GeneralTab : public QScrollArea {
    Q_OBJECT
public:
    explicit GeneralTab(QWidget* parent = nullptr);

    void render();

private:
    UpdateChannelSection* m_channel;
    UpdatesSection* m_updates;
    PairingSection* m_pairing;
};

} // namespace kindrel
