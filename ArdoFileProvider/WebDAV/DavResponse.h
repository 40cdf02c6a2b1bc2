#pragma once
// One `response` of a WebDAV multistatus body, read whatever prefix dialect the server
// speaks ("D:", "d:", "lp1:", none): names are matched by their lower-cased ending, or
// exactly as the first sibling of that kind spells them.

#include "Platform/Foundation/Data.h"
#include "Platform/Foundation/URL.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class XMLElement;

// Percent decoding of a WebDAV path that keeps an encoded slash ("%2F", either case) as it is:
// it belongs to a name ("AC%2FDC"), and decoding it would split the name into a folder and a
// file below it. None when the rest does not decode.
std::optional<std::string> decodedDavPath(std::string_view encoded);
// The percent-encoded form of such a path, its "%2F" encoded again as "%252F", with those
// put back as they were.
std::string restoringEncodedSlashes(std::string_view encoded);
// Whether a path or href holds an encoded slash.
bool holdsEncodedSlash(std::string_view text);

struct DavResponse {
    // The resource's address, rebuilt against the provider's base URL and standardized.
    URL href = rootHref();
    // The href text as used (after the host rule and the first-response rule).
    std::string hrefString;
    // From the first propstat's status line when it has three parts, else the response's own.
    std::optional<int> status;
    // The first propstat's properties: lower-cased local name to trimmed text.
    std::map<std::string, std::string, std::less<>> prop;

    // Every usable response of the body, in document order; empty for a body that is no XML.
    static std::vector<DavResponse> parse(const Data& xmlResponse, const std::optional<URL>& baseURL);
    // The same, but none for a body that is not well-formed XML.
    static std::optional<std::vector<DavResponse>> read(const Data& xmlResponse, const std::optional<URL>& baseURL);
    // The same responses handed over one by one, so that a large listing keeps none of them
    // longer than the caller does; false (and nothing handed over) for a body that is no XML.
    static bool readEach(const Data& xmlResponse, const std::optional<URL>& baseURL,
                         const std::function<void(DavResponse&)>& each);
    // "/", parsed once: a listing makes thousands of records.
    static const URL& rootHref();
    // None when the element has no href or no URL can be made of it.
    static std::optional<DavResponse> make(const XMLElement& node, const std::optional<XMLElement>& firstResponse,
                                           const std::optional<URL>& baseURL);
};

// Reads the responses of one body one at a time against one base URL, keeping what they
// share (the base's forms, the first response's hrefs) between calls: for bodies that come
// in pieces. Owned by one thread at a time.
class DavResponseReader {
public:
    explicit DavResponseReader(const std::optional<URL>& baseURL);
    ~DavResponseReader();
    DavResponseReader(const DavResponseReader&) = delete;
    DavResponseReader& operator=(const DavResponseReader&) = delete;
    // As DavResponse::make, `firstResponse` being the body's first response element.
    std::optional<DavResponse> read(const XMLElement& node, const std::optional<XMLElement>& firstResponse);

    struct Context;

private:
    std::unique_ptr<Context> context_;
};

// True when an element's `name` ends with the lower-case ASCII `suffix`, whatever its case:
// how names are matched whatever the server's prefix.
bool davNameEndsWith(std::string_view name, std::string_view suffix);

// The status number of a line such as "HTTP/1.1 404 Not Found": the second of at least three
// parts split at single spaces; none otherwise.
std::optional<int> davStatusNumber(const std::string& line);
