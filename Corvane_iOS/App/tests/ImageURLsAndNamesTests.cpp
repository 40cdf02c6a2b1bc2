/*
 * Checks how a TMDB image path becomes a download URL plus a cache key, and how requests to the
 * mirror are given their host name. The download URL follows the state of the shared DNSResolver
 * and the host settings, while the cache key stays on the main host, so an image cached through
 * one route is found through the other. The last test pins the texts of the notification
 * constants.
 */
#include "Corvane_iOS/App/Foundation/AppConstants.h"
#include "Corvane_iOS/App/Foundation/CXDefaults.h"
#include "Corvane_iOS/Scraper/DNSResolver.h"
#include "Corvane_iOS/App/Foundation/NotificationNames.h"
#include "Corvane_iOS/App/Foundation/TMDBImageResource.h"

#include <gtest/gtest.h>

#include <set>

namespace {

// The resolver and the defaults are shared by the whole process, so this fixture puts them back
// after each test; a slow flag left on would send the next test's URLs to the mirror.
class ImageURLsTest : public ::testing::Test {
protected:
    void TearDown() override {
        auto& resolver = DNSResolver::shared();
        resolver.isTmdbImageAccessSlow = false;
        // Setting no value drops the cached address, so the next test starts with an unresolved
        // mirror.
        resolver.resolvedCached->set(AppConstants::tmdbImageMirrorHost(), std::nullopt);
        CXDefaults::set(std::nullopt, AppConstants::kTmdbImageHost);
        CXDefaults::set(std::nullopt, AppConstants::kTmdbImageMirrorHost);
    }
    // Gives a relative URL holding only a path. The result is dereferenced unchecked, so the
    // literals passed in must parse.
    static URL tmdbPath(const char* path) { return *URL::string(path); }
};

// With the slow flag off, key and download URL are the same text. The size is part of the key;
// otherwise a w200 image could be served from the cache where the original is wanted.
TEST_F(ImageURLsTest, SizeWordsGiveDistinctKeysOnTheTmdbHost) {
    URL poster = tmdbPath("/kqjL17yufvn9OVLyXYpvtyrFfak.jpg");
    struct Case {
        TMDBImageResource resource;
        const char* expected;
    } cases[] = {
        {tmdbW200ImageResource(poster), "https://image.tmdb.org/t/p/w200/kqjL17yufvn9OVLyXYpvtyrFfak.jpg"},
        {tmdbW400ImageResource(poster), "https://image.tmdb.org/t/p/w400/kqjL17yufvn9OVLyXYpvtyrFfak.jpg"},
        {tmdbW500ImageResource(poster), "https://image.tmdb.org/t/p/w500/kqjL17yufvn9OVLyXYpvtyrFfak.jpg"},
        {tmdbOriginalImageResource(poster),
         "https://image.tmdb.org/t/p/original/kqjL17yufvn9OVLyXYpvtyrFfak.jpg"},
    };
    std::set<std::string> keys;
    for (const auto& c : cases) {
        EXPECT_EQ(c.resource.cacheKey, c.expected);
        EXPECT_EQ(c.resource.downloadURL.absoluteString(), c.expected);
        keys.insert(c.resource.cacheKey);
    }
    EXPECT_EQ(keys.size(), 4u);
}

// A local file has no size variants, so the w200 and original forms give the same resource. The
// key is the escaped URL text, with the space as %20.
TEST_F(ImageURLsTest, LocalFilesAreTheirOwnResource) {
    URL file = URL::fileURLWithPath("/tmp/posters/a b.jpg", false);
    for (const auto& resource : {tmdbW200ImageResource(file), tmdbOriginalImageResource(file)}) {
        EXPECT_EQ(resource.cacheKey, "file:///tmp/posters/a%20b.jpg");
        EXPECT_EQ(resource.downloadURL, file);
    }
}

TEST_F(ImageURLsTest, SlowTmdbLoadsThroughTheMirrorUnderTheSameKey) {
    auto& resolver = DNSResolver::shared();
    URL backdrop = tmdbPath("/8rpDcsfLJypbO6vREc0547VKqEv.jpg");
    // From here on downloads go to the mirror; the flag alone decides that, whether or not an
    // address is cached.
    resolver.isTmdbImageAccessSlow = true;

    // Not resolved yet: the mirror by name.
    auto byName = tmdbW500ImageResource(backdrop);
    EXPECT_EQ(byName.downloadURL.absoluteString(),
              "https://tmdb-image.lumora.app/t/p/w500/8rpDcsfLJypbO6vREc0547VKqEv.jpg");
    EXPECT_EQ(byName.cacheKey, "https://image.tmdb.org/t/p/w500/8rpDcsfLJypbO6vREc0547VKqEv.jpg");

    // With an address in the cache the download URL holds the number instead of the name, so
    // loading needs no further lookup of the mirror. The server then sees only the address, which
    // is why the request modifier tested below adds the name.
    resolver.resolvedCached->set("tmdb-image.lumora.app", "203.0.113.7");
    auto resolved = tmdbW500ImageResource(backdrop);
    EXPECT_EQ(tmdbImageHost(), "203.0.113.7");
    EXPECT_EQ(resolved.downloadURL.absoluteString(),
              "https://203.0.113.7/t/p/w500/8rpDcsfLJypbO6vREc0547VKqEv.jpg");
    // The key must not change with the route, or the same picture would be downloaded again
    // whenever the mirror is resolved or the flag flips.
    EXPECT_EQ(resolved.cacheKey, byName.cacheKey);

    // The address is still cached, but with the flag off it is not used.
    resolver.isTmdbImageAccessSlow = false;
    EXPECT_EQ(tmdbImageHost(), "image.tmdb.org");
}

TEST_F(ImageURLsTest, HostsAreSettings) {
    CXDefaults::set(std::optional<std::string>("images.example.test"), AppConstants::kTmdbImageHost);
    CXDefaults::set(std::optional<std::string>("mirror.example.test"), AppConstants::kTmdbImageMirrorHost);
    URL poster = tmdbPath("/p.jpg");
    EXPECT_EQ(tmdbW200ImageResource(poster).cacheKey, "https://images.example.test/t/p/w200/p.jpg");
    DNSResolver::shared().isTmdbImageAccessSlow = true;
    auto resource = tmdbW200ImageResource(poster);
    EXPECT_EQ(resource.downloadURL.absoluteString(), "https://mirror.example.test/t/p/w200/p.jpg");
    // The key follows the main host setting even while the mirror serves the download. Changing
    // that setting therefore changes the keys.
    EXPECT_EQ(resource.cacheKey, "https://images.example.test/t/p/w200/p.jpg");

    // A setting that is no host name must not take images down.
    CXDefaults::set(std::optional<std::string>("bad host"), AppConstants::kTmdbImageHost);
    // The flag has to be off for the main host to be used; the mirror setting from above is still
    // stored.
    DNSResolver::shared().isTmdbImageAccessSlow = false;
    EXPECT_EQ(tmdbW200ImageResource(poster).downloadURL.absoluteString(),
              "https://image.tmdb.org/t/p/w200/p.jpg");
}

// The escape is carried over as it is: neither decoded to a space nor escaped a second time to
// "%2520".
TEST_F(ImageURLsTest, PathsNeedingEscapesStayOnePathUnderTheSize) {
    auto resource = tmdbW400ImageResource(*URL::string("/a%20b.jpg"));
    EXPECT_EQ(resource.cacheKey, "https://image.tmdb.org/t/p/w400/a%20b.jpg");
}

// Only a request to exactly the mirror's cached address gets the mirror's name in "host".
TEST_F(ImageURLsTest, TheRequestModifierNamesTheMirrorOnlyForItsAddress) {
    auto& resolver = DNSResolver::shared();
    resolver.resolvedCached->set("tmdb-image.lumora.app", "203.0.113.7");
    TMDBRequestModifier modifier;
    // An absent url stands for a request without one, an absent host for a header that must not be
    // set. The port plays no part in the match, and one differing digit in the address is enough
    // to refuse it.
    struct Case {
        std::optional<std::string> url;
        std::optional<std::string> host;
    } cases[] = {
        {"https://203.0.113.7/t/p/w400/p.jpg", "tmdb-image.lumora.app"},
        {"https://203.0.113.7:8443/t/p/w400/p.jpg", "tmdb-image.lumora.app"},
        {"https://203.0.113.8/t/p/w400/p.jpg", std::nullopt},
        {"https://tmdb-image.lumora.app/t/p/w400/p.jpg", std::nullopt},
        {"https://image.tmdb.org/t/p/w400/p.jpg", std::nullopt},
        {"file:///tmp/p.jpg", std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url.value_or("(no URL)"));
        URLRequest request;
        if (c.url) request = URLRequest(*URL::string(*c.url));
        // An unrelated header goes in first to show that the modifier adds to the request and does
        // not rebuild it.
        request.setValue(std::string("image/*"), "Accept");
        auto changed = modifier.modified(request);
        ASSERT_TRUE(changed) << "never declines";
        EXPECT_EQ(changed->value("host"), c.host);
        EXPECT_EQ(changed->value("Accept"), "image/*");
        EXPECT_EQ(changed->url, request.url);
        // The callback form must give the same answer as the direct one. It has to run before
        // modified returns, since the counter is checked right after the call without waiting.
        std::optional<URLRequest> handed;
        int calls = 0;
        modifier.modified(request, [&](std::optional<URLRequest> r) {
            handed = std::move(r);
            ++calls;
        });
        EXPECT_EQ(calls, 1) << "the asynchronous form answers at once";
        ASSERT_TRUE(handed);
        EXPECT_EQ(handed->value("host"), c.host);
    }

    // A cached text that is no address is never matched nor used.
    resolver.resolvedCached->set("tmdb-image.lumora.app", "evil.example");
    // The request's host equals the cached text exactly, and still gets no header, because the
    // text is not an IP address.
    auto named = modifier.modified(URLRequest(*URL::string("https://evil.example/t/p/w400/p.jpg")));
    EXPECT_FALSE(named->value("host"));
    // The image host rejects the same cached text and falls back to the mirror's name.
    resolver.isTmdbImageAccessSlow = true;
    EXPECT_EQ(tmdbImageHost(), "tmdb-image.lumora.app");
}

TEST_F(ImageURLsTest, TheResolverMakesTheModifierTheDownloadersDefault) {
    // Called for its effect, not its result: using the resolver is what installs the modifier, so
    // images requested before that would go without it.
    DNSResolver::shared();
    auto modifier = ImageDownloader::shared().defaultRequestModifier();
    // The cast gives null both for no modifier and for one of another type, so this line covers
    // both.
    EXPECT_TRUE(std::dynamic_pointer_cast<const TMDBRequestModifier>(modifier));
}

// A constant can be renamed freely, but its text can't. The last seven differ from their
// constants' names: kObjectKey holds "object".
TEST(NotificationNames, TextsAreExact) {
    // Observers in other modules and older builds match these texts, not the constants.
    const std::pair<std::string, const char*> names[] = {
        {kMediaItemUpdated, "kMediaItemUpdated"},
        {kScrapperStart, "kScrapperStart"},
        {kScrapperChanged, "kScrapperChanged"},
        {kScrapperFinished, "kScrapperFinished"},
        {kScrapperRefreshFileStart, "kScrapperRefreshFileStart"},
        {kScrapperRefreshFileFinished, "kScrapperRefreshFileFinished"},
        {kScrapperRefreshTmdbInfoStart, "kScrapperRefreshTmdbInfoStart"},
        {kScrapperRefreshTmdbInfoFinished, "kScrapperRefreshTmdbInfoFinished"},
        {kCloudSyncStart, "kCloudSyncStart"},
        {kCloudSyncFinished, "kCloudSyncFinished"},
        {kMediaMetadataChanged, "kMediaMetadataChanged"},
        {kPlaylistItemChanged, "kPlaylistItemChanged"},
        {kFavItemChanged, "kFavItemChanged"},
        {kMediaServerChanged, "kMediaServerChanged"},
        {kHomeResourceChanged, "kHomeResourceChanged"},
        {kFileProviderChanged, "kFileProviderChanged"},
        {kFileSourceChanged, "kFileSourceChanged"},
        {kRecentlyPlayedUpdated, "kRecentlyPlayedUpdated"},
        {kNotificationMediaServerProgressChanged, "kNotificationMediaServerProgressChanged"},
        {kNotificationMediaServerResumeItemChanged, "kNotificationMediaServerResumeItemChanged"},
        {TraktSignedIn, "TraktSignedIn"},
        {TraktSignedOut, "TraktSignedOut"},
        {kYun139AuthCallback, "kYun139AuthCallback"},
        {kCloud189AuthCallback, "kCloud189AuthCallback"},
        {kDrive115AuthCallback, "kDrive115AuthCallback"},
        {kNewDisplayMediaItemKey, "newDisplayMediaItem"},
        {kUpdatedThumbnailDisplayItemKey, "updatedThumbnailDisplayItem"},
        {kObjectKey, "object"},
        {kIsUpdateNextTVEpisodeProgressKey, "isUpdateNextTVEpisodeProgress"},
        {kProgressKey, "progress"},
        {kMediaServerItemIdKey, "mediaServerItemId"},
        {kURLKey, "url"},
    };
    // The first member is a std::string, so this compares contents and not pointers.
    for (const auto& [constant, text] : names)
        EXPECT_EQ(constant, text);
}

} // namespace
