/*
 * Builds the About page and keeps it current. The constructor creates the widgets and the texts
 * that stay the same, while render adds the styles, the logo, the year and the update state, so
 * the page is complete only after a first render. For the update line, the shared daemon client's
 * state is gathered into facts, aboutUpdateStatusLine turns these into one description, and
 * renderUpdateLine spreads that over a spinner, a symbol and a text.
 */
#include "ui/settings/AboutTab.h"

#include "daemon/DaemonClient.h"
#include "ui/display/AboutTexts.h"
#include "ui/display/UpdateTexts.h"
#include "ui/kit/Labels.h"
#include "ui/kit/Spinner.h"
#include "ui/kit/Symbols.h"
#include "ui/kit/Theme.h"
#include "ui/settings/VersionLabel.h"
#include "ui/settings/WebLinkButton.h"

#include <QDate>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <tuple>

namespace kindrel {

namespace {

constexpr int kLogoHeight = 80;
constexpr int kUpdateSymbolSize = 14;

// The values are matched by position, so their order here has to follow that of AboutUpdateFacts.
// The state is read anew at each call and nothing of it is kept in the tab.
AboutUpdateFacts currentUpdateFacts() {
    const DaemonState& daemon = DaemonClient::shared().state();
    return {daemon.isUpdating, daemon.isUpdateMandatory, daemon.updateAvailable,
            daemon.updateLifecycle, daemon.isUpToDate};
}

} // namespace

AboutTab::AboutTab(QWidget* parent)
    : QWidget(parent)
    , m_logo(makeLabel(QStringLiteral("appLogo"), this))
    , m_name(makeLabel(QStringLiteral("appName"), this))
    , m_version(new VersionLabel(this))
    , m_updateLine(new QWidget(this))
    , m_updateProgress(new Spinner(m_updateLine, Spinner::kSmallDiameter))
    , m_updateSymbol(makeLabel(QStringLiteral("updateStatusSymbol"), m_updateLine))
    , m_updateText(makeLabel(QStringLiteral("updateStatusText"), m_updateLine))
    , m_rights(makeLabel(QStringLiteral("rightsNotice"), this)) {
    setObjectName(QStringLiteral("aboutTab"));
    setAccessibleName(QStringLiteral("About"));
    m_logo->setAccessibleName(QStringLiteral("Kindrel logo"));
    m_name->setText(QStringLiteral("Kindrel"));
    m_name->setAccessibleName(m_name->text());

    m_updateLine->setObjectName(QStringLiteral("updateStatusLine"));
    m_updateProgress->setObjectName(QStringLiteral("updateStatusProgress"));
    m_updateProgress->setAccessibleName(QStringLiteral("Update in progress"));
    // The three parts sit in a widget of their own rather than in a bare layout, so the whole line
    // can be hidden with one call and can carry an accessible name.
    auto* line = new QHBoxLayout(m_updateLine);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(6);
    line->addWidget(m_updateProgress);
    line->addWidget(m_updateSymbol);
    line->addWidget(m_updateText);

    auto* links = new QHBoxLayout;
    links->setSpacing(20);
    links->addStretch();
    // An entry added here is placed in list order and joins m_links, through which render reaches
    // the buttons; a link made outside the loop would have to be added there as well.
    for (const auto& [link, text, name] :
         {std::tuple{WebLink::website, "Website", "websiteLink"},
          std::tuple{WebLink::support, "Support", "supportLink"},
          std::tuple{WebLink::privacy, "Privacy", "privacyLink"}}) {
        auto* button = new WebLinkButton(link, QString::fromUtf8(text), TextStyle::caption, this);
        button->setObjectName(QString::fromUtf8(name));
        links->addWidget(button);
        m_links << button;
    }
    links->addStretch();

    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(16);
    layout->addStretch();
    layout->addWidget(m_logo, 0, Qt::AlignHCenter);
    layout->addWidget(m_name, 0, Qt::AlignHCenter);
    layout->addWidget(m_version, 0, Qt::AlignHCenter);
    layout->addWidget(m_updateLine, 0, Qt::AlignHCenter);
    layout->addStretch();
    layout->addLayout(links);
    layout->addWidget(m_rights, 0, Qt::AlignHCenter);
    layout->addStretch();
}

void AboutTab::render() {
    m_version->render();
    // The pixel ratio is asked for at each render, as it can change when the window moves to
    // another screen.
    m_logo->setPixmap(appLogoPixmap(kLogoHeight, devicePixelRatioF()));
    applyTextStyle(m_name, TextStyle::title2, ThemeColor::primary);
    // The weight goes on after the style, on a copy of the font that the label then has.
    QFont semibold = m_name->font();
    semibold.setWeight(QFont::DemiBold);
    m_name->setFont(semibold);

    renderUpdateLine();
    for (WebLinkButton* link : m_links)
        link->render();
    // The year is taken at every render, so a window left open over New Year follows.
    m_rights->setText(rightsNotice(QDate::currentDate().year()));
    // Once set, an accessible name takes the place of the label's text for screen readers, so it
    // is renewed with the text; otherwise they would go on reading last year's notice.
    m_rights->setAccessibleName(m_rights->text());
    applyTextStyle(m_rights, TextStyle::caption2, ThemeColor::secondary);
}

void AboutTab::renderUpdateLine() {
    const UpdateStatusLine line = aboutUpdateStatusLine(currentUpdateFacts());
    // The lead decides what is seen: none hides the whole line, progress shows the spinner, symbol
    // shows the icon. Spinner and icon are each tested against a different value, so they are not
    // shown together.
    m_updateLine->setVisible(line.lead != UpdateStatusLine::Lead::none);
    m_updateProgress->setVisible(line.lead == UpdateStatusLine::Lead::progress);
    m_updateSymbol->setVisible(line.lead == UpdateStatusLine::Lead::symbol);
    // The description's symbol and its colour are used for this lead alone; with another lead the
    // icon keeps its old picture, but hidden.
    if (line.lead == UpdateStatusLine::Lead::symbol)
        setSymbol(m_updateSymbol, line.symbol, themeColor(line.symbolColor), kUpdateSymbolSize);
    // Set for a hidden line too, so no earlier status stays behind in the label or in the names
    // that screen readers use.
    m_updateText->setText(line.text);
    m_updateText->setAccessibleName(line.text);
    m_updateLine->setAccessibleName(line.text);
    applyTextStyle(m_updateText, TextStyle::caption, line.textColor);
}

} // namespace kindrel
