#pragma once
// The hosting services the WebDAV provider treats apart, by host name. Settings in the
// standard user defaults, so a service that moves can be followed without a new build:
// - "webDavCredentialHostPrefixes" (array of text): hosts starting with one of these get the
//   play address with the credential in it, without a probe. Default: "dav.jianguoyun.com"
//   and "webdav.yandex.".
// - "webDavThumbnailHost" (text): a host containing it makes image previews from the preview
//   query. Default: "teracloud.jp".
// - "aliyunOpenAPIHost" (text): the Aliyun drive's API host, never taken for an Alist server.
//   Default: "openapi.alipan.com".
// - "webDavSharingHost" (text): a document-sharing service; an Alist file redirected to a host
//   ending in it is played from there. Default: "sharepoint.com".
// Any thread.

#include <string>
#include <vector>

namespace WebDAVHostSettings {

inline constexpr const char* credentialHostPrefixesKey = "webDavCredentialHostPrefixes";
inline constexpr const char* thumbnailHostKey = "webDavThumbnailHost";
inline constexpr const char* aliyunOpenAPIHostKey = "aliyunOpenAPIHost";
inline constexpr const char* sharingHostKey = "webDavSharingHost";

std::vector<std::string> credentialHostPrefixes();
std::string thumbnailHost();
std::string aliyunOpenAPIHost();
std::string sharingHost();

} // namespace WebDAVHostSettings
