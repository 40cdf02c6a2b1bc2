// Play requests as other apps, pages and the command line send them ("open-lumora://..."):
// a request read is one the app may play, and what is logged of it keeps no query or login.
#include "Corvane_iOS/App/Launch/AppURLRouter.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto url = URL::string(std::string(reinterpret_cast<const char*>(data), size));
    if (!url) return 0;
    std::string logged = AppURLRouter::redactedForLog(*url);
    if (auto again = URL::string(logged); again && url->host()) {
        // What is logged of a URL with a host keeps no login, query or fragment.
        if (again->user() || again->password() || again->query() || again->fragment()) std::abort();
    }
    std::string rejection;
    auto params = AppURLRouter::parseOpenLumoraURL(*url, &rejection);
    if (params && (params->urlString.empty() || params->refusal())) std::abort();
    if (!params && rejection.empty()) std::abort();
    return 0;
}
