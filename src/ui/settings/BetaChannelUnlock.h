#pragma once

#include "foundation/ChangePublisher.h"

#include <QObject>

namespace kindrel {

// The hidden unlock of the beta update channel, kept in the preference "betaChannelUnlocked".
// The version text of the About tab flips it; the General tab's channel section shows while it
// is on. One process-wide instance, so every settings widget sees a flip at once.
class BetaChannelUnlock : public QObject {
    Q_OBJECT
public:
    static BetaChannelUnlock& shared();

    bool isUnlocked() const;
    // Flips the preference, logs "Beta channel unlocked" or "Beta channel locked" and
    // publishes changed().
    void toggle();

signals:
    void changed();

private:
    BetaChannelUnlock() = default;

    ChangePublisher m_changes{[this] { emit changed(); }};
};

} // namespace kindrel
