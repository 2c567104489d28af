/*
 * Shows one UpdateBannerContent at a time as a single row. The constructor creates every child
 * once and lays them out together; render then looks at which alternative the variant holds, makes
 * that case's children visible through showOnly and fills them in. The text label serves both the
 * installing and the offered case, so each branch sets its text and style afresh. A button click
 * is only passed on as installRequested; the installing happens elsewhere.
 */
#include "ui/menu/UpdateBanner.h"

#include "ui/kit/ProminentButton.h"
#include "ui/kit/Spinner.h"
#include "ui/kit/Symbols.h"
#include "ui/kit/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include <algorithm>
#include <cmath>

namespace kindrel {

namespace {
// The bar counts in thousandths, so a download moves smoothly.
constexpr int kProgressSteps = 1000;
constexpr int kPercentageWidth = 32;

// Maps a fraction to bar steps: 0.4567 gives 456, and 1.7 or infinity gives 1000. NaN needs its
// own test because std::clamp hands it back unchanged and casting it to int is undefined.
int progressValue(double fraction) {
    if (std::isnan(fraction))
        return 0;
    return static_cast<int>(std::clamp(fraction, 0.0, 1.0) * kProgressSteps);
}
} // namespace

UpdateBanner::UpdateBanner(QWidget* parent)
    : QWidget(parent)
    , m_spinner(new Spinner(this, Spinner::kSmallDiameter))
    , m_icon(new QLabel(this))
    , m_text(new QLabel(this))
    , m_progress(new QProgressBar(this))
    , m_percentage(new QLabel(this))
    , m_button(new ProminentButton(QString(), this)) {
    setObjectName(QStringLiteral("updateBanner"));
    setAccessibleName(QStringLiteral("Update"));
    m_spinner->setObjectName(QStringLiteral("updateSpinner"));
    m_icon->setObjectName(QStringLiteral("updateIcon"));
    m_text->setObjectName(QStringLiteral("updateText"));
    m_text->setWordWrap(true);
    m_text->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_progress->setObjectName(QStringLiteral("updateProgress"));
    m_progress->setAccessibleName(QStringLiteral("Download progress"));
    m_progress->setRange(0, kProgressSteps);
    m_progress->setTextVisible(false);
    m_progress->setMaximumHeight(6);
    m_percentage->setObjectName(QStringLiteral("updatePercentage"));
    m_percentage->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_button->setObjectName(QStringLiteral("updateButton"));
    m_button->setAutoDefault(false);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 0, 4, 0);
    row->setSpacing(8);
    row->addWidget(m_spinner);
    row->addWidget(m_icon, 0, Qt::AlignTop);
    // The bar and the text both take the spare width, but render never shows them together, and a
    // hidden widget takes no room in the layout.
    row->addWidget(m_progress, 1);
    row->addWidget(m_percentage);
    row->addWidget(m_text, 1);
    row->addWidget(m_button);

    connect(m_button, &QPushButton::clicked, this, &UpdateBanner::installRequested);
}

void UpdateBanner::showOnly(std::initializer_list<QWidget*> shown) {
    // The casts give the list one element type, which the loop needs to deduce it. A child added
    // to the banner must be listed here too, or it keeps its visibility from one case to the next.
    for (QWidget* child : {static_cast<QWidget*>(m_spinner), static_cast<QWidget*>(m_icon),
                           static_cast<QWidget*>(m_text), static_cast<QWidget*>(m_progress),
                           static_cast<QWidget*>(m_percentage), static_cast<QWidget*>(m_button)})
        child->setVisible(std::find(shown.begin(), shown.end(), child) != shown.end());
}

void UpdateBanner::render(const UpdateBannerContent& content) {
    if (const auto* installing = std::get_if<UpdateInstalling>(&content)) {
        showOnly({m_spinner, m_text});
        const ColoredText text = installingUpdateText(installing->isMandatory);
        m_text->setText(text.text);
        applyTextStyle(m_text, TextStyle::caption, text.color);
    } else if (const auto* downloading = std::get_if<UpdateDownloading>(&content)) {
        const auto percentage = percentageText(downloading->progress);
        m_progress->setValue(progressValue(downloading->progress));
        m_percentage->setText(percentage.value_or(QString()));
        // Styled before the width is measured, because fontMetrics reads the font the label has at
        // that moment.
        applyTextStyle(m_percentage, TextStyle::caption, ThemeColor::secondary);
        // 32 points wide, as long as the widest percentage fits there: with a large text size
        // the frame grows rather than cut the digits off.
        m_percentage->setFixedWidth(
            std::max(kPercentageWidth,
                     m_percentage->fontMetrics().horizontalAdvance(QStringLiteral("100%"))));
        // Infinity has no percentage text and shows a full bar alone; NaN shows an empty one.
        if (percentage)
            showOnly({m_progress, m_percentage});
        else
            showOnly({m_progress});
    } else if (const auto* offered = std::get_if<UpdateOffered>(&content)) {
        showOnly({m_icon, m_text, m_button});
        // Colours the text only; the icon takes its colour from offeredUpdateSymbol.
        const ThemeColor color = offered->isMandatory ? ThemeColor::orange : ThemeColor::secondary;
        const ColoredSymbol symbol = offeredUpdateSymbol(offered->isMandatory);
        setSymbol(m_icon, symbol.name, themeColor(symbol.color), captionIconSize());
        m_text->setText(
            updateBannerText(offered->version, offered->isReadyToInstall, offered->isMandatory));
        applyTextStyle(m_text, TextStyle::caption, color);
        // The label is also set as the accessible name, which assistive tools read in place of the
        // button's text, so the two must change together.
        const QString label =
            offered->isReadyToInstall ? QStringLiteral("Restart") : QStringLiteral("Update");
        m_button->setText(label);
        m_button->setAccessibleName(label);
        // Until the update is ready, "Update" shows greyed out and a click on it emits nothing.
        m_button->setEnabled(offered->isReadyToInstall);
        m_button->setFont(themeFont(TextStyle::subheadline));
    } else {
        // Hides the children but leaves the banner's own visibility alone.
        showOnly({});
    }
}

} // namespace kindrel
