#include "ui/settings/GeneralTab.h"

#include "ui/settings/PairingSection.h"
#include "ui/settings/SectionParts.h"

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

    auto* content = new QWidget(this);
    content->setObjectName(QStringLiteral("generalContent"));
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(20);

    // The Update Channel section goes here, below its divider, shown only while visible.
    m_channelDivider = makeDivider(content);
    m_channelDivider->setObjectName(QStringLiteral("channelDivider"));
    m_channelDivider->hide();
    layout->addWidget(m_channelDivider);

    layout->addWidget(makeDivider(content));
    // The Updates section goes here.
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
