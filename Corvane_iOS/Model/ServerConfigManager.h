#pragma once
// The remote app configuration: one JSON document fetched from a configured URL at launch and
// again when the network first becomes reachable.

#include "Platform/Foundation/NSError.h"
#include "Platform/Foundation/URL.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

class URLSession;

// The document's keys are the field names. The launch only passes the record on; the upgrade
// check reads the four texts. Everything else the document holds (other platforms' versions
// and links, products) is kept in `others`, unread.
struct ServerConfigure {
    std::optional<std::string> minimum_version;
    std::optional<std::string> minimum_ios_version;
    std::optional<std::string> ios_upgrade_url;
    std::optional<std::string> app_id;
    nlohmann::json others = nlohmann::json::object();
};

// Reading fails when the document is not an object or one of the four holds no text.
void to_json(nlohmann::json& j, const ServerConfigure& value);
void from_json(const nlohmann::json& j, ServerConfigure& value);

inline constexpr const char* ServerConfigManagerErrorDomain = "Lumora.ServerConfigManager";

class ServerConfigManager {
public:
    // Used when the user defaults hold no "ServerConfigURL" override. The project publishes no
    // configuration document yet, so the default names no reachable host and the fetch fails
    // (and is logged) until a deployment sets the setting.
    static constexpr const char* defaultServerUrl = "https://config.lumora.invalid/app-config.json";
    static constexpr double defaultTimeoutSeconds = 15;

    // The app's one manager, for the configured URL.
    static ServerConfigManager& shared();

    explicit ServerConfigManager(URL serverUrl, double timeoutSeconds = defaultTimeoutSeconds,
                                 std::shared_ptr<URLSession> session = nullptr);

    const URL& serverUrl() const { return serverUrl_; }
    double timeoutSeconds() const { return timeoutSeconds_; }

    // GET of the document, ignoring local and remote caches, with the time-out; the completion runs
    // on the session's delegate queue with the configuration or the error. Failures are logged.
    // A fetch asked for while one is under way waits for that one's answer instead of sending
    // the request again (the launch and the first network path both ask at start).
    using Completion = std::function<void(Result<ServerConfigure>)>;
    void fetchConfig(Completion completion) const;
    // True once a fetch of this manager has succeeded. Any thread.
    bool hasFetched() const;

private:
    URL serverUrl_;
    double timeoutSeconds_;
    std::shared_ptr<URLSession> session_;
    struct Fetching;
    std::shared_ptr<Fetching> fetching_;
};
