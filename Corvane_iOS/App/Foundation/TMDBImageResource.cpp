#include "Corvane_iOS/App/Foundation/TMDBImageResource.h"

#include "Corvane_iOS/App/Foundation/AppConstants.h"
#include "Corvane_iOS/Scraper/DNSResolver.h"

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
    return resolver.resolvedCached->get(mirror).value_or(mirror);
}

TMDBImageResource tmdbImageResource(const URL& url, std::string_view sizeWord) {
    if (url.isFileURL()) return {url.absoluteString(), url};
    std::string path = url.path();
    URL download = sizedBase(tmdbImageHost(), sizeWord).appendingPathComponent(path);
    URL keyed = sizedBase(AppConstants::tmdbImageHost(), sizeWord).appendingPathComponent(path);
    return {keyed.absoluteString(), download};
}
