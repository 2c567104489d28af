#pragma once

#include "support/BackendSimProcess.h"

#include <QString>

#include <nlohmann/json.hpp>

namespace kindrel::test {

// The member that the pairing codes below pair with, and the member's profile, with the
// device settings a profile may carry.
inline const nlohmann::json kCodeMember = {{"name", "Noah Berg"},
                                           {"first_name", "Noah"},
                                           {"age_group", "teen"},
                                           {"member_type", "teen"},
                                           {"family_name", "Berg"}};
inline const nlohmann::json kCodeProfile = {
    {"name", "Noah's devices"},
    {"config_code", "noah5k2p"},
    {"device_limit", 5},
    {"device_config_code", "dev-noah-1"},
    {"device_doh_url", "https://doh.kindrel.test/dev-noah-1"}};

// A new code of that member and profile from the backend simulator; a "used" code makes the
// pair request fail. Empty when the simulator refuses.
QString addPairingCode(BackendSimProcess& backend, bool used = false);

} // namespace kindrel::test
