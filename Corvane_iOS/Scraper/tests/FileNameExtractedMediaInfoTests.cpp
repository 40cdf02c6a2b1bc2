// The extracted-name record: strict reading of the analyser's parts, the derived kind, the
// guard against unusable names and its log line.

#include "Corvane_iOS/App/Foundation/CXLogger.h"
#include "Corvane_iOS/App/tests/TestSupport.h"
#include "Corvane_iOS/Model/FileNameExtractedMediaInfo.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Builds the extracted-name record straight from a map of parts and through fromFileName, then
// checks what comes out: typed fields, a TV or Movie kind worked out from season and episode, the
// isAllowed verdict and the description text. The fixture points the logger at a captured sink
// before each test and resets it afterwards, so the tests can also count how often a refusal was
// logged. That count matches this whole line, prefix included, so any change to its wording has to
// be made here too.
const std::string kSpecialNameLine = "[E] [FileNameExtractedMediaInfo] - not allow for special name or title";

class ExtractedInfo : public ::testing::Test {
protected:
    void SetUp() override { CXLogger::configure({systemLog, freshFolder("extracted-info-logs")}); }
    void TearDown() override { CXLogger::reset(); }

    size_t specialNameLines() {
        // Flushing first brings lines the logger still holds into the captured sink; without it
        // the count could lag behind the isAllowed call just made.
        CXLogger::flush();
        auto lines = systemLog->lines();
        return static_cast<size_t>(std::count(lines.begin(), lines.end(), kSpecialNameLine));
    }

    // Created with the fixture, before SetUp hands it to the logger, and held here as well so that
    // a test can read the lines while the logger is still configured.
    std::shared_ptr<CapturedSystemLog> systemLog = std::make_shared<CapturedSystemLog>();
};

TEST_F(ExtractedInfo, EveryFieldReadsItsKeyOfItsKind) {
    NameParts parts{{"file_name", "Show.S02E05.1080p"},
                    {"title", "Show"},
                    {"alternative_title", "剧"},
                    {"year", int64_t(2019)},
                    {"resolution", "1080p"},
                    {"season", int64_t(2)},
                    {"episode", int64_t(5)},
                    {"related_tmdb_tv_id", int64_t(1399)},
                    {"tmdbid", int64_t(42)},
                    {"imdbid", "tt0111161"}};
    // The path comes in as its own argument, not as a part; the other fields are read from the map
    // by key.
    FileNameExtractedMediaInfo info(parts, "/TV/Show");
    EXPECT_EQ(info.fileName, "Show.S02E05.1080p");
    EXPECT_EQ(info.filePath, "/TV/Show");
    EXPECT_EQ(info.title, "Show");
    EXPECT_EQ(info.alternativeTitle, "剧");
    EXPECT_EQ(info.year, 2019);
    EXPECT_EQ(info.resolution, "1080p");
    EXPECT_EQ(info.season, 2);
    EXPECT_EQ(info.episode, 5);
    EXPECT_EQ(info.relatedTmdbTVID, 1399);
    EXPECT_EQ(info.tmdbid, 42);
    // No part names the kind. TV follows from season 2 and episode 5 both being present.
    EXPECT_EQ(info.mediaType, MediaType::TV);
}

