#pragma once

#include <QWidget>

#include <optional>

class QLabel;

namespace kindrel {

// A small indeterminate progress indicator with its label ("Validating...", "Pairing..."),
// shown while a request runs.
class ProgressLine : public QWidget {
    Q_OBJECT
public:
    explicit ProgressLine(QWidget* parent = nullptr);

    // Shown with the label when there is one, hidden when it is absent.
    void render(const std::optional<QString>& text);

private:
    QLabel* m_label;
};

} // namespace kindrel
