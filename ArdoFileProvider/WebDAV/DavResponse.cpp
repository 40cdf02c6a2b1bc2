#include "ArdoFileProvider/WebDAV/DavResponse.h"

#include "ArdoFileProvider/Core/ProviderLog.h"
#include "ArdoFileProvider/Core/ResourceKeys.h"
#include "ArdoFileProvider/Core/XMLDocument.h"
#include "Platform/Foundation/PercentEncoding.h"
#include "Platform/Foundation/URLComponents.h"

#include <algorithm>
#include <array>
#include <charconv>

namespace {

std::string lowercased(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// Everything but what a URL cannot hold as written: the space (servers send hrefs with
// unencoded spaces), other ASCII that URLs refuse, control bytes and non-ASCII bytes.
const CharacterSet& hrefAllowedCharacterSet() {
    static const CharacterSet set = [] {
        std::string ascii;
        for (char c = 0x21; c < 0x7f; ++c)
            if (std::string_view("\"<>\\^`{|}").find(c) == std::string_view::npos) ascii += c;
        return CharacterSet::characters(ascii);
    }();
    return set;
}

std::string encodedHref(const std::string& text) {
    // Servers mostly send hrefs already encoded: nothing to change then. The same set as a
    // byte table, as every byte of every href is looked up.
    const CharacterSet& allowed = hrefAllowedCharacterSet();
    static const std::array<bool, 256> asWritten = [&allowed] {
        std::array<bool, 256> table{};
        for (int c = 0; c < 0x80; ++c)
            table[c] = allowed.contains(static_cast<char32_t>(c));
        return table;
    }();
    bool asIs = true;
    for (char c : text)
        if (!asWritten[static_cast<unsigned char>(c)]) {
            asIs = false;
            break;
        }
    if (asIs) return text;
    return addingPercentEncoding(text, allowed).value_or(text);
}

std::optional<std::string> firstChildValue(const XMLElement& element, const std::string& name) {
    if (auto child = element.child(name)) return child->value();
    return std::nullopt;
}

std::string withoutWWW(std::string host) {
    if (host.starts_with("www.")) host.erase(0, 4);
    return host;
}

// The href's path when the text is a whole address with a host; still encoded when it holds
// an encoded slash, which decoding would turn into a separator.
std::optional<std::string> pathOfAddress(const std::string& text) {
    if (text.find("//") == std::string::npos) return std::nullopt;
    auto components = URLComponents::string(text);
    if (!components) components = URLComponents::string(encodedHref(text));
    if (!components || !components->host() || components->host()->empty()) return std::nullopt;
    if (holdsEncodedSlash(components->percentEncodedPath)) return components->percentEncodedPath;
    return components->path();
}

// What every response of one body is read against.
struct BaseContext {
    const std::optional<URL> url;
    std::optional<std::string> encodedPath;  // the base path encoded as hrefs are
    std::string lowerEncodedPath;
    std::string path;  // decoded, no trailing "/" (but the root)
    std::optional<std::string> host;
    std::string absolute;
    bool plain = false;  // no query or fragment: children are its text plus their path
    // The first response's href value, per href tag spelling.
    std::map<std::string, std::optional<std::string>> firstHrefs;

    explicit BaseContext(const std::optional<URL>& base) : url(base) {
        if (!base) return;
        path = base->path();
        encodedPath = addingPercentEncoding(path, hrefAllowedCharacterSet());
        if (encodedPath) lowerEncodedPath = lowercased(*encodedPath);
        if (auto h = base->host()) host = withoutWWW(*h);
        absolute = base->absoluteString();
        plain = !base->query() && !base->fragment() && absolute.ends_with("/");
    }
};

// A "?" or "#" anywhere; two memchr scans, where find_first_of tries both at every byte.
bool hasQueryOrFragment(std::string_view text) {
    return text.find('?') != std::string_view::npos || text.find('#') != std::string_view::npos;
}

// A "." or ".." segment anywhere in the path.
bool hasDotSegment(std::string_view path) {
    for (size_t at = 0; at < path.size();) {
        size_t end = path.find('/', at);
        if (end == std::string_view::npos) end = path.size();
        std::string_view segment = path.substr(at, end - at);
        if (segment == "." || segment == "..") return true;
        at = end + 1;
    }
    return false;
}

bool startsWithIgnoringCase(std::string_view text, std::string_view lowerPrefix) {
    if (text.size() < lowerPrefix.size()) return false;
    for (size_t i = 0; i < lowerPrefix.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != lowerPrefix[i]) return false;
    }
    return true;
}

std::optional<DavResponse> readResponse(const XMLElement& node, const std::optional<XMLElement>& firstResponse,
                                        BaseContext& base);

} // namespace

bool holdsEncodedSlash(std::string_view text) {
    for (size_t at = text.find('%'); at != std::string_view::npos; at = text.find('%', at + 1))
        if (at + 2 < text.size() && text[at + 1] == '2' && (text[at + 2] == 'F' || text[at + 2] == 'f'))
            return true;
    return false;
}

