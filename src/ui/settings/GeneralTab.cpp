#include "ui/settings/GeneralTab.h"

#include "ui/settings/PairingSection.h"
#include "ui/settings/SectionParts.h"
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
    auto* channelDivider = makeDivider(content);
    channelDivider->setObjectName(QStringLiteral("channelDivider"));
    layout->addWidget(channelDivider);
    auto* channel = new UpdateChannelSection(content);
    layout->addWidget(channel);
    channel->bindVisibility(channelDivider);

    layout->addWidget(makeDivider(content));
    layout->addWidget(new UpdatesSection(content));
    layout->addWidget(makeDivider(content));

    m_pairing = new PairingSection(content);
    layout->addWidget(m_pairing);
    layout->addStretch();
    setWidget(content);
}

void GeneralTab::render() {
    m_pairing->render();
}

} // namespace kindrel
