// The corpus figure of the name benchmark: read from YAML at run time, scored per field, and
// refused loudly when the corpus is not there.
#include "bench/NameCorpus.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <unistd.h>

namespace {

// The process id in the name keeps test processes that run at the same time out of each other's
// folder. Tests within one process share the path, so each folder must be removed before the next
// is made; the destructor does that even when an ASSERT leaves the test early.
struct CorpusFolder {
    std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                ("lumora-name-corpus-" + std::to_string(::getpid()));
    CorpusFolder() { std::filesystem::create_directories(dir); }
    ~CorpusFolder() { std::filesystem::remove_all(dir); }
};

TEST(NameCorpus, AMissingCorpusFileFailsNamingIt) {
    CorpusFolder folder;
    auto result = bench::scoreNameCorpus(folder.dir.string(), {"episodes.yml"}, false);
    EXPECT_NE(result.error.find("episodes.yml is missing"), std::string::npos) << result.error;
    EXPECT_TRUE(result.scores.empty());
}

TEST(NameCorpus, ScoresEachFieldOfTheCasesItCounts) {
    CorpusFolder folder;
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before the scorer reads it.
    std::ofstream(folder.dir / "mixed.yml") << R"(? __default__
: type: episode

? Shows/Some Show/Season 2/Some.Show.S02E03.720p.mkv
: title: Some Show
  season: 2
  episode: [3, 4]

? Alpha.Beta.2011.1080p.mkv
: title: alpha-beta
  year: 2011

? Gamma.Delta.1999.mkv
: title: Something Else
  year: 2001

? -Not.Counted.S01E01.mkv
: title: Nope

? Counted.Not.S05E01.mkv
: options: -T Other
  title: Other
  season: 9
)";
    auto result = bench::scoreNameCorpus(folder.dir.string(), {"mixed.yml"}, false);
    ASSERT_EQ(result.error, "");
    const auto& scores = result.scores.at("mixed.yml");
    // Titles compare without case or punctuation; a list of episodes is read by its first.
    EXPECT_EQ(scores.at("title").cases, 3);
    // Some Show and alpha-beta match, Something Else does not. The name that starts with a dash
    // and the entry with options add no case, or there would be five.
    EXPECT_EQ(scores.at("title").right, 2);
    EXPECT_EQ(scores.at("year").cases, 2);
    EXPECT_EQ(scores.at("year").right, 1);
    // Only the first entry counts here; the season 9 of the entry with options would make it two.
    EXPECT_EQ(scores.at("season").cases, 1);
    EXPECT_EQ(scores.at("season").right, 1);
    EXPECT_EQ(scores.at("episode").right, 1);
    // Both misses come from Gamma.Delta.1999.mkv, one for its title and one for its year.
    EXPECT_EQ(result.misses.size(), 2u);
}

TEST(NameCorpus, TitlesCompareAsASearchWould) {
    EXPECT_EQ(bench::comparableTitle("Free!：Iwatobi Swim Club"), bench::comparableTitle("free! Iwatobi swim-club"));
    EXPECT_EQ(bench::comparableTitle("La Science des Rêves"), bench::comparableTitle("La.Science.Des.Reves"));
    EXPECT_NE(bench::comparableTitle("The Office"), bench::comparableTitle("The Office US"));
}

} // namespace
