// Addresses as servers, links and users give them: parsed, taken apart, rebuilt and
// percent-decoded. A decoded text encoded again must decode to itself.
#include "Platform/Foundation/CharacterSet.h"
#include "Platform/Foundation/PercentEncoding.h"
#include "Platform/Foundation/URL.h"
#include "Platform/Foundation/URLComponents.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

// The results are thrown away: the calls are here so that a crash or a sanitizer report shows up
// on odd addresses.
void takeApart(const URL& url) {
    (void)url.scheme(), (void)url.host(), (void)url.port(), (void)url.user(), (void)url.password();
    (void)url.query(), (void)url.fragment(), (void)url.authority();
    (void)url.pathComponents(), (void)url.pathExtension(), (void)url.redactedString();
    (void)url.deletingLastPathComponent(), (void)url.deletingPathExtension();
    (void)url.standardized(), (void)url.removingQueryAndFragment();
    (void)url.appendingPathComponent(url.lastPathComponent());
}

// The text is already decoded, so it may hold a bare percent sign, which must be encoded in turn:
// a%41 has to become a%2541, since left alone it would decode to aA and abort.
void checkRoundTrip(const std::string& text, const CharacterSet& allowed) {
    auto encoded = addingPercentEncoding(text, allowed);
    if (!encoded) return; // not UTF-8
    auto decoded = removingPercentEncoding(*encoded);
    if (!decoded || *decoded != text) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    if (auto url = URL::string(text)) {
        takeApart(*url);
        // The last path component may itself look like an address or a dotted path, so it is
        // resolved against its own URL as a relative one.
        if (auto relative = URL::string(url->lastPathComponent(), *url)) takeApart(*relative);
        URLComponents components(*url);
        (void)components.queryItems(), (void)components.percentEncodedQueryItems();
        if (auto rebuilt = components.url()) takeApart(*rebuilt);
    }
    if (auto components = URLComponents::string(text)) {
        // The items are set back unchanged, so the string and address below come from a query that
        // was taken apart and written again.
        if (auto items = components->queryItems()) components->setQueryItems(items);
        (void)components->string(), (void)components->url();
    }
    (void)redactingURLsIn(text);
    // Text that cannot be decoded has no round trip to check.
    if (auto decoded = removingPercentEncoding(text)) {
        checkRoundTrip(*decoded, CharacterSet::urlQueryAllowed());
        checkRoundTrip(*decoded, CharacterSet::urlPathAllowed());
    }
    return 0;
}
