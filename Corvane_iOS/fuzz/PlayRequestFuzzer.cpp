// Play requests as other apps, pages, the command line and the hand-over socket send them
// ("open-lumora://...", one URL per line over the socket): a request read is one the app may
// play, and what is logged of it keeps no query or login.
#include "Corvane_iOS/App/Launch/AppURLRouter.h"
#include "Corvane_iOS/App/Launch/SingleInstance.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

void checkRequest(const URL& url) {
    std::string logged = AppURLRouter::redactedForLog(url);
    if (auto again = URL::string(logged); again && url.host()) {
        // What is logged of a URL with a host keeps no login, query or fragment.
        if (again->user() || again->password() || again->query() || again->fragment()) std::abort();
    }
    std::string rejection;
    auto params = AppURLRouter::parseOpenLumoraURL(url, &rejection);
    if (params && (params->urlString.empty() || params->refusal())) std::abort();
    if (!params && rejection.empty()) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    if (auto url = URL::string(text)) checkRequest(*url);
    for (const auto& url : SingleInstance::handOverURLs(text)) {
        if (!url.scheme()) std::abort();
        checkRequest(url);
    }
    return 0;
}