TEST_F(ExtractedInfo, PartsOfAnotherKindOrKeySpellingAreAbsent) {
    struct Case {
        const char* note;
        NameParts parts;
    };
    // Nothing is converted between kinds: the text "2019" does not become the year 2019, and 2.0
    // does not become season 2. A part of the wrong kind counts as missing and raises no error.
    const Case cases[] = {
        {"the year as text", {{"year", "2019"}}},
        {"the title as a number", {{"title", int64_t(5)}}},
        {"a season as a floating number", {{"season", 2.0}}},
        {"an episode as a flag", {{"episode", true}}},
        {"a title as a list", {{"title", std::vector<std::string>{"Heat"}}}},
        {"the file name as a number", {{"file_name", int64_t(1995)}}},
        {"a tmdb id as text", {{"tmdbid", "603"}}},
        {"keys differ in case", {{"Title", "Heat"}, {"YEAR", int64_t(1995)}, {"TMDBID", int64_t(949)}}},
    };
    for (const auto& c : cases) {
        FileNameExtractedMediaInfo info(c.parts, std::nullopt);
        // The fields are optionals, so this chain tests presence and not value: a season wrongly
        // read as 0 would still fail the check.
        EXPECT_FALSE(info.fileName || info.title || info.alternativeTitle || info.year || info.resolution ||
                     info.season || info.episode || info.relatedTmdbTVID || info.tmdbid)
            << c.note << ": " << info.description();
        // A season of 2.0 or a true episode is dropped before the kind is worked out, so these
        // records fall back to Movie.
        EXPECT_EQ(info.mediaType, MediaType::Movie) << c.note;
    }
}

TEST_F(ExtractedInfo, EmptyPartsGiveAnEmptyMovieThatIsNotAllowed) {
    FileNameExtractedMediaInfo info({}, std::nullopt);
    EXPECT_FALSE(info.fileName || info.filePath || info.title || info.alternativeTitle || info.year ||
                 info.resolution || info.season || info.episode || info.relatedTmdbTVID || info.tmdbid);
    EXPECT_EQ(info.mediaType, MediaType::Movie);
    EXPECT_FALSE(info.isAllowed());
    // Refusing a record for its missing name is silent; the log line belongs to special names
    // alone.
    EXPECT_EQ(specialNameLines(), 0u);
}

TEST_F(ExtractedInfo, TVOnlyWithBothSeasonAndEpisode) {
    struct Case {
        NameParts parts;
        MediaType type;
    };
    // Presence decides, not the number: season 0 with episode 0 is still TV. In the last row the
    // episode is text, so it reads as absent and season 2 alone leaves a Movie.
    const Case cases[] = {
        {{{"season", int64_t(2)}, {"episode", int64_t(5)}}, MediaType::TV},
        {{{"season", int64_t(0)}, {"episode", int64_t(0)}}, MediaType::TV},
        {{{"episode", int64_t(5)}}, MediaType::Movie},
        {{{"season", int64_t(3)}}, MediaType::Movie},
        {{{"season", int64_t(2)}, {"episode", "5"}}, MediaType::Movie},
    };
    for (const auto& c : cases) {
        FileNameExtractedMediaInfo info(c.parts, std::nullopt);
        EXPECT_EQ(info.mediaType, c.type) << info.description();
    }
    FileNameExtractedMediaInfo episodeOnly({{"episode", int64_t(5)}}, std::nullopt);
    EXPECT_EQ(episodeOnly.episode, 5) << "kept although the record is a movie";
    EXPECT_FALSE(episodeOnly.season);
}

