/*
 * Shows how this computer is paired and offers the account link and the unpairing. Nothing about
 * the pairing is stored here: render() collects the facts from the services and preferences, hands
 * them to pairingRows() and sets which controls are visible. Unpairing only starts the shared
 * sequence, and the section changes when a later render() reads the new facts.
 */
#include "ui/settings/PairingSection.h"

#include "daemon/DaemonClient.h"
#include "flows/Unpairing.h"
#include "pairing/PairingService.h"
#include "platform/AppInfo.h"
#include "platform/Preferences.h"
#include "ui/kit/Buttons.h"
#include "ui/kit/WidgetTask.h"
#include "ui/settings/SectionParts.h"
#include "ui/settings/SettingsRowList.h"
#include "ui/settings/WebLinkButton.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace kindrel {

namespace {

// Gathers everything the rows may need from its several sources in one place. Which rows come of
// it, and with what text, is left to pairingRows(), so this function makes no choice between, for
// example, the stored device name and the host name.
PairingFacts currentPairingFacts() {
    const PairingService& pairing = PairingService::shared();
    PairingFacts facts;
    facts.isPaired = pairing.isPaired();
    facts.pairedDeviceName = Preferences::stored(PreferenceKeys::pairedDeviceName);
    facts.hostName = AppInfo::current().hostName;
    facts.profileName = pairing.profileName();
    facts.familyName = pairing.familyName();
    facts.configCode = DaemonClient::shared().state().configCode;
    facts.deviceId = Preferences::value(PreferenceKeys::deviceId);
    return facts;
}

} // namespace

// The rows are empty and both controls are still in their default visibility until the first
// render(), which therefore has to run before the section is shown.
PairingSection::PairingSection(QWidget* parent)
    : QWidget(parent)
    , m_headline(makeHeadline(QStringLiteral("Pairing"), QStringLiteral("pairingHeadline"), this))
    , m_rows(new SettingsRowList(TextStyle::body, this))
    , m_manageAccount(new WebLinkButton(WebLink::account, QStringLiteral("Manage Account"),
                                        TextStyle::body, this))
    , m_unpair(makeButton(QStringLiteral("Unpair Device"), QStringLiteral("unpairButton"), this)) {
    setObjectName(QStringLiteral("pairingSection"));
    m_rows->setObjectName(QStringLiteral("pairingRows"));
    m_manageAccount->setObjectName(QStringLiteral("manageAccountLink"));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(m_headline);
    layout->addWidget(m_rows);
    layout->addWidget(m_manageAccount, 0, Qt::AlignLeft);
    layout->addWidget(m_unpair, 0, Qt::AlignLeft);

    connect(m_unpair, &QPushButton::clicked, this, &PairingSection::unpair);
}

void PairingSection::render() {
    styleHeadline(m_headline);
    // Read once and used for the rows and for both controls, so that one render cannot show a
    // paired row beside a hidden "Unpair Device".
    const PairingFacts facts = currentPairingFacts();
    m_rows->setRows(pairingRows(facts));
    m_manageAccount->render();
    // A hidden widget takes no room in the layout, so an unpaired section ends right after its
    // rows.
    m_manageAccount->setVisible(facts.isPaired);
    setButtonTextColor(m_unpair, ThemeColor::red);
    m_unpair->setVisible(facts.isPaired);
}

// The sequence is not tied to the window: it runs to its end if the window closes meanwhile.
// The section follows the services as they publish the unpaired state.
void PairingSection::unpair() {
    // The task captures nothing of the section, so the sequence does not depend on these widgets
    // once started.
    startWidgetTask(this, log::settingsView, QStringLiteral("Unpair"),
                    [] { return unpairDevice(); });
}

} // namespace kindrel
