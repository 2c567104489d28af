/*
 * Builds a starting FamilyModel from the options, adding members and profiles before the code and
 * the devices, which need the ids those calls return.
 */
#include "DemoFamily.h"

namespace kindrel::sim {

namespace {
constexpr auto kDemoCodeValidity = std::chrono::hours(24);
} // namespace

FamilyModel buildFamily(const SimOptions& options) {
    FamilyModel family;
    // Set before the early return, so a family without demo data also uses the configured
    // interval.
    family.setNextHeartbeatIn(options.heartbeatInterval);
    if (!options.seedDemoFamily)
        return family;

    const auto child =
        family.addMember({0, "Mia Lindgren", "Mia", std::string("Lindgren"), "child", "child"});
    Profile childProfile = makeProfile("Mia", "mia7f3c2", 3);
    childProfile.deviceConfigCode = "mia7f3c2-laptop";
    childProfile.deviceDohUrl = "https://dns.kindrel.example/dns-query/mia7f3c2-laptop";
    const auto childProfileId = family.addProfile(childProfile);

    // A second member to pair with codes added through the control interface.
    family.addMember({0, "Erik Lindgren", "Erik", std::string("Lindgren"), "adult", "parent"});
    family.addProfile(makeProfile("Erik", "erik9d41", 5));

    // In this fresh model the child and its profile both have id 1, so firstMember() and
    // firstProfile() return them.
    family.addCode(options.demoCode, child, childProfileId, kDemoCodeValidity, false);
    for (const auto& device : options.devices)
        family.registerDevice(device.id, device.token, child, childProfileId);
    return family;
}

} // namespace kindrel::sim
