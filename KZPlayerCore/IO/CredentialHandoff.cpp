#include "KZPlayerCore/IO/CredentialHandoff.h"

#include "KZPlayerCore/Core/KZLogger.h"
#include "Platform/Foundation/CredentialedAddress.h"

extern "C" {
#include <libavutil/dict.h>
}

FormatInput credentialHandoff(const URL& url, OptionDictionary options) {
    FormatInput input{url, std::move(options)};
    auto found = input.options.find("headers");
    if (found == input.options.end() || url.isFileURL()) return input;
    const auto* text = found->second.get<std::string>();
    if (!text) return input;
    auto headers = CredentialedAddress::parseHeaderLines(*text);
    if (!CredentialedAddress::hasCredential(headers)) return input;
    bool verify = true;
    if (auto tls = input.options.find("tls_verify"); tls != input.options.end())
        if (const auto* value = tls->second.get<int64_t>()) verify = *value != 0;
    auto resolved = CredentialedAddress::resolve(url.absoluteString(), headers, verify);
    auto address = URL::string(resolved.address);
    if (!address) return input;
    if (resolved.address != url.absoluteString())
        KZLogger::info(resolved.carriesCredential
                           ? "The input redirects on its own server"
                           : "The input redirects to another host: opened there without its credential");
    input.url = *address;
    std::string lines = CredentialedAddress::headerLines(resolved.headers);
    if (lines.empty())
        input.options.erase("headers");
    else
        input.options["headers"] = lines;
    if (resolved.carriesCredential) {
        input.options["max_redirects"] = int64_t{0};
        // A playlist's next segment would go out over the last one's connection with the
        // item's headers, past nestedOpenHandoff: every segment opens on its own instead.
        input.options["http_persistent"] = int64_t{0};
    }
    return input;
}

void nestedOpenHandoff(const URL& origin, const char* url, AVDictionary** options) {
    if (!url || !options || !*options) return;
    const AVDictionaryEntry* entry = av_dict_get(*options, "headers", nullptr, 0);
    if (!entry || !entry->value) return;
    auto headers = CredentialedAddress::parseHeaderLines(entry->value);
    if (!CredentialedAddress::hasCredential(headers)) return;
    auto target = URL::string(url);
    if (target && CredentialedAddress::sameOrigin(*target, origin)) {
        av_dict_set_int(options, "max_redirects", 0, 0);
        return;
    }
    CredentialedAddress::Headers kept;
    for (const auto& field : headers)
        if (!CredentialedAddress::isCredentialHeader(field.first)) kept.push_back(field);
    std::string lines = CredentialedAddress::headerLines(kept);
    av_dict_set(options, "headers", lines.empty() ? nullptr : lines.c_str(), 0);
}
