#pragma once

#include <QObject>

namespace kindrel {

// Holds back the replies routed through it until it is opened: a backend whose answer comes
// exactly when a test says so, not after some guessed delay.
class ReplyGate : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Replies held at the gate since it was last opened.
    int heldCount() const { return m_held; }
    // Sends every reply held so far and returns how many there were; later replies wait for
    // the next opening.
    int open();

    // Called by the server for each reply it holds here.
    void hold() { ++m_held; }

signals:
    void opened();

private:
    int m_held = 0;
};

} // namespace kindrel
