#pragma once

#include "pairing/PairingRecords.h"

#include <QString>

#include <variant>

namespace kindrel {

// Which page the pairing window shows: the code cells, the confirmation of the member the code
// belongs to, or the final success page.
class PairingStep {
public:
    struct CodeEntry {
        bool operator==(const CodeEntry&) const = default;
    };
    struct Confirmation {
        PairingPreviewResponse preview;
        bool operator==(const Confirmation&) const = default;
    };
    struct Success {
        QString profileName;
        bool operator==(const Success&) const = default;
    };
    using Case = std::variant<CodeEntry, Confirmation, Success>;

    PairingStep() = default;

    static PairingStep codeEntry() { return PairingStep(CodeEntry{}); }
    static PairingStep confirmation(PairingPreviewResponse preview) {
        return PairingStep(Confirmation{std::move(preview)});
    }
    static PairingStep success(QString profileName) {
        return PairingStep(Success{std::move(profileName)});
    }

    const Case& value() const { return m_value; }
    template <typename T> bool is() const { return std::holds_alternative<T>(m_value); }
    // The payload of that case, or nullptr when the step is another one.
    template <typename T> const T* as() const { return std::get_if<T>(&m_value); }

    bool operator==(const PairingStep&) const = default;

private:
    explicit PairingStep(Case value)
        : m_value(std::move(value)) {}

    Case m_value;
};

} // namespace kindrel
