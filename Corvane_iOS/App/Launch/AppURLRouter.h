#pragma once
// Routing of the app's URLs: play requests ("open-lumora://x-callback-url/open?url=..."),
// the drives' sign-in callbacks and files handed to the app. Every URL of a hand-over is
// routed, not just one. A play request or file that arrives while the app lock is up waits
// until the lock is passed. URLs are logged without user info and query, which may carry
// tokens. Main thread only.

#include "Corvane_iOS/Model/OpenWithParams.h"
#include "Corvane_iOS/Trakt/TraktSignInState.h"
#include "Platform/Foundation/URL.h"

class UserDefaults;

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class AppURLRouter {
public:
    // Exchanges a Trakt authorization code; the completion hears success. The default asks the
    // Trakt client, which stores the token.
    std::function<void(const std::string& code, std::function<void(bool)>)> exchangeTraktCode;
    // Where play requests and opened files go: by default the playback launcher, over the
    // key window's top-most screen; a player already shown closes first (one player at a time).
    std::function<void(const URL&, const std::optional<OpenWithParams>&)> openExternalURL;
    // True while the passcode lock is in front (the scene delegate's state).
    std::function<bool()> isLocked;
    // Says why a handed-over file or address is not played; by default in the app's alert.
    std::function<void(const std::string& message)> tellUser;

    AppURLRouter();
    void route(const std::vector<URL>& urls);
    void handleOpenLumoraURL(const URL& url);
    // "lumora://shareExtension" moves every item of the share inbox into the downloads folder
    // (under a free name) and opens the last one moved; a "file" URL is opened, and an "http"
    // or "https" one played. Other "lumora" URLs are ignored; other schemes are logged as
    // unknown.
    void handleExternalURL(const URL& url, bool openInPlace);

    // The request of a play URL, or the log line that rejects it (without the query). A request
    // that OpenWithParams::refusal() refuses is rejected too.
    static std::optional<OpenWithParams> parseOpenLumoraURL(const URL& url, std::string* rejection = nullptr);
    // Scheme, host, port and path only.
    static std::string redactedForLog(const URL& url);

private:
    void routeOne(const URL& url);
    // A handed-over file: opened when this user can read it, and remembered for later runs;
    // a file that is not there or cannot be read is said so.
    void openFile(const URL& url);
    void whenUnlocked(std::function<void()> action);
};
