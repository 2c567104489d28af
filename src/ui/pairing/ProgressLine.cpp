#include "ui/pairing/ProgressLine.h"

#include "ui/kit/Spinner.h"
#include "ui/kit/Theme.h"

#include <QLabel>
#include <QVBoxLayout>

namespace kindrel {

ProgressLine::ProgressLine(QWidget* parent)
    : QWidget(parent)
    , m_label(new QLabel(this)) {
    auto* spinner = new Spinner(this, Spinner::kSmallDiameter);
    m_label->setObjectName(QStringLiteral("progressText"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    layout->addWidget(spinner, 0, Qt::AlignHCenter);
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
