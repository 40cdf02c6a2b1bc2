// The classic engine's audio-track record: its menu text, its Chinese-variant flags, the name it
// is remembered under for a season, and its keyed stored form.
#include "Corvane_iOS/App/Foundation/LanguageNames.h"
#include "Corvane_iOS/App/Foundation/Localized.h"
#include "Corvane_iOS/Model/AudioTrack.h"
#include "Corvane_iOS/Model/ModelJSON.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

using Text = std::optional<std::string>;

// Builds a track with a fixed bit rate of 192000 and no channels text, so a row names just the
// facts its test varies. A rate or channel count left out is 0.
AudioTrack make(int64_t id, Text title, Text language, Text codec = {}, int64_t rate = 0,
                int64_t channels = 0, bool isDefault = false) {
    return AudioTrack(id, std::move(title), std::move(language), std::move(codec), rate, channels, 192000,
                      std::nullopt, isDefault);
}

// The menu text is the title, the language in brackets, then a comma-separated list of codec,
// channels, rate and default mark.
TEST(AudioTrackRecord, DisplayString) {
    const std::string english = languageDisplayName("eng");
    const std::string defaultText = localized("Track.Title.Default");
    // The expected texts come from the same lookups as the tested ones, so a failed lookup would
    // go unnoticed. These two checks stop the test if a lookup just hands back the code in
    // capitals or the key.
    ASSERT_NE(english, "ENG");
    ASSERT_NE(defaultText, "Track.Title.Default");
    // The space after the title part stays even when no facts follow, so a bare track reads " ".
    // Facts that are zero, negative or empty are left out, and the rate drops trailing zeros:
    // 44100 gives 44.1kHz, 48000 gives 48kHz. Lower-case "und" hides the brackets, while "UND" is
    // shown like any unknown code.
    struct Case {
        AudioTrack track;
        std::string expected;
    } cases[] = {
        {make(1, "English", "eng", "aac", 48000, 2, true),
         "English[" + english + "] AAC, 2ch, 48kHz, " + defaultText},
        {make(2, std::nullopt, std::nullopt), " "},
        {make(3, "Main", "und", "ac3", 44100, 6), "Main AC3, 6ch, 44.1kHz"},
        {make(4, "Main", "", {}, 22050), "Main 22.05kHz"},
        {make(5, "Main", "UND"), "Main[UND] "},
        {make(6, std::nullopt, "xx", "", -1, -2), "xx[XX] "},
        {make(7, std::nullopt, "jpn", "opus"), "jpn[" + languageDisplayName("jpn") + "] OPUS"},
    };
    for (auto& c : cases)
        EXPECT_EQ(c.track.displayString, c.expected) << c.track.id;
}

// Each row pairs a title and a language with both flags, because neither flag is the opposite of
// the other: they can both be false, and the "zh-hans-hant" row sets both.
TEST(AudioTrackRecord, ChineseFlagsTitleWordsFirstThenLanguage) {
    struct Case {
        Text title, language;
        bool simplified, traditional;
    } cases[] = {
        {"Cantonese 粤语", "chi", false, true}, // the title's word decides over the language
        {"Mandarin", "chi", true, false},       // no word: the language decides
        {std::nullopt, "zh-Hant", false, true},
        {"简体", "cht", true, false},
        {"HK Simplified", std::nullopt, false, true}, // Traditional words are tried first
        {"Two Channels", "eng", false, false},        // "tw" inside a word is no Traditional word
        {std::nullopt, "zh-hans-hant", true, true},   // a language can set both
        {std::nullopt, std::nullopt, false, false},
    };
    for (auto& c : cases) {
        auto track = make(1, c.title, c.language);
        EXPECT_EQ(track.isSimplifiedChinese, c.simplified)
            << c.title.value_or("-") << "/" << c.language.value_or("-");
        EXPECT_EQ(track.isTraditionalChinese, c.traditional)
            << c.title.value_or("-") << "/" << c.language.value_or("-");
    }
}

// An absent title is filled from the language, which is why the remembered name becomes "eng -
// eng". With neither, absent or empty, the id is used, so 9 gives "9".
TEST(AudioTrackRecord, TitleFallsBackToTheLanguageAndTheRememberedName) {
    auto noTitle = make(4, std::nullopt, "eng");
    EXPECT_EQ(noTitle.title, Text("eng"));
    EXPECT_EQ(noTitle.trackName(), "eng - eng");
    EXPECT_EQ(make(4, "Commentary", "eng").trackName(), "eng - Commentary");
    EXPECT_EQ(make(4, "Commentary", std::nullopt).trackName(), "Commentary");
    EXPECT_EQ(make(9, std::nullopt, std::nullopt).trackName(), "9");
    EXPECT_EQ(make(9, "", "").trackName(), "9");
}

// Round trip through the stored JSON, then the same JSON with values altered and keys removed, to
// show which parts decoding requires.
TEST(AudioTrackRecord, StoredFormKeepsItsKeysAndTheComputedTexts) {
    auto track = AudioTrack(3, "English", "eng", std::nullopt, 48000, 2, 128000, "stereo", true);
    auto text = ModelJSON::encode(track);
    ASSERT_TRUE(text);
    auto j = nlohmann::json::parse(*text);
    for (const char* key : {"id", "title", "language", "sampleRate", "bitRate", "channelCount", "channels",
                            "displayString", "isDefault", "isSimplifiedChinese", "isTraditionalChinese"})
        EXPECT_TRUE(j.contains(key)) << key;
    EXPECT_FALSE(j.contains("codec")) << "absent optional texts are left out";
    EXPECT_EQ(j["bitRate"], 128000);

    // Decoding takes the stored texts and flags as they are.
    j["displayString"] = "as stored";
    // An English track computes false here, so reading back true proves that the flag came from
    // the stored form and was not worked out again.
    j["isTraditionalChinese"] = true;
    auto back = ModelJSON::decode<AudioTrack>(j.dump());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->displayString, "as stored");
    EXPECT_TRUE(back->isTraditionalChinese);
    EXPECT_EQ(back->channels, Text("stereo"));
    EXPECT_FALSE(back->codec);

    // Each removal starts from a fresh copy of the full object, so a failure can be blamed on one
    // key: displayString is required, language is optional.
    auto missing = j;
    missing.erase("displayString");
    EXPECT_FALSE(ModelJSON::decode<AudioTrack>(missing.dump())) << "a required key is missing";
    auto noLanguage = j;
    noLanguage.erase("language");
    auto decoded = ModelJSON::decode<AudioTrack>(noLanguage.dump());
    ASSERT_TRUE(decoded);
    EXPECT_FALSE(decoded->language);
}

} // namespace
