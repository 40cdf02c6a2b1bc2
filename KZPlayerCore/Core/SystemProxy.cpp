/*
 * Finds the HTTP proxy to use and writes it into the format options. An installed source replaces
 * the environment entirely: when it returns nothing, the variables are not consulted. The source
 * is shared by all threads and guarded by one mutex.
 */
#include "KZPlayerCore/Core/SystemProxy.h"

#include "KZPlayerCore/Player/KZOptions.h"
#include "Platform/Foundation/URL.h"

#include <cstdlib>
#include <mutex>

namespace {

std::mutex& sourceMutex() {
    static std::mutex m;
    return m;
}

SystemProxy::Source& installedSource() {
    static SystemProxy::Source source;
    return source;
}

std::optional<SystemProxySettings> fromEnvironment() {
    const char* value = std::getenv("http_proxy");
    // A variable that is set but empty counts as unset.
    if (!value || !*value) value = std::getenv("HTTP_PROXY");
    if (!value || !*value) return std::nullopt;
    std::string text = value;
    // A bare "host:3128" gets a scheme so that it parses as a URL with a host and a port.
    if (text.find("://") == std::string::npos) text = "http://" + text;
    SystemProxySettings settings;
    if (auto url = URL::string(text)) {
        settings.httpProxyHost = url->host();
        settings.httpProxyPort = url->port();
        // Only an http URL gets a default port; with another scheme and no port, apply adds
        // nothing.
        if (!settings.httpProxyPort && url->scheme() == "http") settings.httpProxyPort = 80;
    }
    return settings;
}

}  // namespace

std::optional<SystemProxySettings> SystemProxy::current() {
    Source source;
    {
        // The source is copied under the lock and called after it, so a slow source, or one that
        // calls setSource, does not block on this mutex.
        std::lock_guard lock(sourceMutex());
        source = installedSource();
    }
    return source ? source() : fromEnvironment();
}

void SystemProxy::setSource(Source source) {
    std::lock_guard lock(sourceMutex());
    installedSource() = std::move(source);
}

void SystemProxy::apply(OptionDictionary& formatOptions) {
    if (!KZOptions::classSettings().demuxerUsesSystemProxy.get()) return;
    auto settings = current();
    if (!settings || !settings->httpProxyHost || settings->httpProxyHost->empty() || !settings->httpProxyPort) return;
    formatOptions["http_proxy"] =
        "http://" + *settings->httpProxyHost + ":" + std::to_string(*settings->httpProxyPort);
}
