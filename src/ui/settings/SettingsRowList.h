#pragma once

#include "ui/display/SettingsRows.h"

#include <QList>
#include <QWidget>

class QLabel;
class QVBoxLayout;

namespace kindrel {

// A section's rows, one under the other: the label, flexible space, the value in its colour.
// The rows are given whole at every render; the widgets are reused.
class SettingsRowList : public QWidget {
    Q_OBJECT
public:
    explicit SettingsRowList(TextStyle style, QWidget* parent = nullptr);

    void setRows(const QList<SettingsRow>& rows);

private:
    struct RowWidgets {
        QWidget* row;
        QLabel* label;
        QLabel* value;
    };
    RowWidgets addRow();

    TextStyle m_style;
    QVBoxLayout* m_layout;
    QList<RowWidgets> m_rows;
};

} // namespace kindrel
