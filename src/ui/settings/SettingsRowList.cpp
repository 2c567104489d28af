/*
 * Shows a changing list of label and value pairs with a pool of row widgets that grows and never
 * shrinks. setRows() adds what is missing through addRow(), refills the rows in use and hides the
 * rest, so position in the list alone ties a row to its widgets.
 */
#include "ui/settings/SettingsRowList.h"

#include "ui/kit/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace kindrel {

namespace {
// The body text's size in the points the layouts are written in.
constexpr double kBodyDesignPoints = 13;
} // namespace

SettingsRowList::SettingsRowList(TextStyle style, QWidget* parent)
    : QWidget(parent)
    , m_style(style)
    , m_layout(new QVBoxLayout(this)) {
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(8);
}

SettingsRowList::RowWidgets SettingsRowList::addRow() {
    auto* row = new QWidget(this);
    row->setObjectName(QStringLiteral("settingsRow"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* label = new QLabel(row);
    label->setObjectName(QStringLiteral("rowLabel"));
    auto* value = new QLabel(row);
    value->setObjectName(QStringLiteral("rowValue"));
    // Lets the user select a value with the mouse to copy it; the label stays plain text.
    value->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(label);
    layout->addStretch();
    layout->addWidget(value);
    m_layout->addWidget(row);
    return {row, label, value};
}

void SettingsRowList::setRows(const QList<SettingsRow>& rows) {
    // Going from three rows to two refills the first two and hides the third; going back to three
    // shows it again without creating a widget.
    while (m_rows.size() < rows.size())
        m_rows << addRow();
    for (qsizetype i = 0; i < m_rows.size(); ++i) {
        const RowWidgets& widgets = m_rows[i];
        if (i >= rows.size()) {
            widgets.row->hide();
            continue;
        }
        const SettingsRow& row = rows[i];
        widgets.label->setText(row.label);
        applyTextStyle(widgets.label, m_style, ThemeColor::primary);
        widgets.value->setText(row.value);
        applyTextStyle(widgets.value, m_style, row.color);
        // Has to follow applyTextStyle(), so that the monospaced font is the last one set.
        if (row.isMonospaced)
            widgets.value->setFont(monospacedThemeFont(kBodyDesignPoints, QFont::Normal));
        // The value alone ("Paired", "No") says nothing: it reads with its title, as the row does.
        const QString spoken = rowSpokenText(row);
        widgets.value->setAccessibleName(spoken);
        widgets.row->setAccessibleName(spoken);
        // Needed for a reused row, which an earlier, shorter list may have hidden.
        widgets.row->show();
    }
}

} // namespace kindrel
