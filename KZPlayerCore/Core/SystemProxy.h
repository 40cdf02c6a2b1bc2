#pragma once
// The system's HTTP proxy, handed to FFmpeg per open as the "http_proxy" format option. The
// process environment is never written: worker threads would race with every getenv.
//
// On Linux the system proxy is what the environment says ("http_proxy", else "HTTP_PROXY"),
// read when asked. A host application may install its own source (setSource).

#include "KZPlayerCore/Core/OptionValue.h"

#include <functional>
#include <optional>
#include <string>

struct SystemProxySettings {
    std::optional<std::string> httpProxyHost;
    std::optional<int> httpProxyPort;
};

class SystemProxy {
public:
    using Source = std::function<std::optional<SystemProxySettings>()>;

    // The settings now; none when the system has no proxy settings.
    static std::optional<SystemProxySettings> current();
    // Replaces where settings come from; nullptr restores the environment. Thread-safe.
    static void setSource(Source source);

    // Adds "http_proxy" = "http://host:port" to a format-options dictionary when
    // KZOptions' demuxerUsesSystemProxy is on and the system has an HTTP proxy with host and
    // port; otherwise leaves the dictionary as it is. Called before every open.
    static void apply(OptionDictionary& formatOptions);
};
