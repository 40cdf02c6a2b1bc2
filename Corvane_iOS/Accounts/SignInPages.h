#pragma once
// The sign-in pages of the 115, 189 and 139 drives, which do not sign in through OAuth 2: each
// page is built with a value that ties its answer to this sign-in and opened in the system
// browser. The answers come back through the URL router's notifications to DriveSignIn.
//
// The 115 state and the 139 uuid are drawn from the system's secure random source. Page
// values are escaped where a URL cannot carry them as they are (the usual values are left
// alone). Nothing of a page address is logged: it carries the state, user code or uuid.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace SharedUtils {

// "CFBundleDisplayName" of the main bundle when it is text; else "Lumora".
std::string appDisplayName();
// Two upper-case hex digits per byte, no separator.
std::string hexString(std::string_view bytes);
// HMAC-SHA1 of the message's bytes under the key's, as 40 upper-case hex digits.
std::optional<std::string> hmacSHA1Hex(const std::string& message, const std::string& key);
// hmacSHA1Hex("appKey=" + appKey + "&timestamp=" + timestamp, appSecret).
std::optional<std::string> cloud189Signature(const std::string& appKey, const std::string& appSecret,
                                             int64_t timestamp);

// Writes a new uuid under "yun139AuthUUID" and opens the 139 page; false (after a log line)
// when it could not be built or opened.
bool openYun139AuthorizationPage();

} // namespace SharedUtils

namespace SignInPages {

// Escapes what a query value cannot carry as it is: spaces, controls, non-ASCII bytes, quotes,
// "<", ">", "\", "^", "`", "{", "|", "}", "%", "&" and "#".
std::string pageValue(std::string_view value);

// The pages' addresses for given values (what the openers build).
std::string drive115PageURL(const std::string& stateCode);
std::optional<std::string> cloud189PageURL(const std::string& userCode, int64_t timestampMilliseconds);
std::string yun139PageURL(const std::string& uuid, bool isPad, const std::string& deviceId);

// "%06d" of a secure random draw from 0 to 999999; none when the source fails.
std::optional<std::string> makeDrive115StateCode();
// Base64 of yun139AppId + "_" + time ("yyyyMMddHHmmssSSS", local zone) + a secure random draw
// from 100 to 999; none when the source fails.
std::optional<std::string> makeYun139UUID();

// Opens a page address with the system's open-URL operation; false (after a log line naming the
// drive) when the address is no URL or the browser could not be started.
bool openPage(const std::string& address, const std::string& drive);

} // namespace SignInPages
