#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

class QButtonGroup;
class QLabel;
class QPushButton;
class QRadioButton;

namespace kindrel {

class SymbolLine;

// The settings window's Update Channel section: a Stable/Beta picker whose choice is confirmed
// inline before it is sent to the daemon. It is shown while the beta channel is unlocked or
// the daemon is on the beta channel. Rendered by its window, which observes the daemon client
// and the beta unlock; a choice of the user's marks the window dirty.
class UpdateChannelSection : public QWidget {
    Q_OBJECT
public:
    explicit UpdateChannelSection(QWidget* parent = nullptr);

    void render();

    // Whether the section belongs on screen now.
    static bool isShown();
    // From now on the section shows and hides itself, and the divider above it with it, as
    // isShown() changes. Call once both are in their layout.
    void bindVisibility(QWidget* divider);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void followDaemonChannel();
    void setPendingChannel(const QString& channel);
    void cancelChannelSwitch();
    void switchChannel();
    static QCoro::Task<void> sendChannel(QPointer<UpdateChannelSection> section, QString channel);

    // View state.
    QString m_pendingChannel;
    bool m_showChannelConfirm = false;
    // The daemon's channel as last seen, to tell when it changes.
    QString m_daemonChannel;
    QPointer<QWidget> m_divider;
    bool m_isVisibilityBound = false;

    QLabel* m_title;
    QButtonGroup* m_channels;
    QWidget* m_picker;
    QRadioButton* m_stableOption;
    QRadioButton* m_betaOption;
    QWidget* m_confirmation;
    QLabel* m_question;
    QPushButton* m_cancelButton;
    QPushButton* m_switchButton;
    SymbolLine* m_betaWarning;
};

} // namespace kindrel
