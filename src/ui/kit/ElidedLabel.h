#pragma once

#include <QLabel>

namespace kindrel {

// A label of one line: a text too long for the label's width ends in "…", and the whole text
// is the label's tooltip and accessible name. Line breaks in the text show as spaces. The
// label takes the width its layout gives it and never widens the layout for its text.
class ElidedLabel : public QLabel {
    Q_OBJECT
public:
    explicit ElidedLabel(QWidget* parent = nullptr);

    void setFullText(const QString& text);
    QString fullText() const { return m_fullText; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void showElided();

    QString m_fullText;
};

} // namespace kindrel
