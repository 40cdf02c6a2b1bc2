// Subtitle names against video names through the real name analyser: release tags, language
// tags and spelling differences must not keep a subtitle from its video, and a subtitle of
// another episode, season or title must not be taken for it.

#include "Corvane_iOS/Model/FileNameMatching.h"

#include <gtest/gtest.h>

namespace {

struct Pair {
    const char* note;
    const char* video;
    const char* subtitle;
    bool matches;
};

class SubtitleNames : public ::testing::TestWithParam<Pair> {};

TEST_P(SubtitleNames, BelongToTheirVideo) {
    const Pair& p = GetParam();
    EXPECT_EQ(fileNamesMatch(p.video, p.subtitle), p.matches)
        << p.note << ": " << p.video << " / " << p.subtitle;
}

INSTANTIATE_TEST_SUITE_P(
    Pairs, SubtitleNames,
    ::testing::Values(
        // Matches the text alone would miss.
        Pair{"release tags on the video only", "The.Mandalorian.S02E05.1080p.WEB-DL.DDP5.1.H.264-NTb",
             "The Mandalorian S02E05", true},
        Pair{"language tag on the subtitle", "Breaking.Bad.S05E14.720p.BluRay.x264-DEMAND",
             "Breaking.Bad.S05E14.eng", true},
        Pair{"forced and language tags", "Dark.S01E01.1080p.NF.WEB-DL", "Dark.S01E01.en.forced", true},
        Pair{"SDH tag", "Severance.S01E03.2160p.ATVP.WEB-DL", "Severance.S01E03.English.SDH", true},
        Pair{"another episode spelling", "Friends.S03E10.720p", "Friends 3x10.en", true},
        Pair{"a movie with its year", "Heat.1995.1080p.BluRay.x264", "Heat.1995.en", true},
        Pair{"Chinese title with a subtitle tag", "流浪地球.2019.1080p.WEB-DL", "流浪地球.2019.chs", true},
        // Near misses.
        Pair{"the next episode", "The.Mandalorian.S02E05.1080p.WEB-DL", "The.Mandalorian.S02E06.en", false},
        Pair{"the same episode of another season", "Dark.S01E01.1080p", "Dark.S02E01.en", false},
        Pair{"another show", "Dark.S01E01.1080p", "Dark.Matter.S01E01.en", false},
        Pair{"a movie against an episode", "Sherlock.S01E01.720p", "Sherlock.2009.en", false},
        Pair{"another movie", "Heat.1995.1080p", "Heatwave.2022.en", false},
        Pair{"a sequel", "Frozen.2013.1080p", "Frozen.II.2019.en", false},
        Pair{"no title in either name", "S01E02.1080p", "S01E02.720p", false}));

} // namespace
