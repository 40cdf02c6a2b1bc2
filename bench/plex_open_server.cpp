// Opening a saved Plex server: the time from the provider factory for a Plex configuration to
// the client, for a server with several published addresses on loopback fakes (two with nothing
// listening, a refusing one, a held one and one answering after a short delay), against one curl
// process reading the same resources and then probing the address that wins, in the same run.
#include "ArdoFileProvider/MediaServer/PlexAccountSettings.h"
#include "ArdoFileProvider/MediaServer/PlexServerFileProvider.h"
#include "Corvane_iOS/Model/FileSourceProvider+FileProvider.h"
#include "Platform/Foundation/UserDefaults.h"
#include "bench/BenchSummary.h"
#include "tests/support/PlexFakes.h"
#include "tests/support/Subprocess.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using Clock = std::chrono::steady_clock;
using nlohmann::json;

namespace {

int deadPort() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t size = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    ::close(fd);
    return ntohs(address.sin_port);
}

double secondsSince(Clock::time_point began) {
    return std::chrono::duration<double>(Clock::now() - began).count();
}

} // namespace

int main() {
    PlexAccountFake account;
    PlexMediaServerFake refusing("127.0.0.2"), held("127.0.0.3"), good("127.0.0.4");
    refusing.setProbe(404);
    held.setProbe(200, {}, true);
    good.setProbe(401, std::chrono::milliseconds(50));
    UserDefaults::standard()->set(account.origin(), PlexAccountSettings::accountServiceOriginKey);

    json connections = json::array();
    for (int i = 0; i < 2; ++i) {
        int port = deadPort();
        connections.push_back({{"address", "127.0.0.1"}, {"port", port}, {"local", true},
                               {"uri", "http://127.0.0.1:" + std::to_string(port)}});
    }
    for (auto* server : {&refusing, &held, &good}) connections.push_back({{"uri", server->origin()}, {"local", false}});
    account.setResources(true, json::array({{{"clientIdentifier", "srv"}, {"name", "Den"},
                                             {"accessToken", "server-token"}, {"connections", connections}}}));

    MediaServerConfig config;
    config.name = "Den";
    config.plexServerId = "srv";
    config.plexAccessToken = "account-token";
    config.token = "server-token";

    auto curlConfig = std::filesystem::temp_directory_path() / ("bench-plex-" + std::to_string(getpid()) + ".curl");
    {
        std::ofstream out(curlConfig);
        out << "silent\nfail\noutput = \"/dev/null\"\nurl = \"" << account.origin()
            << "/api/v2/resources?includeRelay=1&includeHttps=1\"\n"
            << "header = \"Accept: application/json\"\nheader = \"X-Plex-Token: account-token\"\n"
            << "header = \"X-Plex-Client-Identifier: bench\"\n"
            << "next\nsilent\noutput = \"/dev/null\"\nhead\nurl = \"" << good.origin() << "/library/sections\"\n";
    }

    std::vector<double> ours, curl;
    for (int run = 0; run < 7; ++run) {
        auto began = Clock::now();
        auto provider = std::dynamic_pointer_cast<PlexServerFileProvider>(fileProvider(CloudFileConfig(config)));
        bool ok = provider && provider->baseURL()->absoluteString().rfind(good.origin(), 0) == 0;
        ours.push_back(ok ? secondsSince(began) : NAN);
        if (!ok) std::fprintf(stderr, "plex_open_server: no client on the answering address\n");
        held.release(); // the cancelled probes' answers, so that the fake's threads stay free

        began = Clock::now();
        auto result = Subprocess::run({"curl", "-K", curlConfig.string()});
        curl.push_back(result.exitCode == 0 ? secondsSince(began) : NAN);
    }
    std::filesystem::remove(curlConfig);
    held.release();
    UserDefaults::standard()->removeObject(PlexAccountSettings::accountServiceOriginKey);
    bench::summaryRow("plex_open_server", ours, curl, "s");
    return 0;
}
