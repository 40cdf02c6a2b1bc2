/*
 * Pins down the rules of the cue model without decoding any media: how cues are searched, sorted,
 * trimmed and compared, how ASS alignment codes turn into insets, and how frames and subtitle
 * records expose their contents. Most tests build cues with cue() and compare the texts that come
 * back, in order. Search and sorting belong together here, since the search takes its list as
 * sorted by start time.
 */
#include "KZPlayerCore/Subtitles/KZSubtitleProtocol.h"
#include "KZPlayerCore/Subtitles/SearchLanguage.h"
#include "KZPlayerCore/Subtitles/SubtitleEntry.h"
#include "KZPlayerCore/Subtitles/SubtitleFontSize.h"
#include "KZPlayerCore/Subtitles/SubtitleFrame.h"
#include "KZPlayerCore/Subtitles/URLSubtitleInfo.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

std::shared_ptr<SubtitleEntry> cue(double from, double to, const std::string& text) {
    return SubtitleEntry::text(from, to, text);
}

std::vector<std::string> texts(const SubtitleEntries& entries) {
    std::vector<std::string> out;
    for (const auto& e : entries)
        out.push_back(e->plainText());
    return out;
}

} // namespace

TEST(SubtitleEntry, SearchFindsCuesStrictlyInsideTheirSpan) {
    SubtitleEntryList list(sortSubtitleEntries({cue(1, 2, "a"), cue(1.5, 3, "b"), cue(4, 5, "c")}));
    struct Row {
        double time;
        std::vector<std::string> expected;
    };
    // Both ends are exclusive. At 2.0 the cue from 1 to 2 is already gone while the one from 1.5
    // to 3 still shows; at 1.75 both overlap and come in start order.
    const Row rows[] = {
        {0.5, {}},    {1.0, {}}, {1.2, {"a"}}, {1.75, {"a", "b"}},
        {2.0, {"b"}}, {3.0, {}}, {4.5, {"c"}}, {5.0, {}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.time);
        EXPECT_EQ(texts(list.search(r.time)), r.expected);
    }
    auto one = cue(1, 2, "x");
    // Two comparisons with a time that differ at the edges: isEqual() counts the start and the end
    // as inside, operator== does not.
    EXPECT_TRUE(one->isEqual(1.0));
    EXPECT_TRUE(one->isEqual(2.0));
    EXPECT_FALSE(*one == 1.0);
    EXPECT_TRUE(*one == 1.5);
    EXPECT_TRUE(*one < 1.5);
}

TEST(SubtitleEntry, SearchStopsAtTheFirstCueStartingLater) {
    // A cue out of order after a later start is not reached: the list is taken as sorted.
    SubtitleEntries unsorted = {cue(5, 6, "late"), cue(0, 10, "long")};
    // At time 1 the first cue starts at 5, so the search ends there and misses the one from 0 to
    // 10, which would match. Sorting first puts that one in front.
    EXPECT_TRUE(searchSubtitleEntries(unsorted, 1).empty());
    EXPECT_EQ(texts(searchSubtitleEntries(sortSubtitleEntries(unsorted), 1)),
              std::vector<std::string>{"long"});
}

TEST(SubtitleEntry, PlainTextIsTrimmedAndLosesCarriageReturns) {
    // Spaces go at the ends only; the line break inside survives as a bare LF.
    EXPECT_EQ(SubtitleEntry(0, 1, std::string_view("  a\r\nb  ")).plainText(), "a\nb");
    EXPECT_EQ(SubtitleEntry(0, 1, std::string_view("\t x \t")).plainText(), "x");
    EXPECT_FALSE(SubtitleEntry(0, 1, std::string_view("a")).render.right()->align.has_value());
}

TEST(SubtitleEntry, EmptinessIdentityAndEquality) {
    EXPECT_TRUE(cue(0, 1, "")->isEmpty());
    EXPECT_FALSE(cue(0, 1, "a")->isEmpty());
    SubtitleImageInfo image;
    // One fully transparent pixel. The cue still counts as not empty, so emptiness depends on
    // having a picture and not on what can be seen in it.
    image.image = std::make_shared<const SubtitleImage>(
        1, 1, 4, ImageAlphaInfo::first, ImageColorSpace::deviceRGB, std::vector<uint8_t>(4, 0));
    EXPECT_FALSE(SubtitleEntry::image(0, 1, image)->isEmpty());

    auto a = cue(1, 2, "first"), b = cue(1, 2, "second");
    EXPECT_TRUE(*a == *b);       // times only
    EXPECT_NE(a.get(), b.get()); // distinct identities
    EXPECT_FALSE(a->sameContent(*b));
    // Cues are ordered by start: 0 comes before 1, even though the first cue ends later.
    EXPECT_TRUE(*cue(0, 5, "x") < *cue(1, 2, "y"));
}

TEST(SubtitleEntry, SortKeepsTheFilesOrderForEqualStarts) {
    // "top" and "bottom" both start at 4 and must stay in this order, which calls for a stable
    // sort.
    SubtitleEntries cues = {cue(7, 8, "x"), cue(4, 5, "top"), cue(9, 10, "y"), cue(4, 5, "bottom"),
                            cue(0, 1, "first")};
    EXPECT_EQ(texts(sortSubtitleEntries(cues)),
              (std::vector<std::string>{"first", "top", "bottom", "x", "y"}));
}

