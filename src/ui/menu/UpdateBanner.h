#pragma once

#include "ui/display/UpdateTexts.h"

#include <QWidget>

class QLabel;
class QProgressBar;
class QPushButton;

namespace kindrel {

class Spinner;

// The menu window's update row: an installing update (spinner and text), a download (bar and
// percentage), or an offered update (icon, text and the "Update"/"Restart" button).
class UpdateBanner : public QWidget {
    Q_OBJECT
public:
    explicit UpdateBanner(QWidget* parent = nullptr);

    void render(const UpdateBannerContent& content);

signals:
    // "Update" or "Restart" pressed.
    void installRequested();

private:
    void showOnly(std::initializer_list<QWidget*> shown);

    Spinner* m_spinner;
    QLabel* m_icon;
    QLabel* m_text;
    QProgressBar* m_progress;
    QLabel* m_percentage;
    QPushButton* m_button;
};

} // namespace kindrel
