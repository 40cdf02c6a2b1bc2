/*
 * Gives each TMDB image a cache key on the TMDB host setting and a download address that may point
 * at the mirror. The resolver hands in its lookups through one shared slot, which is read afresh
 * for each address or request. The host that tmdbImageHost picks goes into the download address;
 * the request modifier later compares the request's host with the cached address and names the
 * mirror.
 */
#include "Corvane_iOS/App/Foundation/TMDBImageResource.h"

#include "Corvane_iOS/App/Foundation/AppConstants.h"
#include "Corvane_iOS/App/Foundation/ServiceSlot.h"

namespace {

// Never destroyed: a scrape or a sync task still running at exit may set or read it.
ServiceSlot<TMDBImageHostLookups>& lookupsSlot = *new ServiceSlot<TMDBImageHostLookups>();

URL sizedBase(const std::string& host, std::string_view sizeWord) {
    if (auto base = URL::string("https://" + host + "/t/p/" + std::string(sizeWord))) return *base;
    // A host setting that is no host name: TMDB's own, rather than no image at all.
    return *URL::string("https://" + std::string(AppConstants::Defaults::tmdbImageHost) + "/t/p/" +
                        std::string(sizeWord));
}

} // namespace

void setTMDBImageHostLookups(TMDBImageHostLookups lookups) {
    lookupsSlot.set(std::move(lookups));
}

std::shared_ptr<const TMDBImageHostLookups> tmdbImageHostLookups() {
    return lookupsSlot.get();
}

std::string tmdbImageHost() {
    auto lookups = tmdbImageHostLookups();
    if (!lookups || !lookups->isTmdbImageAccessSlow()) return AppConstants::tmdbImageHost();
    std::string mirror = AppConstants::tmdbImageMirrorHost();
    return lookups->resolvedAuthority(mirror).value_or(mirror);
}

URL tmdbImageURL(const URL& filePath, std::string_view sizeWord) {
    return sizedBase(AppConstants::tmdbImageHost(), sizeWord).appendingPathComponent(filePath.path());
}

TMDBImageResource tmdbImageResource(const URL& url, std::string_view sizeWord) {
    if (url.isFileURL()) return {{url.absoluteString(), url}};
    // While TMDB images are slow, "/abc.jpg" with "w200" downloads from the mirror, yet its key
    // stays the TMDB host plus "/t/p/w200/abc.jpg".
    URL download = sizedBase(tmdbImageHost(), sizeWord).appendingPathComponent(url.path());
    return {{tmdbImageURL(url, sizeWord).absoluteString(), download}};
}

std::optional<URLRequest> TMDBRequestModifier::modified(const URLRequest& request) const {
    URLRequest copy = request;
    if (!copy.url) return copy;
    auto host = copy.url->host();
    if (!host || host->empty()) return copy;
    auto lookups = tmdbImageHostLookups();
    if (!lookups) return copy;
    std::string mirror = AppConstants::tmdbImageMirrorHost();
    auto address = lookups->resolvedAddress(mirror);
    // The URL's host comes without its port, so it is compared with the bare address, not the
    // authority. With the setting "name:8443", the header still gets the whole "name:8443".
    if (address && *address == *host) copy.setValue(mirror, "host");
    return copy;
}

void TMDBRequestModifier::modified(const URLRequest& request,
                                   std::function<void(std::optional<URLRequest>)> completion) const {
    completion(modified(request));
}
