#include "Corvane_iOS/App/Foundation/TMDBImageResource.h"

#include "Corvane_iOS/App/Foundation/AppConstants.h"
#include "Corvane_iOS/Scraper/DNSResolver.h"
#include "Corvane_iOS/Scraper/DNSResolverAnswers.h"

namespace {

URL sizedBase(const std::string& host, std::string_view sizeWord) {
    if (auto base = URL::string("https://" + host + "/t/p/" + std::string(sizeWord))) return *base;
    // A host setting that is no host name: TMDB's own, rather than no image at all.
    return *URL::string("https://" + std::string(AppConstants::Defaults::tmdbImageHost) + "/t/p/" +
                        std::string(sizeWord));
}

} // namespace

std::string tmdbImageHost() {
    auto& resolver = DNSResolver::shared();
    if (!resolver.isTmdbImageAccessSlow.load()) return AppConstants::tmdbImageHost();
    std::string mirror = AppConstants::tmdbImageMirrorHost();
    return resolver.resolvedAuthority(mirror).value_or(mirror);
}

URL tmdbImageURL(const URL& filePath, std::string_view sizeWord) {
    return sizedBase(AppConstants::tmdbImageHost(), sizeWord).appendingPathComponent(filePath.path());
}

TMDBImageResource tmdbImageResource(const URL& url, std::string_view sizeWord) {
    if (url.isFileURL()) return {{url.absoluteString(), url}};
    URL download = sizedBase(tmdbImageHost(), sizeWord).appendingPathComponent(url.path());
    return {{tmdbImageURL(url, sizeWord).absoluteString(), download}};
}

std::optional<URLRequest> TMDBRequestModifier::modified(const URLRequest& request) const {
    URLRequest copy = request;
    if (!copy.url) return copy;
    auto host = copy.url->host();
    if (!host || host->empty()) return copy;
    std::string mirror = AppConstants::tmdbImageMirrorHost();
    auto address = DNSResolver::shared().resolvedAddress(DNSResolverAnswers::splitHost(mirror).name);
    if (address && *address == *host) copy.setValue(mirror, "host");
    return copy;
}

void TMDBRequestModifier::modified(const URLRequest& request,
                                   std::function<void(std::optional<URLRequest>)> completion) const {
    completion(modified(request));
}
