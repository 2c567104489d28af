#pragma once

#include <QLabel>
#include <QTimer>
#include <QVariantAnimation>

#include <chrono>

namespace kindrel {

// The About tab's version text. It also carries the hidden unlock of the beta update channel:
// an Alt-click on it, or Ctrl+Shift+Alt+B anywhere in its window while the text shows (the
// About tab), flips the unlock, and the text shows the accent colour for a moment to
// acknowledge it.
class VersionLabel : public QLabel {
    Q_OBJECT
public:
    // How long the text stays highlighted after a flip.
    static constexpr std::chrono::milliseconds kHighlightDuration{800};
    // How long the colour takes to ease into and out of the highlight.
    static constexpr std::chrono::milliseconds kColorChangeDuration{300};

    explicit VersionLabel(QWidget* parent = nullptr);

    bool isHighlighted() const { return m_highlight.isActive(); }
    // The colour the text is drawn in at this moment.
    QColor textColor() const;

    // Accent while highlighted, else secondary: a change of the two is eased, a palette change
    // is followed at once. Rendered by its window; a flip and the end of the highlight mark the
    // window dirty.
    void render();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void toggleBetaChannelUnlock();
    void setTextColor(const QColor& color);

    QTimer m_highlight;
    QVariantAnimation m_colorChange;
    // Whether the last render showed the highlight, to ease only a change of it.
    bool m_shownHighlighted = false;
};

} // namespace kindrel
