/*
 * Turns a URL's query into a decoded map, strips the query from a URL, and picks the text shown
 * for a connection error. The functions share no state and do not call one another.
 */
#include "Corvane_iOS/App/Foundation/URLUtilities.h"

#include "Corvane_iOS/App/Foundation/Localized.h"
#include "Platform/Foundation/PercentEncoding.h"
#include "Platform/Foundation/URLComponents.h"

#include <cerrno>
#include <string_view>
#include <vector>

namespace {

// Empty pieces are kept: "a&&b" gives "a", "" and "b", and an empty text gives one empty piece.
// The views point into the text, which must outlive them.
std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    size_t from = 0;
    for (;;) {
        size_t at = text.find(separator, from);
        parts.push_back(text.substr(from, at == std::string_view::npos ? std::string_view::npos : at - from));
        if (at == std::string_view::npos) return parts;
        from = at + 1;
    }
}

} // namespace

std::map<std::string, std::string> queryParameters(const URL& url) {
    std::map<std::string, std::string> parameters;
    auto query = url.query();
    if (!query) return parameters;
    for (auto piece : split(*query, '&')) {
        auto parts = split(piece, '=');
        if (parts.size() < 2) continue;
        // Decoding comes after both splits, so an escaped separator stays in the value: "a=b%26c"
        // gives "b&c".
        auto key = removingPercentEncoding(parts[0]);
        auto value = removingPercentEncoding(parts[1]);
        if (!key || !value) continue;
        parameters[*key] = *value;
    }
    return parameters;
}

std::optional<std::string> absoluteStringWithoutQuery(const URL& url) {
    URLComponents components(url);
    // An absent query drops the "?" as well; an empty one would keep it.
    components.percentEncodedQuery.reset();
    auto rebuilt = components.url();
    if (!rebuilt) return std::nullopt;
    return rebuilt->absoluteString();
}

std::string fileBrowserMessage(const NSError& error) {
    // Codes are numbered per domain, so the same number from another domain must not reach the
    // errno cases below.
    if (error.domain != NSPOSIXErrorDomain) return error.localizedDescription();
    switch (error.code) {
    case EPERM:
        return localized("FileBrowser.UI.error.NoNetwork");
    case EIO:
        return localized("FileBrowser.UI.error.NoPermissionServer");
    case EACCES:
        return localized("FileBrowser.UI.error.NoPermissionShare");
    case EINPROGRESS:
        return localized("FileBrowser.UI.error.LoginFailed");
    case ETIMEDOUT:
        return localized("FileBrowser.UI.error.Timeout");
    default:
        return error.localizedDescription();
    }
}
