// The one address a resolved service offers, from address texts written as the resolver
// prints them, on services resolved through the scripted discovery.
#include "Platform/Dispatch/MainLoop.h"
#include "Platform/Foundation/NetService.h"

#include <gtest/gtest.h>

namespace {

// A service resolved with exactly these address texts.
std::shared_ptr<NetService> resolvedWith(const std::vector<std::string>& addresses) {
    auto discovery = std::make_shared<ScriptedServiceDiscovery>();
    auto service = NetService::make(DiscoveredService{"Shelf", "_smb._tcp.", "local.", 2, 0}, discovery);
    service->resolve(0);
    MainLoop::drain();
    EXPECT_TRUE(discovery->answerResolve(0, ResolvedService{"shelf.local.", 445, addresses}));
    MainLoop::drain();
    EXPECT_EQ(service->addresses(), addresses);
    return service;
}

TEST(NetServiceAddress, PicksTheFirstUsableIPv4ElseTheLastIPv6) {
    struct Case {
        std::vector<std::string> addresses;
        std::optional<std::string> chosen;
    };
    const Case cases[] = {
        {{"fe80::1", "192.168.1.5"}, "192.168.1.5"},
        {{"127.0.0.1", "fe80::2"}, "fe80::2"},
        {{"fe80::1", "fe80::2"}, "fe80::2"},
        {{}, std::nullopt},
        {{"127.0.0.1"}, std::nullopt},
        // The first IPv4 wins among several, before or after IPv6 ones.
        {{"10.0.0.7", "2001:db8::5", "192.168.1.5"}, "10.0.0.7"},
        {{"2001:db8::5", "fe80::9", "127.0.0.1", "169.254.3.4"}, "169.254.3.4"},
        // Only 127.0.0.1 counts as the loopback to skip; ::1 is an IPv6 address like any.
        {{"::1"}, "::1"},
        {{"127.0.0.2"}, "127.0.0.2"},
        // Printed back in the standard form.
        {{"2001:0DB8:0000:0000:0000:0000:0000:0001"}, "2001:db8::1"},
        {{"::ffff:192.0.2.1"}, "::ffff:192.0.2.1"},
        // Texts that are no address (a name, a zone suffix, a half address, an empty text,
        // an address with a port or spaces) are skipped, never read in part.
        {{"shelf.local", "192.168.1", "", "fe80::1%eth0", "192.168.1.5:445", " 10.0.0.1"}, std::nullopt},
        {{"not-an-address", "fe80::3", "999.1.1.1", "fe80::4", "garbage::"}, "fe80::4"},
        {{"fe80::1", "192.168.001.005", "192.0.2.44"}, "192.0.2.44"},
    };
    for (const auto& c : cases) {
        std::string shown;
        for (const auto& a : c.addresses) shown += "[" + a + "]";
        SCOPED_TRACE(shown);
        EXPECT_EQ(NetService::preferredIPAddress(c.addresses), c.chosen);
        EXPECT_EQ(resolvedWith(c.addresses)->ipAddress(), c.chosen);
    }
}

TEST(NetServiceAddress, AServiceNotYetResolvedHasNone) {
    auto discovery = std::make_shared<ScriptedServiceDiscovery>();
    auto service = NetService::make(DiscoveredService{"Attic", "_smb._tcp.", "local.", 2, 0}, discovery);
    EXPECT_FALSE(service->ipAddress());
    service->resolve(0);
    MainLoop::drain();
    EXPECT_TRUE(discovery->answerResolve(0, std::nullopt, DNSServiceError::timeout));
    MainLoop::drain();
    EXPECT_FALSE(service->ipAddress());
}

} // namespace
