#pragma once

#include "SimOptions.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace kindrel::sim {

using json = nlohmann::json;

// What the simulated daemon holds: its status fields (kept under their wire names, so that
// scripts can set any of them, even to values a real daemon would never send), the pairing
// received by "configure", the update it can offer and the transition counter.
class SimState {
public:
    explicit SimState(const SimOptions& options);

    // The status record as sent on the wire: the fields that have values, plus the uptime.
    json statusRecord() const;

    std::string state() const;
    bool isConfigured() const { return state() != "unconfigured"; }
    // Sets "state" and the "dns_active" that goes with it.
    void setState(const std::string& state);
    // Merges the given status fields into the record; a null value removes the field.
    void setFields(const json& fields);

    // Checks a "configure" command and, when it is usable, takes over its pairing. Returns
    // the error message for the reply otherwise.
    std::optional<std::string> configure(const json& command);
    // The keys of the last accepted "configure" (without "command"); null when unconfigured.
    const json& configuration() const { return m_configuration; }
    void clearCredentials();

    // A fresh, increasing id for a protection transition; the status record reports it.
    std::uint64_t startTransition();

    const std::optional<OfferedUpdate>& offeredUpdate() const { return m_update; }
    void setOfferedUpdate(std::optional<OfferedUpdate> update) { m_update = std::move(update); }
    // Records a finished update check: the status shows the offered update, or up to date.
    void recordUpdateCheck();
    // The offered update has been installed: nothing is offered any more.
    void recordUpdateInstalled();

private:
    json m_fields = json::object();
    json m_configuration;
    std::optional<OfferedUpdate> m_update;
    std::uint64_t m_nextTransitionId;
    std::chrono::steady_clock::time_point m_started = std::chrono::steady_clock::now();
};

} // namespace kindrel::sim
