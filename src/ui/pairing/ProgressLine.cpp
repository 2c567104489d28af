#include "ui/pairing/ProgressLine.h"

#include "ui/kit/Theme.h"

#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

namespace kindrel {

namespace {
constexpr int kBarWidth = 96;
constexpr int kBarHeight = 6;
} // namespace

ProgressLine::ProgressLine(QWidget* parent)
    : QWidget(parent)
    , m_label(new QLabel(this)) {
    // A low bar rather than the kit's spinner: the pairing window's fixed size leaves no room for
    // a taller indicator under the buttons at a large text size.
    auto* bar = new QProgressBar(this);
    bar->setRange(0, 0); // indeterminate
    bar->setTextVisible(false);
    bar->setFixedSize(kBarWidth, kBarHeight);
    m_label->setObjectName(QStringLiteral("progressText"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    layout->addWidget(bar, 0, Qt::AlignHCenter);
    layout->addWidget(m_label, 0, Qt::AlignHCenter);
    hide();
}

void ProgressLine::render(const std::optional<QString>& text) {
    setVisible(text.has_value());
    if (!text)
        return;
    applyTextStyle(m_label, TextStyle::caption, ThemeColor::secondary);
    m_label->setText(*text);
    setAccessibleName(*text);
}

} // namespace kindrel
