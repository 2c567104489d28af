#include "ui/settings/GeneralTab.h"

#include "ui/kit/Divider.h"
#include "ui/settings/PairingSection.h"
#include "ui/settings/UpdateChannelSection.h"
#include "ui/settings/UpdatesSection.h"

#include <QFrame>
#include <QVBoxLayout>

namespace kindrel {

GeneralTab::GeneralTab(QWidget* parent)
    : QScrollArea(parent) {
    setObjectName(QStringLiteral("generalTab"));
    setAccessibleName(QStringLiteral("General"));
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Not a Tab stop of its own, where the focus would show nowhere: Tab goes to the controls
    // inside, and the area scrolls to the one taking the focus (Page Up and Down still scroll).
    setFocusPolicy(Qt::NoFocus);

    auto* content = new QWidget(this);
    content->setObjectName(QStringLiteral("generalContent"));
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(20);

    // The Update Channel section and its divider show and hide together.
    auto* channelDivider = new Divider(QStringLiteral("channelDivider"), content);
    layout->addWidget(channelDivider);
    m_channel = new UpdateChannelSection(content);
    layout->addWidget(m_channel);
    m_channel->bindVisibility(channelDivider);

    layout->addWidget(new Divider(QStringLiteral("divider"), content));
    m_updates = new UpdatesSection(content);
    layout->addWidget(m_updates);
    layout->addWidget(new Divider(QStringLiteral("divider"), content));

    m_pairing = new PairingSection(content);
    layout->addWidget(m_pairing);
    layout->addStretch();
    setWidget(content);
}

void GeneralTab::render() {
    m_channel->render();
    m_updates->render();
    m_pairing->render();
}

} // namespace kindrel
