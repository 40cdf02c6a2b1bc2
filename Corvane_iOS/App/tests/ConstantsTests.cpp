/*
 * Pins the app's fixed values: GIF frame rates, the user agent sent to Baidu, the labels and
 * widths of the work queues, and the settings that fall back to built-in defaults. The settings
 * cases share one pattern: read the default, store an override, see it returned at once, then
 * clear it. That last step matters because the overrides live in CXDefaults, outside the test, and
 * would otherwise reach later reads.
 */
#include "ArdoFileProvider/Drives/BaiduClientUserAgent.h"
#include "Corvane_iOS/App/Foundation/AppConstants.h"
#include "Corvane_iOS/App/Foundation/CXDefaults.h"
#include "Corvane_iOS/Model/PlayableMediaItem.h"

#include <gtest/gtest.h>

#include <regex>

namespace {

TEST(GifRates, RawValuesArePositions) {
    // Valid raw values are 0 to 2, so 3 and -1 are the first ones outside and give nullopt.
    // Position 1 is the 10 fps rate tested below.
    EXPECT_EQ(GifFPSFromRawValue(3), std::nullopt);
    EXPECT_EQ(GifFPSFromRawValue(-1), std::nullopt);
    ASSERT_EQ(GifFPSFromRawValue(2), GifFPS::FPS_15);
    EXPECT_EQ(text(GifFPS::FPS_15), "15fps");
    EXPECT_EQ(text(GifFPS::FPS_5), "5fps");
    EXPECT_EQ(framesPerSecond(*GifFPSFromRawValue(1)), 10);
}

TEST(BaiduUserAgent, SystemVersionHasThreeParts) {
    EXPECT_EQ(AppConstants::baiduClientUserAgent(17, 0, 0), "xpanvideo;lumora;1.0.0;macOS;17.0.0;ts");
    struct Case {
        const char* release;
        std::array<int, 3> expected;
    } cases[] = {{"6.1.0-18-amd64", {6, 1, 0}},
                 {"17", {17, 0, 0}},
                 {"5.15.90.1-microsoft", {5, 15, 90}},
                 {"", {0, 0, 0}}};
    for (const auto& c : cases)
        EXPECT_EQ(AppConstants::systemVersionNumbers(c.release), c.expected) << c.release;
    // Without arguments the version depends on the machine running the test, so only the text
    // around it is compared.
    std::string agent = AppConstants::baiduClientUserAgent();
    EXPECT_TRUE(agent.starts_with("xpanvideo;lumora;1.0.0;macOS;"));
    EXPECT_TRUE(agent.ends_with(";ts"));
    EXPECT_EQ(agent, AppConstants::baiduClientUserAgent()) << "read once per process";
    // The leading :: selects the global function, not the one of the same name in AppConstants.
    // The two must keep sending identical text.
    EXPECT_EQ(agent, ::baiduClientUserAgent()) << "the drive's streaming request sends the same text";
    EXPECT_EQ(PlayableMediaItem::baiduUserAgent(), agent) << "and so do the play records";
}

TEST(WorkQueues, LabelsAndWidthsAreFixed) {
    EXPECT_EQ(AppConstants::makeRefreshAllMediaItemFilesQueue()->label(),
              "com.lumora.refreshAllMediaItemFiles");
    EXPECT_EQ(AppConstants::makeRefreshTmdbInfoQueue()->label(), "com.lumora.refreshTmdbInfoQueue");
    // Compares labels, not queue pointers, so it does not require two calls to return the same
    // queue.
    EXPECT_EQ(AppConstants::makeRefreshTmdbInfoQueue()->label(),
              AppConstants::makeRefreshTmdbInfoQueue()->label());
    EXPECT_TRUE(AppConstants::makeSaveCloudMediaItemToLocalQueue()->isConcurrent());
    EXPECT_FALSE(AppConstants::makeClearDirtyPrivacyFolderQueue()->isConcurrent());
    EXPECT_EQ(AppConstants::makeSearchAllMediaItemFilesQueue()->qos(), DispatchQoS::background);
    auto match = AppConstants::makeMatchLocalScrapperFilesQueue();
    EXPECT_EQ(match->name(), "com.lumora.matchLocalScrapperFilesQueue");
    EXPECT_EQ(match->maxConcurrentOperationCount(), 10);
    // This function sets up a queue that the caller already owns, while the other functions here
    // return one. A width of 1 makes the thumbnail operations run one at a time.
    auto thumbnails = OperationQueue::make();
    AppConstants::configureGetMediaThumbnailOperationQueue(*thumbnails);
    EXPECT_EQ(thumbnails->name(), "com.lumora.getMediaThumbnailOperationQueue");
    EXPECT_EQ(thumbnails->maxConcurrentOperationCount(), 1);
}

TEST(Secrets, AreSettingsWithDefaults) {
    EXPECT_EQ(AppConstants::scrapperApiKeySecret(), AppConstants::Defaults::scrapperApiKeySecret);
    // Checks the lengths of the built-in values without spelling them out.
    EXPECT_EQ(std::string(AppConstants::Defaults::scrapperApiKeySecret).size(), 20u);
    EXPECT_EQ(std::string(AppConstants::Defaults::scrapperApiKey).size(), 36u);
    // The accessor looks at the setting on each call: the override shows at once, and clearing it
    // brings the default back.
    CXDefaults::set(std::optional<std::string>("another-secret-value"), AppConstants::kScrapperApiKeySecret);
    EXPECT_EQ(AppConstants::scrapperApiKeySecret(), "another-secret-value");
    CXDefaults::set(std::nullopt, AppConstants::kScrapperApiKeySecret);
    EXPECT_EQ(AppConstants::scrapperApiKeySecret(), AppConstants::Defaults::scrapperApiKeySecret);
    EXPECT_STREQ(AppConstants::scrapperApiPath, "api/v2/tmdb/");
}

// The DNS-over-HTTPS account: settings whose defaults have the service's forms.
TEST(Secrets, TheResolverAccountIsSettingsOfTheServiceForms) {
    // Pairs each accessor with the setting it reads, so one loop can check them all and a
    // mismatched key shows up as an override that is not returned.
    struct Case {
        std::string (*read)();
        const char* key;
        const char* pattern;
    } cases[] = {
        {AppConstants::httpDNSResolverAddress, AppConstants::kHttpDNSResolverAddress,
         R"(\d{1,3}\.\d{1,3}\.\d{1,3}\.\d{1,3})"},
        {AppConstants::httpDNSAccountId, AppConstants::kHttpDNSAccountId, R"(\d{6})"},
        {AppConstants::httpDNSAccessKeyId, AppConstants::kHttpDNSAccessKeyId, R"(\d{6}_\d{17})"},
        {AppConstants::httpDNSAccountSecret, AppConstants::kHttpDNSAccountSecret, R"([0-9a-f]{32})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        // regex_match must cover the whole string, so extra characters around a valid form fail
        // too. This runs before the override is stored, so it sees the default.
        EXPECT_TRUE(std::regex_match(c.read(), std::regex(c.pattern))) << c.read();
        CXDefaults::set(std::optional<std::string>("deployment value"), c.key);
        // The override fits none of the patterns and is still returned unchanged: the accessors do
        // not check the form of a stored value.
        EXPECT_EQ(c.read(), "deployment value");
        CXDefaults::set(std::nullopt, c.key);
    }
    // The access key id begins with the six digits of the account id, so the two defaults have to
    // change together. The loop has cleared its overrides by now.
    EXPECT_EQ(std::string(AppConstants::httpDNSAccessKeyId()).substr(0, 6), AppConstants::httpDNSAccountId());
}

} // namespace
