/*
 * Checks the subtitle code that works without a player: placing cues, the search language list and
 * small request helpers. The layout tests pass plain values to free functions and compare the
 * frames, using expectRect where fitting or scaling may give fractions. Two pieces of shared state
 * need care: the current locale, which LocaleScope overrides for the length of a test, and the
 * current search language, which one test writes and leaves changed. The cancellation test is the
 * one that makes requests, and it sends them to HttpFake.
 */
#include "KZPlayerCore/Player/KZOptions.h"
#include "KZPlayerCore/Subtitles/RequestHelpers.h"
#include "KZPlayerCore/Subtitles/SearchLanguage.h"
#include "KZPlayerCore/Subtitles/SubtitleOverlayLayout.h"
#include "KZPlayerCore/Subtitles/tests/SubtitleTestSupport.h"
#include "Platform/Foundation/Locale.h"
#include "Platform/Foundation/URLError.h"
#include "Platform/Foundation/URLSession.h"
#include "tests/support/HttpFake.h"

#include <gtest/gtest.h>

#include <unordered_set>

namespace {

// The picture is a single 4-byte pixel, since the frames expected below follow from the rectangle
// and the canvas, not from the bitmap's own size.
SubtitleImageInfo imageInfo(CGRect rect, CGSize canvas, ColorRange range = ColorRange::sdr) {
    SubtitleImageInfo info;
    info.rect = rect;
    info.displaySize = canvas;
    info.colorRange = range;
    info.image = std::make_shared<const SubtitleImage>(
        1, 1, 4, ImageAlphaInfo::first, ImageColorSpace::deviceRGB, std::vector<uint8_t>(4, 255));
    return info;
}

// The tolerance lets expectations be written to one decimal: an exact x of 349.78 passes against
// 349.8.
void expectRect(const CGRect& actual, const CGRect& expected, double tolerance = 0.1) {
    EXPECT_NEAR(actual.origin.x, expected.origin.x, tolerance);
    EXPECT_NEAR(actual.origin.y, expected.origin.y, tolerance);
    EXPECT_NEAR(actual.size.width, expected.size.width, tolerance);
    EXPECT_NEAR(actual.size.height, expected.size.height, tolerance);
}

// The destructor also runs when an ASSERT macro returns early, so a failed test does not leak its
// locale into the next. It clears the override instead of restoring an earlier one, so an inner
// scope would also end the outer one.
struct LocaleScope {
    explicit LocaleScope(const std::string& identifier) { Locale::setCurrent(Locale(identifier)); }
    ~LocaleScope() { Locale::setCurrent(std::nullopt); }
};

} // namespace

TEST(SubtitleOverlay, BitmapsAreFittedFromTheirCanvas) {
    // The smaller ratio wins: min(844/1920, 390/1080) = 0.3611. The fitted canvas is 693.3 wide,
    // which leaves 75.3 on each side, so x = 760 × 0.3611 + 75.3 = 349.8 and y = 900 × 0.3611 =
    // 325.
    expectRect(convertRect({1920, 1080}, CGRect(760, 900, 400, 100), {844, 390}),
               CGRect(349.8, 325.0, 144.4, 36.1));
    // libass images come on the screen's own canvas; a zero canvas leaves the rectangle alone.
    EXPECT_EQ(convertRect({400, 300}, CGRect(10, 20, 30, 40), {400, 300}), CGRect(10, 20, 30, 40));
    // A zero canvas gives no ratio to divide by, so the input has to come back untouched.
    EXPECT_EQ(convertRect({0, 0}, CGRect(10, 20, 30, 40), {844, 390}), CGRect(10, 20, 30, 40));
}

