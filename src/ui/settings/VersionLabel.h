#pragma once

#include <QLabel>
#include <QTimer>

#include <chrono>

class QWidget;

namespace kindrel {

// The About tab's version text. It also carries the hidden unlock of the beta update channel:
// an Alt-click on it, or Ctrl+Shift+Alt+B anywhere in its window, flips the unlock, and the
// text shows the accent colour for a moment to acknowledge it.
class VersionLabel : public QLabel {
    Q_OBJECT
public:
    // How long the text stays highlighted after a flip.
    static constexpr std::chrono::milliseconds kHighlightDuration{800};

    explicit VersionLabel(QWidget* parent = nullptr);

    // Makes Ctrl+Shift+Alt+B flip the unlock while `window` is the active window.
    void installShortcutOn(QWidget* window);

    bool isHighlighted() const { return m_highlight.isActive(); }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void toggleBetaChannelUnlock();
    void render();

    QTimer m_highlight;
};

} // namespace kindrel
