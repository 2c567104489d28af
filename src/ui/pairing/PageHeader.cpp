/*
 * Stacks a symbol, a title and an optional caption. Symbol, title and spacing are fixed at
 * construction, while the caption comes with each render, which also renews the styles.
 */
#include "ui/pairing/PageHeader.h"

#include "ui/kit/Symbols.h"

#include <QLabel>
#include <QVBoxLayout>

namespace kindrel {

namespace {
constexpr int kHeaderSymbolSize = 48;
} // namespace

PageHeader::PageHeader(QString symbol, ThemeColor symbolColor, const QString& title, int spacing,
                       QWidget* parent)
    : QWidget(parent)
    , m_symbol(std::move(symbol))
    , m_symbolColor(symbolColor)
    , m_icon(new QLabel(this))
    , m_title(new QLabel(title, this))
    , m_caption(new QLabel(this)) {
    m_icon->setFixedSize(kHeaderSymbolSize, kHeaderSymbolSize);
    m_title->setObjectName(QStringLiteral("pageTitle"));
    m_title->setAlignment(Qt::AlignCenter);
    m_caption->setObjectName(QStringLiteral("pageCaption"));
    m_caption->setAlignment(Qt::AlignCenter);
    m_caption->setWordWrap(true);
    m_caption->hide();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    layout->addWidget(m_icon, 0, Qt::AlignHCenter);
    layout->addWidget(m_title);
    layout->addWidget(m_caption);
}

void PageHeader::render(const QString& caption) {
    setSymbol(m_icon, m_symbol, themeColor(m_symbolColor), kHeaderSymbolSize);
    applyTextStyle(m_title, TextStyle::title2);
    // Only the weight is changed, on the font the style has just given the label; as the style is
    // applied at each render, the weight has to be put back each time too.
    QFont titleFont = m_title->font();
    titleFont.setWeight(QFont::DemiBold);
    m_title->setFont(titleFont);
    // A hidden caption takes neither height nor spacing in the layout, so a page that renders
    // without one, as the confirmation page does, has no gap under its title.
    m_caption->setVisible(!caption.isEmpty());
    applyTextStyle(m_caption, TextStyle::caption, ThemeColor::secondary);
    m_caption->setText(caption);
}

} // namespace kindrel
