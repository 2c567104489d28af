#pragma once

#include <functional>
#include <utility>

namespace kindrel {

// Publishes the changes of a service's observable state. An assignment of a different value
// marks the state changed; the change is published at once, or, while a batch is open, once
// when the outermost batch closes. A multi-field update (one daemon status, one pairing
// result) opens a batch, so no observer sees it half applied and each observer runs once.
// An assignment of the value already held publishes nothing. Main thread only.
class ChangePublisher {
public:
    explicit ChangePublisher(std::function<void()> publish)
        : m_publish(std::move(publish)) {}
    ChangePublisher(const ChangePublisher&) = delete;
    ChangePublisher& operator=(const ChangePublisher&) = delete;

    template <typename T, typename V> void assign(T& field, V&& value) {
        if (field == value)
            return;
        field = std::forward<V>(value);
        markChanged();
    }

    // For changes made other than through assign (a timer started, a list edited).
    void markChanged() {
        m_hasChanged = true;
        if (m_openBatches == 0)
            publishNow();
    }

    class Batch {
    public:
        explicit Batch(ChangePublisher& publisher)
            : m_publisher(publisher) {
            ++m_publisher.m_openBatches;
        }
        ~Batch() {
            if (--m_publisher.m_openBatches == 0 && m_publisher.m_hasChanged)
                m_publisher.publishNow();
        }
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;

    private:
        ChangePublisher& m_publisher;
    };

    Batch batch() { return Batch(*this); }

private:
    void publishNow() {
        m_hasChanged = false;
        m_publish();
    }

    std::function<void()> m_publish;
    int m_openBatches = 0;
    bool m_hasChanged = false;
};

} // namespace kindrel