std::optional<std::string> decodedDavPath(std::string_view encoded) {
    if (!holdsEncodedSlash(encoded)) return removingPercentEncoding(encoded);
    std::string decoded;
    for (size_t at = 0;;) {
        size_t slash = encoded.find('%', at);
        while (slash != std::string_view::npos && !holdsEncodedSlash(encoded.substr(slash, 3)))
            slash = encoded.find('%', slash + 1);
        auto piece =
            removingPercentEncoding(encoded.substr(at, slash == std::string_view::npos ? slash : slash - at));
        if (!piece) return std::nullopt;
        decoded += *piece;
        if (slash == std::string_view::npos) return decoded;
        decoded.append(encoded.substr(slash, 3));
        at = slash + 3;
    }
}

std::string restoringEncodedSlashes(std::string_view encoded) {
    // Each kept "%2F" came out as "%252F", and only those: any other "%" of the path is
    // followed by something else than "2F".
    std::string kept;
    for (size_t at = 0; at < encoded.size();) {
        if (encoded.compare(at, 5, "%252F") == 0 || encoded.compare(at, 5, "%252f") == 0) {
            kept += '%';
            at += 3;
        } else {
            kept += encoded[at++];
        }
    }
    return kept;
}

std::optional<int> davStatusNumber(const std::string& line) {
    // At least three parts split at single spaces; the number is the second.
    size_t first = line.find(' ');
    if (first == std::string::npos) return std::nullopt;
    size_t second = line.find(' ', first + 1);
    if (second == std::string::npos) return std::nullopt;
    std::string_view number(line.data() + first + 1, second - first - 1);
    int value = 0;
    auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
    if (ec != std::errc() || end != number.data() + number.size() || number.empty()) return std::nullopt;
    return value;
}

const URL& DavResponse::rootHref() {
    static const URL root = *URL::string("/");
    return root;
}

std::vector<DavResponse> DavResponse::parse(const Data& xmlResponse, const std::optional<URL>& baseURL) {
    return read(xmlResponse, baseURL).value_or(std::vector<DavResponse>{});
}

std::optional<std::vector<DavResponse>> DavResponse::read(const Data& xmlResponse,
                                                          const std::optional<URL>& baseURL) {
    std::vector<DavResponse> result;
    if (!readEach(xmlResponse, baseURL, [&](DavResponse& response) { result.push_back(std::move(response)); }))
        return std::nullopt;
    return result;
}

bool DavResponse::readEach(const Data& xmlResponse, const std::optional<URL>& baseURL,
                           const std::function<void(DavResponse&)>& each) {
    auto root = XMLDocument::rootElement(xmlResponse);
    if (!root) return false;
    std::string responseTag = "response";
    std::optional<XMLElement> first;
    for (auto child = root->firstChildElement(); child; child = child->nextSiblingElement())
        if (davNameEndsWith(child->nameView(), "response")) {
            responseTag = child->nameView();
            first = child;
            break;
        }
    BaseContext base(baseURL);
    for (auto child = first; child; child = child->nextSiblingElement()) {
        if (child->nameView() != responseTag) continue;
        if (auto response = readResponse(*child, first, base)) each(*response);
    }
    return true;
}

struct DavResponseReader::Context : BaseContext {
    using BaseContext::BaseContext;
};

DavResponseReader::DavResponseReader(const std::optional<URL>& baseURL)
    : context_(std::make_unique<Context>(baseURL)) {}

DavResponseReader::~DavResponseReader() = default;

std::optional<DavResponse> DavResponseReader::read(const XMLElement& node,
                                                   const std::optional<XMLElement>& firstResponse) {
    return readResponse(node, firstResponse, *context_);
}

std::optional<DavResponse> DavResponse::make(const XMLElement& node, const std::optional<XMLElement>& firstResponse,
                                             const std::optional<URL>& baseURL) {
    BaseContext base(baseURL);
    return readResponse(node, firstResponse, base);
}

