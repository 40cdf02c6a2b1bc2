#include "KZPlayerCore/IO/CredentialHandoff.h"

#include "KZPlayerCore/Core/KZLogger.h"
#include "Platform/Foundation/CredentialedAddress.h"
#include "Platform/Foundation/MediaRelay.h"

#include <algorithm>
#include <cctype>

FormatInput credentialHandoff(const URL& url, OptionDictionary options) {
    FormatInput input{url, std::move(options), nullptr, {}};
    if (url.isFileURL()) return input;
    auto found = input.options.find("headers");
    const std::string* text = found == input.options.end() ? nullptr : found->second.get<std::string>();
    auto headers = CredentialedAddress::parseHeaderLines(text ? *text : "");
    std::string scheme = url.scheme().value_or("");
    std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    if (scheme != "http" && scheme != "https") {
        // No header of ours goes anywhere from another protocol.
        if (CredentialedAddress::hasCredential(headers)) {
            std::erase_if(headers, [](const auto& field) {
                return CredentialedAddress::isCredentialHeader(field.first);
            });
            std::string lines = CredentialedAddress::headerLines(headers);
            if (lines.empty())
                input.options.erase("headers");
            else
                input.options["headers"] = lines;
        }
        return input;
    }
    if (!MediaRelay::needed(url.absoluteString(), headers)) return input;
    bool verify = true;
    if (auto tls = input.options.find("tls_verify"); tls != input.options.end())
        if (const auto* value = tls->second.get<int64_t>()) verify = *value != 0;
    input.relay = MediaRelay::open(url.absoluteString(), headers, verify, &input.error);
    auto address = input.relay ? URL::string(input.relay->address()) : std::nullopt;
    if (!address) {
        input.relay.reset();
        if (input.error.empty()) input.error = "the relay gave no address";
        KZLogger::error("The input cannot be read through the relay: " + input.error);
        return input;
    }
    input.url = *address;
    std::string lines = CredentialedAddress::headerLines(input.relay->engineHeaders());
    if (lines.empty())
        input.options.erase("headers");
    else
        input.options["headers"] = lines;
    // The engine talks to the relay on this machine; the relay itself reaches the server.
    input.options.erase("http_proxy");
    return input;
}
