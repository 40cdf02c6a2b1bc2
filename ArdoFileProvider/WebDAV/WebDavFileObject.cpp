/*
 * Turns one record of a WebDAV listing into a file object. The href becomes a path relative to the
 * provider's base address, the name comes from the display name or that path, and the remaining
 * properties become resource values. The record is consumed on the way: texts are moved out of it,
 * so each one is read or tested before its move. An entry without a usable name gives a null
 * pointer.
 */
#include "ArdoFileProvider/WebDAV/WebDavFileObject.h"

#include "ArdoFileProvider/Core/FileProviderBasic.h"
#include "ArdoFileProvider/Web/RFCDate.h"
#include "ArdoFileProvider/WebDAV/DavResponse.h"
#include "Platform/Foundation/PercentEncoding.h"

#include <charconv>

namespace K = URLResourceKeys;

namespace {

// An optional sign and decimal digits, nothing else; none on overflow.
std::optional<int64_t> decimalInteger(const std::string& text) {
    std::string_view digits(text);
    // std::from_chars takes a minus sign but no plus, so the plus is dropped first.
    if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
    if (digits.empty()) return std::nullopt;
    int64_t value = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // Parsing stops at the first character that is no digit, so "12 KB" yields 12 with the end
    // short of the text and is refused.
    if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    if (digits.front() == '-' && digits.size() == 1) return std::nullopt;
    return value;
}

// The record's own text, which make() may move away.
std::string* property(DavResponse& response, std::string_view name) {
    auto it = response.prop.find(name);
    return it == response.prop.end() ? nullptr : &it->second;
}

std::string providerPath(const URL& href, const std::optional<URL>& baseURL) {
    std::string path;
    const std::string& text = href.absoluteString();
    std::optional<std::string> below;
    if (baseURL && text.starts_with(baseURL->absoluteString()) && text.find('?') == std::string::npos &&
        text.find('#') == std::string::npos)
        below = decodedDavPath(std::string_view(text).substr(baseURL->absoluteString().size()));
    path = below ? *below : defaultRelativePath(href, baseURL);
    // The size test keeps a lone "/", the root's path.
    while (path.size() > 1 && path.ends_with("/"))
        path.pop_back();
    if (!path.starts_with("/")) path = "/" + path;
    return path;
}

} // namespace

bool isSafeEntryName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

std::shared_ptr<WebDavFileObject> WebDavFileObject::make(const DavResponse& response,
                                                         const std::optional<URL>& baseURL) {
    // Works on a copy, so the caller's record stays whole.
    return make(DavResponse(response), baseURL);
}

std::shared_ptr<WebDavFileObject> WebDavFileObject::make(DavResponse&& response,
                                                         const std::optional<URL>& baseURL) {
    URL& href = response.href;
    std::string path = providerPath(href, baseURL);
    // The path starts with "/", so rfind finds one: "/Movies/a.mkv" gives "a.mkv".
    std::string lastComponent = path == "/" ? href.lastPathComponent() : path.substr(path.rfind('/') + 1);
    std::string name;
    if (auto display = property(response, "displayname"); display && isSafeEntryName(*display))
        name = std::move(*display);
    else if (isSafeEntryName(lastComponent) || path == "/")
        name = lastComponent;
    else
        return nullptr;

    auto size = property(response, "getcontentlength");
    auto parsedSize = size ? decimalInteger(*size) : std::nullopt;
    auto contentType = property(response, "getcontenttype");
    std::string mime = contentType ? std::move(*contentType) : "application/octet-stream";
    // Must be decided before the type's text is moved into the values.
    bool folder = mime == "httpd/unix-directory";
    auto hiddenFlag = property(response, "ishidden");
    // Text that is no number counts as no flag.
    auto hiddenNumber = hiddenFlag ? decimalInteger(*hiddenFlag) : std::nullopt;
    auto readOnly = property(response, "isreadonly");
    auto readOnlyNumber = readOnly ? decimalInteger(*readOnly) : std::nullopt;

    // Made whole and handed over once: a listing makes thousands of these. The keys go in in
    // ascending order, so that each lands at the end without a search.
    ResourceValues values;
    auto put = [&values](const URLResourceKey& key, ResourceValue value) {
        values.emplace_hint(values.end(), key, std::move(value));
    };
    if (auto text = property(response, "getlastmodified"))
        if (auto date = dateFromRFCString(*text)) put(K::contentModificationDateKey, *date);
    if (auto text = property(response, "creationdate"))
        if (auto date = dateFromRFCString(*text)) put(K::creationDateKey, *date);
    if (auto tag = property(response, "getetag")) put(K::entryTagKey, std::move(*tag));
    put(K::fileResourceTypeKey, folder ? URLFileResourceType::directory : URLFileResourceType::regular);
    // A missing or unreadable length is stored as -1, which keeps it apart from an empty file's 0.
    put(K::fileSizeKey, parsedSize.value_or(int64_t(-1)));
    put(K::fileURLKey, std::move(href));
    // A flag below 1 does not unhide a dot name: ".x" with "0" stays hidden. The test uses the
    // address's name, not the display name.
    put(K::isHiddenKey, hiddenNumber && *hiddenNumber >= 1 ? true : lastComponent.starts_with("."));
    put(K::isWritableKey, !(readOnlyNumber && *readOnlyNumber >= 1));
    put(K::mimeTypeKey, std::move(mime));
    put(K::nameKey, std::move(name));
    put(K::pathKey, path);
    // The last use of the path, so it can be moved here, while the line before had to copy.
    put(K::realPathKey, std::move(path));
    auto file = std::make_shared<WebDavFileObject>(std::move(values));
    return file;
}