namespace {

std::optional<DavResponse> readResponse(const XMLElement& node, const std::optional<XMLElement>& firstResponse,
                                        BaseContext& base) {
    const std::optional<URL>& baseURL = base.url;
    std::string hrefTag = "href", statusTag = "status", propstatTag = "propstat";
    for (auto child = node.firstChildElement(); child; child = child->nextSiblingElement()) {
        std::string_view name = child->nameView();
        if (davNameEndsWith(name, "href")) hrefTag = name;
        if (davNameEndsWith(name, "status")) statusTag = name;
        if (davNameEndsWith(name, "propstat")) propstatTag = name;
    }
    auto hrefValue = firstChildValue(node, hrefTag);
    if (!hrefValue) return std::nullopt;
    std::string hrefText = std::move(*hrefValue);
    if (auto path = pathOfAddress(hrefText)) hrefText = *path;

    // Children that a server names relative to the listed folder become absolute.
    if (firstResponse && !hrefText.starts_with("/")) {
        auto known = base.firstHrefs.find(hrefTag);
        if (known == base.firstHrefs.end())
            known = base.firstHrefs.emplace(hrefTag, firstChildValue(*firstResponse, hrefTag)).first;
        const auto& folder = known->second;
        if (folder && folder->starts_with("/") && *folder != "/")
            hrefText = *folder + (folder->ends_with("/") ? "" : "/") + hrefText;
    }

    // A dot segment, however it is spelt (".." or "%2e%2e", "%2E", ".%2e"), names the listed
    // folder or one above it once the address is resolved: the entry's read would be a GET of
    // the folder and its removal a DELETE of it, and "%2e%2e/%2e%2e/a.srt" another file than the
    // one listed. Such a response is no entry of the folder.
    if (hasDotSegment(decodedDavPath(hrefText).value_or(hrefText))) {
        providerLog(ProviderLogLevel::warning,
                    "WebDAV: a response whose address has a dot segment is skipped: " + hrefText, true);
        return std::nullopt;
    }

    DavResponse response;
    response.hrefString = hrefText;

    std::string encoded = encodedHref(hrefText);
    if (base.encodedPath && !startsWithIgnoringCase(encoded, base.lowerEncodedPath))
        encoded = *base.encodedPath + (encoded.starts_with("/") ? "" : "/") + encoded;

    std::optional<std::string> relativeFound;
    // Most hrefs are plain paths below the base: read without building URLs.
    std::optional<std::string> plainPath;
    if (baseURL && encoded.starts_with("/") && !encoded.starts_with("//") && !hasQueryOrFragment(encoded) &&
        !hasDotSegment(encoded))
        plainPath = decodedDavPath(encoded);
    if (plainPath) {
        if (plainPath->size() > 1 && plainPath->ends_with("/")) plainPath->pop_back();
        if (plainPath->starts_with(base.path)) relativeFound = plainPath->substr(base.path.size());
    } else if (auto absolute = baseURL ? URL::string(encoded, *baseURL) : URL::string(encoded)) {
        auto host = absolute->host();
        bool sameHost = host && base.host ? withoutWWW(*host) == *base.host : !host && !base.host;
        if (sameHost) {
            std::string path = decodedDavPath(absolute->percentEncodedPath()).value_or(absolute->path());
            if (path.starts_with(base.path)) relativeFound = path.substr(base.path.size());
        } else if (baseURL && absolute->absoluteString().starts_with(base.absolute)) {
            relativeFound = absolute->absoluteString().substr(base.absolute.size());
        }
    }
    std::string relative =
        relativeFound ? std::move(*relativeFound) : decodedDavPath(hrefText).value_or(hrefText);
    if (relative.starts_with("/")) relative.erase(0, 1);
    relative = holdsEncodedSlash(relative) ? restoringEncodedSlashes(percentEncodedFilePath(relative))
                                           : percentEncodedFilePath(relative);

    std::optional<URL> href;
    if (base.plain && !relative.starts_with("/") && !hasDotSegment(relative))
        href = URL::string(base.absolute + relative);
    if (!href) {
        href = baseURL ? URL::string(relative, *baseURL) : URL::string(relative);
        if (!href) href = baseURL;
        if (!href) return std::nullopt;
        href = href->standardized();
    }
    response.href = *href;

    response.status = davStatusNumber(firstChildValue(node, statusTag).value_or(""));

    std::optional<XMLElement> propstat = node.child(propstatTag);
    if (!propstat) return response;
    std::string levelStatusTag = statusTag;
    std::string propTag = "prop";
    bool statusFound = false, propFound = false;
    for (auto child = propstat->firstChildElement(); child; child = child->nextSiblingElement()) {
        std::string_view name = child->nameView();
        if (!statusFound && davNameEndsWith(name, "status")) {
            levelStatusTag = name;
            statusFound = true;
        }
        if (!propFound && davNameEndsWith(name, "prop")) {
            propTag = name;
            propFound = true;
        }
    }
    std::string line = firstChildValue(*propstat, levelStatusTag).value_or("");
    if (std::count(line.begin(), line.end(), ' ') >= 2) response.status = davStatusNumber(line);

    auto prop = propstat->child(propTag);
    if (!prop) return response;
    for (auto child = prop->firstChildElement(); child; child = child->nextSiblingElement()) {
        std::string_view name = child->nameView();
        auto colon = name.rfind(':');
        std::string key = lowercased(std::string(colon == std::string_view::npos ? name : name.substr(colon + 1)));
        if (response.prop.count(key)) continue;
        bool resourceType = key == "resourcetype";
        if (auto value = child->value()) response.prop.emplace(std::move(key), std::move(*value));
        // A file's empty resourcetype is not printed only to learn that.
        if (resourceType && (child->isBare() ? name.find("collection")
                                             : child->xmlString().find("collection")) != std::string::npos)
            response.prop["getcontenttype"] = "httpd/unix-directory";
    }
    return response;
}

} // namespace

bool davNameEndsWith(std::string_view name, std::string_view suffix) {
    if (name.size() < suffix.size()) return false;
    size_t offset = name.size() - suffix.size();
    for (size_t i = 0; i < suffix.size(); ++i) {
        char c = name[offset + i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != suffix[i]) return false;
    }
    return true;
}