TEST(SubtitleOverlay, ScaleGrowsAboutTheCentreAndOffsetRaises) {
    auto info = imageInfo(CGRect(100, 200, 200, 40), {400, 300});
    auto plain = placeImage(info, {400, 300}, 1.0, 0);
    EXPECT_EQ(plain.frame, CGRect(100, 200, 200, 40));
    // The centre (200, 220) stays put: the width grows from 200 to 300, so x moves from 100 to 50,
    // and the height from 40 to 60, so y moves from 200 to 190.
    auto scaled = placeImage(info, {400, 300}, 1.5, 0);
    expectRect(scaled.frame, CGRect(50, 190, 300, 60));
    // The offset is a fraction of the height and points up: 0.1 × 300 = 30, so y goes from 200 to
    // 170.
    auto raised = placeImage(info, {400, 300}, 1.0, 0.1);
    expectRect(raised.frame, CGRect(100, 170, 200, 40));
    EXPECT_FALSE(plain.highDynamicRange);
    EXPECT_TRUE(
        placeImage(imageInfo(CGRect(0, 0, 1, 1), {1, 1}, ColorRange::hdr10), {1, 1}, 1, 0).highDynamicRange);
}

TEST(SubtitleOverlay, TextStacksByItsAlignment) {
    using V = TextAlignment::Vertical;
    struct Row {
        std::optional<V> vertical; // none: the default alignment
        bool before, after;
        UIEdgeInsets insets;
    };
    // A spacer pushes the text away from its side: one before puts it at the bottom, one after at
    // the top, both centre it. The 10-point inset is on the edge the text rests against, and the
    // row without an alignment must match the bottom row.
    const Row rows[] = {{std::nullopt, true, false, {0, 0, 10, 0}},
                        {V::top, false, true, {10, 0, 0, 0}},
                        {V::center, true, true, {0, 0, 0, 0}},
                        {V::bottom, true, false, {0, 0, 10, 0}}};
    for (const auto& r : rows) {
        // -1 marks the row without an alignment in a failure message.
        SCOPED_TRACE(r.vertical ? int(*r.vertical) : -1);
        SubtitleTextInfo info{"line", std::nullopt};
        if (r.vertical) {
            TextAlignment a;
            a.verticalAlignment = *r.vertical;
            info.align = a;
        }
        auto placement = placeText(info);
        EXPECT_EQ(placement.spacerBefore, r.before);
        EXPECT_EQ(placement.spacerAfter, r.after);
        EXPECT_EQ(placement.insets, r.insets);
        EXPECT_EQ(placement.textColor, UIColor::white());
        EXPECT_EQ(placement.shadowColor, (UIColor{0, 0, 0, 0.9}));
    }
}

TEST(SubtitleOverlay, OneItemPerEntryInOrder) {
    KZOptions options;
    options.subtitleScale.set(2.0);
    auto image = SubtitleEntry::image(0, 1, imageInfo(CGRect(0, 0, 10, 10), {100, 100}));
    auto empty = SubtitleEntry::text(0, 1, "");
    auto items = subtitleOverlayItems({image, empty}, {100, 100}, options);
    // The empty cue still gets its own item, so items and entries can be matched by index.
    ASSERT_EQ(items.size(), 2u);
    // Identity is the address of the entry object, not its times or content.
    EXPECT_EQ(items[0].identity, image.get());
    ASSERT_TRUE(items[0].image);
    // Scale 2 about the centre (5, 5) turns 10×10 at the origin into 20×20 at (-5, -5); the frame
    // is not clamped to the canvas.
    EXPECT_EQ(items[0].image->frame, CGRect(-5, -5, 20, 20));
    ASSERT_TRUE(items[1].text);
    EXPECT_EQ(items[1].text->text, ""); // the clear signal draws nothing visible
    EXPECT_TRUE(subtitleOverlayItems({}, {100, 100}, options).empty());
}

TEST(SearchLanguages, SortedByNameWithCantoneseNamedAsHongKong) {
    LocaleScope english("en_US");
    auto all = SubtitleLanguageHelper::allLanguages();
    EXPECT_GT(all.size(), 80u);
    EXPECT_LE(all.size(), 91u);
    // Asking that no element be less than the one before it allows equal names to sit side by
    // side.
    for (size_t i = 1; i < all.size(); ++i)
        EXPECT_FALSE(all[i] < all[i - 1]) << all[i].localizedName;
    auto cantonese = std::find_if(all.begin(), all.end(), [](auto& l) { return l.languageCode == "zh-ca"; });
    ASSERT_NE(cantonese, all.end());
    EXPECT_EQ(cantonese->localizedName, Locale("en_US").localizedStringForIdentifier("zh-hk").value());

    // Equality looks at the code and ignores the localized name, so the hash must ignore the name
    // too; otherwise the set could hold both objects.
    SearchLanguage a("en", "English"), b("en", "Anglais");
    EXPECT_TRUE(a == b);
    EXPECT_EQ(std::hash<SearchLanguage>()(a), std::hash<SearchLanguage>()(b));
    std::unordered_set<SearchLanguage> set = {a, b};
    EXPECT_EQ(set.size(), 1u);
}