TEST_F(ExtractedInfo, IsAllowedRules) {
    struct Case {
        const char* note;
        NameParts parts;
        bool allowed;
        size_t logged;
    };
    // The rows together fix the order of the rules. A tmdb id allows the record first, then a
    // missing or empty file name or title refuses it without a line, and only then is the special
    // name looked for. The row with an empty file name and the title "Sample" shows this: it is
    // refused with 0 lines. Special names are compared whole and without regard to case, so
    // "SCREEN" is refused while "samples", " demo" and "demo 2" pass.
    const Case cases[] = {
        {"a plain title", {{"file_name", "Heat.1995"}, {"title", "Heat"}}, true, 0},
        {"a tmdb id outweighs a special title",
         {{"file_name", "sample"}, {"title", "Sample"}, {"tmdbid", 949}},
         true,
         0},
        {"a tmdb id outweighs a missing name and title", {{"tmdbid", int64_t(949)}}, true, 0},
        {"special name", {{"file_name", "Sample"}, {"title", "Sample"}}, false, 1},
        {"special name, lower case", {{"file_name", "demo"}, {"title", "demo"}}, false, 1},
        {"special name, upper case", {{"file_name", "SCREEN"}, {"title", "SCREEN"}}, false, 1},
        {"a plural is no special name", {{"file_name", "samples"}, {"title", "samples"}}, true, 0},
        {"nothing is trimmed", {{"file_name", "x"}, {"title", " demo"}}, true, 0},
        {"no prefix is matched", {{"file_name", "demo 2"}, {"title", "demo 2"}}, true, 0},
        {"an empty file name", {{"file_name", ""}, {"title", "Sample"}}, false, 0},
        {"no file name", {{"title", "Heat"}}, false, 0},
        {"an empty title", {{"file_name", "1080p"}, {"title", ""}}, false, 0},
        {"no title", {{"file_name", "1080p"}}, false, 0},
    };
    for (const auto& c : cases) {
        FileNameExtractedMediaInfo info(c.parts, std::nullopt);
        // The sink keeps its lines across the whole table, so each row measures only the growth
        // around its own single isAllowed call.
        size_t before = specialNameLines();
        EXPECT_EQ(info.isAllowed(), c.allowed) << c.note;
        EXPECT_EQ(specialNameLines() - before, c.logged) << c.note;
    }
}

TEST_F(ExtractedInfo, TheSpecialNameLineIsLoggedOnEveryRead) {
    // The verdict is worked out afresh on each call and not remembered, so three reads leave three
    // lines. Code that asks twice also logs twice.
    FileNameExtractedMediaInfo info({{"file_name", "Sample"}, {"title", "Sample"}}, std::nullopt);
    EXPECT_FALSE(info.isAllowed());
    EXPECT_FALSE(info.isAllowed());
    EXPECT_FALSE(info.isAllowed());
    EXPECT_EQ(specialNameLines(), 3u);
}

// Blank covers more than ASCII space: U+3000, U+00A0 and U+2003 are Unicode spaces, so trimming
// only spaces, tabs and line breaks would let the last two names through. The result is an empty
// optional, not a record with empty fields.
TEST_F(ExtractedInfo, ABlankNameGivesNoRecord) {
    for (const char* blank : {"", " ", "\n", " \t\r\n ", "\u3000", "\u00a0\u2003"})
        EXPECT_FALSE(FileNameExtractedMediaInfo::fromFileName(blank, "/Movies")) << "[" << blank << "]";
}

TEST_F(ExtractedInfo, ANameWithSurroundingSpaceKeepsTheAnalysersTrimmedName) {
    auto info = FileNameExtractedMediaInfo::fromFileName("  \nHeat.1995.1080p\t ", "/Movies/Heat");
    // A fatal check, because the lines below dereference the optional.
    ASSERT_TRUE(info);
    EXPECT_EQ(info->fileName, "Heat.1995.1080p");
    EXPECT_EQ(info->filePath, "/Movies/Heat") << "the path as given";
    EXPECT_FALSE(info->relatedTmdbTVID);
}

TEST_F(ExtractedInfo, TheLogFormNamesThePresentFieldsInOrder) {
    FileNameExtractedMediaInfo info(
        {{"file_name", "Show.S02E05"}, {"title", "Show"}, {"season", int64_t(2)}, {"episode", int64_t(5)}},
        "/TV");
    // Absent fields are skipped entirely, strings are quoted and numbers are bare. The kind closes
    // the text even when nothing else is set, as the default record below shows.
    EXPECT_EQ(info.description(), "FileNameExtractedMediaInfo(fileName: \"Show.S02E05\", filePath: \"/TV\", "
                                  "title: \"Show\", season: 2, episode: 5, mediaType: TV)");
    EXPECT_EQ(FileNameExtractedMediaInfo().description(), "FileNameExtractedMediaInfo(mediaType: Movie)");
}

} // namespace
