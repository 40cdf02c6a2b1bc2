/*
 * Reads the host settings from the standard user defaults at each call and falls back to built-in
 * values, so a changed setting counts from the next call on.
 */
#include "ArdoFileProvider/WebDAV/WebDAVHostSettings.h"

#include "Platform/Foundation/UserDefaults.h"

namespace WebDAVHostSettings {

std::vector<std::string> credentialHostPrefixes() {
    std::vector<std::string> prefixes;
    // A stored array replaces the defaults entirely, even when it is empty. Empty entries are
    // dropped because an empty prefix would match every host.
    if (auto stored = UserDefaults::standard()->array(credentialHostPrefixesKey)) {
        for (const auto& value : *stored)
            if (auto* text = value.stringValue(); text && !text->empty()) prefixes.push_back(*text);
        return prefixes;
    }
    return {"dav.jianguoyun.com", "webdav.yandex."};
}

std::string thumbnailHost() {
    return UserDefaults::standard()->string(thumbnailHostKey).value_or("teracloud.jp");
}

std::string aliyunOpenAPIHost() {
    return UserDefaults::standard()->string(aliyunOpenAPIHostKey).value_or("openapi.alipan.com");
}

std::string sharingHost() {
    return UserDefaults::standard()->string(sharingHostKey).value_or("sharepoint.com");
}

} // namespace WebDAVHostSettings
