#include "KZPlayerCore/Subtitles/SearchLanguage.h"
#include "KZPlayerCore/Subtitles/SubtitleEntry.h"

#include <gtest/gtest.h>

namespace {

SubtitleEntry cue(double from, const std::string& text) {
    SubtitleEntry e;
    e.fromTime = from;
    e.toTime = from + 1;
    e.render = Either<SubtitleImageInfo, SubtitleTextInfo>::makeRight({text, {}});
    return e;
}

std::vector<std::string> texts(const std::vector<SubtitleEntry>& entries) {
    std::vector<std::string> out;
    for (const auto& e : entries) out.push_back(e.render.right()->text);
    return out;
}

}  // namespace

TEST(CueSort, OrdersByStartTime) {
    EXPECT_EQ(texts(sortSubtitleEntries({cue(5, "c"), cue(1, "a"), cue(3, "b")})),
              (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_TRUE(sortSubtitleEntries({}).empty());
    EXPECT_EQ(texts(sortSubtitleEntries({cue(2, "only")})), std::vector<std::string>{"only"});
}

TEST(CueSort, CuesStartingTogetherKeepTheFilesOrder) {
    // Two lines of one dialogue start at the same time: top line first, as written.
    std::vector<SubtitleEntry> cues = {cue(7, "x"), cue(4, "top"), cue(9, "y"), cue(4, "bottom"), cue(4, "third"),
                                       cue(0, "first")};
    EXPECT_EQ(texts(sortSubtitleEntries(cues)),
              (std::vector<std::string>{"first", "top", "bottom", "third", "x", "y"}));
}

TEST(Either, HoldsOneSide) {
    auto l = Either<int, std::string>::makeLeft(3);
    auto r = Either<int, std::string>::makeRight("t");
    EXPECT_EQ(l.left(), 3);
    EXPECT_FALSE(l.right());
    EXPECT_EQ(r.right(), "t");
    EXPECT_FALSE(r.left());
}

TEST(SearchLanguage, OrderedByLocalizedNameAsChineseCollationSortsThem) {
    SearchLanguage arabic{"ar", "阿拉伯语"};  // ā: pinyin first, though its code point is higher
    SearchLanguage german{"de", "德语"};
    EXPECT_TRUE(arabic < german);
    EXPECT_TRUE(german > arabic);
    EXPECT_TRUE(arabic <= german);
    EXPECT_FALSE(arabic >= german);

    SearchLanguage sameName{"xx", "德语"};
    EXPECT_TRUE(german <= sameName);
    EXPECT_TRUE(german >= sameName);
    EXPECT_FALSE(german > sameName);
    EXPECT_FALSE(german < sameName);
    EXPECT_FALSE(german == sameName);
}