TEST(TextAlignment, AssCodesSetBothAlignments) {
    using V = TextAlignment::Vertical;
    using H = TextAlignment::Horizontal;
    struct Row {
        std::optional<std::string> code;
        V vertical;
        H horizontal;
    };
    const Row rows[] = {
        {"1", V::bottom, H::leading},  {"2", V::bottom, H::center},
        {"3", V::bottom, H::trailing}, {"4", V::center, H::leading},
        {"5", V::center, H::center},   {"6", V::center, H::trailing},
        {"7", V::top, H::leading},     {"8", V::top, H::center},
        {"9", V::top, H::trailing},    {std::nullopt, V::bottom, H::center},
        {"0", V::bottom, H::center},   {"12", V::bottom, H::center},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.code.value_or("none"));
        TextAlignment a;
        // Starts from values other than the fallback, so the rows expecting bottom centre prove
        // that an unknown code resets both alignments instead of leaving them alone. "12" is among
        // them: a code is matched whole, not by its first digit.
        a.verticalAlignment = V::top;
        a.horizontalAlignment = H::trailing;
        a.marginLeft = 3;
        a.assAlignment(r.code);
        EXPECT_EQ(a.verticalAlignment, r.vertical);
        EXPECT_EQ(a.horizontalAlignment, r.horizontal);
        EXPECT_EQ(a.marginLeft, 3); // margins untouched
    }
}

TEST(TextAlignment, InsetsFollowTheAlignedEdges) {
    // The insets are listed as top, left, bottom, right. The default bottom centre gives just the
    // 10-point vertical margin at the bottom.
    EXPECT_EQ(TextAlignment{}.edgeInsets(), (UIEdgeInsets{0, 0, 10, 0}));
    TextAlignment topLeft{TextAlignment::Vertical::top, TextAlignment::Horizontal::leading, 5, 7, 12};
    EXPECT_EQ(topLeft.edgeInsets(), (UIEdgeInsets{12, 5, 0, 0}));
    // Margins 5, 7 and 12 are set, but vertical centring drops the 12 and trailing alignment drops
    // the 5, which leaves 7 on the right.
    TextAlignment middleRight{TextAlignment::Vertical::center, TextAlignment::Horizontal::trailing, 5, 7, 12};
    EXPECT_EQ(middleRight.edgeInsets(), (UIEdgeInsets{0, 0, 0, 7}));
}

TEST(SubtitleFontSize, ScaleTimesIdiomBase) {
    UITraitCollection phone3;
    phone3.userInterfaceIdiom = UIUserInterfaceIdiom::phone;
    phone3.displayScale = 3;
    UITraitCollection pad2;
    pad2.userInterfaceIdiom = UIUserInterfaceIdiom::pad;
    pad2.displayScale = 2;
    // Scales 3 and 2 give the same size, so a size proportional to the scale alone would fail one
    // of these two checks.
    EXPECT_EQ(subtitleFontSize(phone3), 18);
    EXPECT_EQ(subtitleFontSize(pad2), 18);
    EXPECT_EQ(makeSubtitleFontSize(0), SubtitleFontSize::standard);
    EXPECT_FALSE(makeSubtitleFontSize(1));
}

TEST(SubtitleFrame, FramesGiveTheirOwnEntryObjects) {
    auto a = cue(0, 1, "a"), b = cue(1, 2, "b");
    std::vector<std::shared_ptr<SubtitleFrame>> frames = {
        std::make_shared<SubtitleFrame>(5, AVRational{1, 1000}, a),
        std::make_shared<SubtitleFrame>(9, AVRational{1, 1000}, b)};
    auto entries = subtitleEntries(frames);
    ASSERT_EQ(entries.size(), 2u);
    // Pointers are compared because equal times would already make two cues equal; the very same
    // objects have to come back, in frame order.
    EXPECT_EQ(entries[0].get(), a.get());
    EXPECT_EQ(entries[1].get(), b.get());
    EXPECT_TRUE(subtitleEntries({}).empty());
    EXPECT_EQ(frames[0]->duration(), 0);
    EXPECT_EQ(frames[0]->position(), 0);
}

TEST(SubtitleInfo, EqualityAndHashUseTheIdentifier) {
    auto url = URL::fileURLWithPath("/x/a.srt");
    // These records can live on the stack because they are never enabled or cached, the two
    // operations that need a shared_ptr owner.
    URLSubtitleInfo first("id-1", "One", url, {}, "", 0, "", "");
    URLSubtitleInfo renamed("id-1", "Other name", url, {}, "", 0, "", "");
    URLSubtitleInfo other("id-2", "One", url, {}, "", 0, "", "");
    // The cast selects the comparison of the SubtitleInfo base. Records that compare equal must
    // also hash equally, or a hashed container could hold both; the name plays no part in either.
    EXPECT_TRUE(static_cast<const SubtitleInfo&>(first) == renamed);
    EXPECT_FALSE(static_cast<const SubtitleInfo&>(first) == other);
    EXPECT_EQ(SubtitleInfoHash()(first), SubtitleInfoHash()(renamed));
    EXPECT_EQ(first.id(), "id-1");
}
