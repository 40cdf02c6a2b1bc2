// Subtitle track records (Chinese detection, menu and memory texts, stored form) and the media
// time's clock text and millisecond comparison.

#include "Corvane_iOS/App/Foundation/LanguageNames.h"
#include "Corvane_iOS/App/Foundation/Localized.h"
#include "Corvane_iOS/Model/MediaTime.h"
#include "Corvane_iOS/Playback/SubtitleTrack.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

namespace {

using OptText = std::optional<std::string>;

// Checks two value types, the subtitle track record and the media time, by building them and
// comparing what they derive. A track works out its Chinese flags when it is constructed and
// builds its menu and memory texts from title, language, path and id; reading it from JSON takes
// the flags as they were stored. A media time is rendered as clock text and compared in whole
// milliseconds. This helper fixes the fields that the flag and title cases do not vary.
SubtitleTrack track(int64_t id, OptText title, OptText lang, bool external = false, OptText path = {}) {
    return SubtitleTrack(id, std::nullopt, std::move(title), std::move(lang), false, false, false, external,
                         std::move(path));
}

// In these cases a title keyword settles the matter and sets one flag, while a language is tested
// for each flag separately, which is how "zh-hans-hant" ends up with both.
TEST(SubtitleTrackRecord, ChineseFlagsFromTitleFirstThenLanguage) {
    struct Case {
        OptText title, lang;
        bool simplified, traditional;
    } cases[] = {
        {"简体中文", "chi", true, false},
        {"繁體中文", "chi", false, true},
        {"Traditional Chinese", "zh-Hans", false, true}, // the title wins over the language
        {"Simplified", "cht", true, false},
        {"Network commentary", "eng", false, true}, // "tw" inside a word still counts
        {"HK cut and SIMPLIFIED", {}, false, true},  // Traditional keywords are tested first
        {{}, "zh-Hant", false, true},
        {{}, "zh-Hans", true, false},
        {{}, "ZHO", true, false},
        {{}, "chs", true, false},
        {{}, "zh-hans-hant", true, true}, // both can be set by a language
        {{}, "zh-CN", false, false},      // only the listed exact codes
        {"English", "eng", false, false},
        {{}, {}, false, false},
    };
    for (const auto& c : cases) {
        auto t = track(1, c.title, c.lang);
        EXPECT_EQ(t.isSimplifiedChinese, c.simplified) << c.title.value_or("-") << " / " << c.lang.value_or("-");
        EXPECT_EQ(t.isTraditionalChinese, c.traditional) << c.title.value_or("-") << " / " << c.lang.value_or("-");
    }
}

TEST(SubtitleTrackRecord, DisplayAndRememberedTitles) {
    const std::string english = languageDisplayName("eng");
    // An unknown code falls back to its upper-case form, as "xx-unknown" does below. If "eng" did
    // so too, the expected texts would be built from the fallback and still match.
    ASSERT_NE(english, "ENG");
    const std::string empty = localized("Subtitle.Empty.Internal.Title");
    // The same guard for the localized text: a lookup that only gave back its key would go
    // unnoticed in the cases below.
    ASSERT_NE(empty, "Subtitle.Empty.Internal.Title");
    struct Case {
        SubtitleTrack t;
        std::string display, remembered;
    } cases[] = {
        {track(2, "English (SDH)", "eng"), "[" + english + "] English (SDH) ", "eng - English (SDH)"},
        {track(2, "Forced", ""), "Forced", "Forced"},
        {track(4, {}, "zh-Hant"), "[" + languageDisplayName("zh-hant") + "]", "zh-Hant"},
        {track(4, {}, "xx-unknown"), "[XX-UNKNOWN]", "xx-unknown"},
        {track(5, "", {}, true, "/media/Films/Movie.en.srt"), "Movie.en.srt", "5"},
        {track(6, {}, "fre", true, std::nullopt), "", "fre"},
        {track(3, {}, {}), empty + " - 3", "3"},
        {track(3, "", ""), empty + " - 3", "3"},
    };
    // Empty texts count as absent. The menu text puts the language in brackets and, when a title
    // follows, ends with a space. The remembered text joins language and title with " - ", then
    // falls back to whichever exists and last to the id. A file path serves the menu only: track 5
    // shows "Movie.en.srt" but is remembered as "5". An external track with neither title,
    // language nor path shows an empty text, not the numbered one.
    for (const auto& c : cases) {
        EXPECT_EQ(c.t.displayTitle(), c.display);
        EXPECT_EQ(c.t.rememberedTitle(), c.remembered);
    }
}

TEST(SubtitleTrackRecord, StoredFormKeepsFlagsAsStoredAndLeavesAbsentFieldsOut) {
    auto t = SubtitleTrack(7, 2, "简体", "chi", true, false, true, true, "/a/b.ass");
    nlohmann::json j = t;
    EXPECT_EQ(j["srcId"], 2);
    EXPECT_EQ(j["isSimplifiedChinese"], true);
    // Equality after the round trip covers the fields not looked at one by one above.
    EXPECT_EQ(j.get<SubtitleTrack>(), t);

    auto bare = track(9, {}, {});
    nlohmann::json k = bare;
    EXPECT_FALSE(k.contains("title"));
    EXPECT_FALSE(k.contains("externalFilePath"));
    EXPECT_FALSE(k.contains("srcId"));

    // Decoding does not recompute: a stored Traditional flag on an English title stays.
    k["title"] = "English";
    k["isTraditionalChinese"] = true;
    auto read = k.get<SubtitleTrack>();
    EXPECT_TRUE(read.isTraditionalChinese);
    EXPECT_EQ(read.title, "English");

    // Copied from a form that was just read without error, so the missing flag is the only
    // possible cause of the throw. Absent optional texts are accepted, absent flags are not.
    nlohmann::json missing = k;
    missing.erase("isForced");
    EXPECT_ANY_THROW(missing.get<SubtitleTrack>());
}

TEST(MediaTimeText, ClockTextForPrecisions) {
    struct Case {
        double seconds;
        unsigned precision;
        std::string text;
    } cases[] = {
        {0, 0, "00:00"},          {59, 0, "00:59"},       {59.99, 0, "00:59"},    {3599, 0, "59:59"},
        {600, 0, "10:00"},        {599, 0, "09:59"},      {3600, 0, "1:00:00"},   {36000, 0, "10:00:00"},
        {3725.5, 0, "1:02:05"},   {65.257, 2, "01:05.26"}, {5.26, 1, "00:05.3"},  {5.2625, 3, "00:05.263"},
        {3725.5, 1, "1:02:05.5"}, {65.257, 4, "01:05"},   {65.257, 99, "01:05"},  {3596400, 0, "End"},
        {3596400.0004, 2, "End"}, {3596401, 0, "999:00:01"},
        // Left open by the description: negative times keep a sign, not-a-number reads as 0,
        // anything beyond 64-bit seconds is the end.
        {-65, 0, "-01:05"},       {std::nan(""), 0, "00:00"}, {std::numeric_limits<double>::infinity(), 0, "End"},
        {1e300, 0, "End"},
    };
    // Precision 0 cuts the fraction, so 59.99 stays "00:59"; 1 to 3 round to that many digits, so
    // 65.257 becomes "01:05.26" with 2; the larger values 4 and 99 show none. Hours appear from
    // 3600 seconds on, unpadded. "End" belongs to the marker value 3596400, which is 999 hours:
    // one second more prints "999:00:01" again.
    for (const auto& c : cases)
        EXPECT_EQ(MediaTime(c.seconds).stringRepresentation(c.precision), c.text) << c.seconds << " p" << c.precision;
}

TEST(MediaTimeText, ComparesWholeMilliseconds) {
    // Both are cut to 1000 ms. Rounding would make the second 1001 and the two unequal.
    EXPECT_EQ(MediaTime(1.0004), MediaTime(1.0009));
    EXPECT_LT(MediaTime(1.0), MediaTime(1.5));
    EXPECT_GT(MediaTime(1.002), MediaTime(1.0009));
    // The infinite time is an ordinary value of 3596400 seconds, so a real time within the same
    // millisecond equals it.
    EXPECT_EQ(MediaTime::infinite(), MediaTime(3596400.0004));
    EXPECT_EQ(&MediaTime::infinite(), &MediaTime::infinite());
    // Truncation toward zero: -0.0009 s is 0 ms.
    EXPECT_EQ(MediaTime(-0.0009), MediaTime(0));
    // Neither of these huge values fits in 64-bit milliseconds, and a plain cast from double would
    // be undefined. They have to be clamped, which also keeps their order.
    EXPECT_LT(MediaTime(-1e300), MediaTime(0));
    EXPECT_EQ(MediaTime(1e300).milliseconds(), std::numeric_limits<int64_t>::max());
}

} // namespace