TEST(SearchLanguages, DefaultsFollowTheLocale) {
    LocaleScope english("en_US");
    struct Row {
        const char* identifier;
        const char* code;
    };
    // Portuguese keeps its region while "de_DE" drops to "de". Chinese is chosen by script and
    // region, with Hong Kong mapped to the Cantonese code "zh-ca". The unknown "xx_YY" falls back
    // to English.
    const Row rows[] = {{"fr", "fr"},
                        {"pt_PT", "pt-pt"},
                        {"pt_BR", "pt-br"},
                        {"de_DE", "de"},
                        {"zh-Hans_CN", "zh-cn"},
                        {"zh_HK", "zh-ca"},
                        {"zh-Hant_TW", "zh-tw"},
                        {"en_US", "en"},
                        {"xx_YY", "en"}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.identifier);
        EXPECT_EQ(SubtitleLanguageHelper::defaultLanguage(r.identifier).languageCode, r.code);
    }
}

TEST(SearchLanguages, WritingFirstStillFixesTheDefaultThenTheWrite) {
    // The language is static state that this test does not restore, so a test run later in the
    // same process starts with "ja".
    SubtitleLanguageHelper::setCurrenLanguage(SearchLanguage("ja", "Japanese"));
    EXPECT_EQ(SubtitleLanguageHelper::currenLanguage().languageCode, "ja");
}

TEST(RequestHelpers, QueryItemsClampingAndStoredLists) {
    // The existing query must survive, and the value must be escaped: a raw "&" in "2 3&4" would
    // split it into two items.
    auto url = appendingQueryItems(*URL::string("https://x.example/p?a=1"),
                                   std::vector<std::pair<std::string, std::string>>{{"b", "2 3&4"}});
    ASSERT_TRUE(url);
    EXPECT_EQ(url->absoluteString(), "https://x.example/p?a=1&b=2%203%264");
    EXPECT_EQ(clamped(5, 0, 3), 3);
    EXPECT_EQ(clamped(-1, 0, 3), 0);
    EXPECT_EQ(clamped(2, 0, 3), 2);
    EXPECT_EQ(rawValue(std::vector<int>{}), "[]");
    EXPECT_EQ(rawValue(std::vector<std::string>{"a", "b"}), "[\"a\",\"b\"]");
    EXPECT_EQ(fromRawValue<std::string>("[\"a\",\"b\"]"), (std::vector<std::string>{"a", "b"}));
    // Text that cannot be parsed gives no value at all, which keeps it distinct from a stored
    // empty list, "[]".
    EXPECT_FALSE(fromRawValue<int>("not json"));
}

TEST(RequestHelpers, CancellingBeforeTheStartCancelsTheRequest) {
    HttpFake fake;
    auto slow = HttpFake::Response::text("late");
    slow.stall = std::chrono::milliseconds(3000);
    fake.route("/slow", slow);
    auto request = DataRequest::make();
    // Cancelling comes before start(), so the request has to remember it and still call done with
    // an error. Had start() ignored the cancellation, the stalled "late" reply would arrive as a
    // success and fail the assertion below.
    request->cancel();
    auto result = awaitValue<Result<std::pair<Data, HTTPURLResponse>>>([&](auto done) {
        request->start(URLSession::shared(), URLRequest(*URL::string(fake.url("/slow"))), done);
    });
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().code, NSURLErrorCancelled);

    fake.route("/fast", HttpFake::Response::text("body"));
    // The test keeps no reference to this request once start() returns, so the reply has to arrive
    // without the caller holding the object.
    auto ok = awaitValue<Result<std::pair<Data, HTTPURLResponse>>>([&](auto done) {
        DataRequest::make()->start(URLSession::shared(), URLRequest(*URL::string(fake.url("/fast"))), done);
    });
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->second.statusCode, 200);
    EXPECT_EQ(ok->first.size(), 4u);
}
