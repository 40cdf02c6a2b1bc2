/*
 * Renders small scripts through LibASSParser and inspects the resulting pictures: their pixels,
 * their place in view points and how often they are composed. A test builds a parser from script
 * text or stream events, then looks up times in order. That order matters, because a lookup
 * answers with what changed since the one before, and an empty answer means the shown picture
 * stays. The subtitle trait collection is state shared by the whole process and sets the pixels
 * per point, so the tests that change it also put it back.
 */
#include "KZPlayerCore/Subtitles/AssParser.h"
#include "KZPlayerCore/Subtitles/LibASSParser.h"
#include "KZPlayerCore/Subtitles/SubtitleFontSize.h"
#include "KZPlayerCore/Subtitles/TextScanner.h"
#include "KZPlayerCore/Subtitles/tests/SubtitleTestSupport.h"
#include "Platform/Foundation/FileManager.h"
#include "Platform/UIKit/UIScreen.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>

namespace {

// Builds a complete script around the given event lines, which are appended as they are and must
// bring their own line breaks. With no events it gives a bare header, as a stream would send. The
// Default style has no outline or shadow and is aligned bottom centre (2), which the position and
// colour checks rely on.
std::string script(const std::string& events, int playResX = 384, int playResY = 216) {
    return "[Script Info]\nScriptType: v4.00+\nPlayResX: " + std::to_string(playResX) +
           "\nPlayResY: " + std::to_string(playResY) +
           "\nScaledBorderAndShadow: yes\n\n[V4+ Styles]\n"
           "Format: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, OutlineColour, BackColour, "
           "Bold, "
           "Italic, Underline, StrikeOut, ScaleX, ScaleY, Spacing, Angle, BorderStyle, Outline, Shadow, "
           "Alignment, "
           "MarginL, MarginR, MarginV, Encoding\n"
           "Style: Default,DejaVu Sans,20,&H000000FF,&H0,&H0,&H0,0,0,0,0,100,100,0,0,1,0,0,2,10,10,10,1\n\n"
           "[Events]\nFormat: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n" +
           events;
}

// Pins the display scale to 3, so that pixel expectations don't depend on the machine: a 400x300
// view becomes a 1200x900 frame.
class LibASSRender : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = subtitleTraitCollection();
        UITraitCollection traits;
        traits.userInterfaceIdiom = UIUserInterfaceIdiom::phone;
        traits.displayScale = 3;
        setSubtitleTraitCollection(traits);
    }
    // Without this, tests that run later in the same process would draw at scale 3 too.
    void TearDown() override { setSubtitleTraitCollection(saved_); }
    UITraitCollection saved_;
};

} // namespace

TEST_F(LibASSRender, DrawsTheCueAndReportsOnlyChanges) {
    auto parser = LibASSParser::make(script("Dialogue: 0,0:00:01.00,0:00:02.00,Default,,0,0,0,,Hello\n"),
                                     ColorRange::sdr, std::string("eng"));
    ASSERT_TRUE(parser->hasTrack());
    CGSize view{400, 300};

    auto shown = searchNow(*parser, 1.5, view);
    ASSERT_EQ(shown.size(), 1u);
    auto image = shown[0]->render.left();
    ASSERT_TRUE(image);
    // The part starts at the time looked up, not at the cue's start of 1 s. Its end is open,
    // because the picture stands until a later lookup replaces it.
    EXPECT_EQ(shown[0]->fromTime, 1.5);
    EXPECT_TRUE(std::isinf(shown[0]->toTime));
    EXPECT_EQ(image->displaySize, view);
    EXPECT_EQ(image->colorRange, ColorRange::sdr);
    // Bottom-centred text inside the view, in points; the picture is 3x that in pixels.
    EXPECT_GT(image->rect.origin.y, 150);
    EXPECT_LT(image->rect.maxY(), 300);
    EXPECT_NEAR(image->rect.midX(), 200, 10);
    EXPECT_NEAR(image->image->width(), image->rect.size.width * 3, 1);
    EXPECT_GT(visiblePixels(*image->image), 50);
    // The style's primary colour is red (&H000000FF: blue, green, red).
    bool red = false;
    // Stops at the first clearly red pixel. The thresholds pass over antialiased edges, whose
    // alpha is lower.
    for (int y = 0; y < image->image->height() && !red; ++y)
        for (int x = 0; x < image->image->width() && !red; ++x) {
            auto p = image->image->rgbaAt(x, y);
            red = p[3] > 0.9f && p[0] > 0.9f && p[1] < 0.1f && p[2] < 0.1f;
        }
    EXPECT_TRUE(red);

    EXPECT_TRUE(searchNow(*parser, 1.5, view).empty()); // nothing changed: keep what is shown
    // Past the cue's end at 2 s, one empty part tells the caller to clear the view. The lookup at
    // 2.6 then has nothing new to report.
    auto cleared = searchNow(*parser, 2.5, view);
    ASSERT_EQ(cleared.size(), 1u);
    EXPECT_TRUE(cleared[0]->isEmpty());
    EXPECT_TRUE(searchNow(*parser, 2.6, view).empty());
}

TEST_F(LibASSRender, PlacesPixelsInViewPoints) {
    // A 600x90 box drawn at pixel (300, 750) of a 1200x900 frame (a 400x300 view at scale 3).
    auto parser = LibASSParser::make(
        script("Dialogue: 0,0:00:00.00,0:00:05.00,Default,,0,0,0,,{\\an7\\pos(300,750)\\p1}m 0 0 l 600 0 600 "
               "90 0 90{\\p0}\n",
               1200, 900),
        ColorRange::sdr, std::nullopt);
    // The script's resolution equals the frame's, so its coordinates are frame pixels. Dividing by
    // 3 gives the expected points: 300 and 750 become 100 and 250, and 600x90 becomes 200x30.
    auto shown = searchNow(*parser, 1, CGSize{400, 300});
    ASSERT_EQ(shown.size(), 1u);
    auto image = shown[0]->render.left();
    ASSERT_TRUE(image);
    // libass pads its bitmaps; the covered pixels are where the box was drawn.
    int minX = image->image->width(), minY = image->image->height(), maxX = -1, maxY = -1;
    // Finds the bounding box of the covered pixels. If there are none, maxX stays at -1 and the
    // assertion after the loop stops the test before the measurements.
    for (int y = 0; y < image->image->height(); ++y)
        for (int x = 0; x < image->image->width(); ++x)
            if (image->image->rgbaAt(x, y)[3] > 0.5f) {
                minX = std::min(minX, x), maxX = std::max(maxX, x);
                minY = std::min(minY, y), maxY = std::max(maxY, y);
            }
    ASSERT_GE(maxX, 0);
    // The rectangle is in points but minX counts image pixels, so it is converted before adding.
    EXPECT_NEAR(image->rect.origin.x + minX / 3.0, 100, 0.5);
    EXPECT_NEAR(image->rect.origin.y + minY / 3.0, 250, 0.5);
    // Both ends are inclusive, hence the + 1: columns 0 to 599 are 600 pixels wide.
    EXPECT_NEAR((maxX - minX + 1) / 3.0, 200, 0.5);
    EXPECT_NEAR((maxY - minY + 1) / 3.0, 30, 0.5);
    EXPECT_NEAR(image->rect.size.width, image->image->width() / 3.0, 1e-9);
    EXPECT_EQ(image->displaySize, (CGSize{400, 300}));
}

TEST_F(LibASSRender, ChineseTracksFallBackToTheFontProvider) {
    // No font of its own for "chi" here: the provider must still find real glyphs (two
    // different characters, not two equal missing-glyph boxes).
    std::vector<std::shared_ptr<const SubtitleImage>> images;
    for (const char* text : {"你", "好"}) {
        auto parser = LibASSParser::make(
            script(std::string("Dialogue: 0,0:00:00.00,0:00:05.00,Default,,0,0,0,,") + text + "\n"),
            ColorRange::sdr, std::string("chi"));
        auto shown = searchNow(*parser, 1, CGSize{400, 300});
        ASSERT_EQ(shown.size(), 1u);
        ASSERT_TRUE(shown[0]->render.isLeft());
        // The shared pointer keeps the picture after its parser is gone, so the two can be
        // compared below.
        images.push_back(shown[0]->render.left()->image);
        EXPECT_GT(visiblePixels(*images.back()), 30);
    }
    // If neither character had a glyph, both pictures would show the same placeholder box and be
    // equal.
    EXPECT_FALSE(samePixels(*images[0], *images[1]));
}

TEST_F(LibASSRender, UnreadableScriptShowsNothing) {
    auto parser =
        LibASSParser::make(std::string("this is not a script"), ColorRange::sdr, std::string("unk"));
    EXPECT_FALSE(parser->hasTrack());
    // A parser without a track can still be asked; it just finds nothing.
    EXPECT_TRUE(searchNow(*parser, 1, CGSize{400, 300}).empty());
}

TEST_F(LibASSRender, StreamEventsArriveInCallOrder) {
    // A stream's header, events and flush are applied in the order the decoder made them.
    auto parser = LibASSParser::make(std::nullopt, ColorRange::sdr, std::string("eng"));
    std::string header = script("");
    parser->subtitle(header);
    // Event text carries no times; start and duration follow separately in milliseconds. This cue
    // would run from 1 to 2 s, so the lookup at 1.5 would find it had the flush not dropped it.
    parser->add("0,0,Default,,0,0,0,,Before flush", 1000, 1000);
    parser->flush();
    // Events added after a flush still work with the header given earlier; it is not sent again.
    parser->add("1,0,Default,,0,0,0,,After flush", 3000, 1000);
    auto early = searchNow(*parser, 1.5, CGSize{400, 300});
    // No part and an empty part both mean that nothing is on screen.
    EXPECT_TRUE(early.empty() || early[0]->isEmpty());
    auto later = searchNow(*parser, 3.5, CGSize{400, 300});
    ASSERT_EQ(later.size(), 1u);
    EXPECT_TRUE(later[0]->render.isLeft());
}

TEST(LibASSFonts, FontsFolderFilesAreFoundByExtensionInAnyCase) {
    std::string dir = FileManager::defaultManager().temporaryDirectory() + "/fonts-test";
    // Clears what an earlier run may have left, since an extra font file would change the list.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir + "/sub/deeper");
    for (const char* name :
         {"/sub/A.TTF", "/b.otf", "/sub/deeper/c.ttc", "/d.woff", "/.hidden.ttf", "/notes.txt"})
        std::ofstream(dir + name) << "x";
    // The comparison includes order: the paths are sorted as a whole, not by folder level. Hidden
    // files count, while .woff and .txt do not. The files hold just "x", so the extension decides,
    // not the content.
    std::vector<std::string> expected = {dir + "/.hidden.ttf", dir + "/b.otf", dir + "/sub/A.TTF",
                                         dir + "/sub/deeper/c.ttc"};
    EXPECT_EQ(LibASSParser::fontFiles(dir), expected);
    // A missing folder gives an empty list rather than a failure.
    EXPECT_TRUE(LibASSParser::fontFiles(dir + "/missing").empty());
}

// A SubRip cue in the default style (white text, no background colour) is drawn with a dark
// edge around its white glyphs, so that it reads over a bright picture.
TEST_F(LibASSRender, ASubRipCueInTheDefaultStyleHasADarkOutline) {
    TextScanner scanner("1\n00:00:01,000 --> 00:00:03,000\nReadable over yellow\n");
    // SubRip text is first converted to an ASS script, so from here on it takes the same path as
    // the others.
    auto parser = LibASSParser::make(AssParser::assText(scanner), ColorRange::sdr, std::string("eng"));
    ASSERT_TRUE(parser->hasTrack());
    auto shown = searchNow(*parser, 1.5, CGSize{640, 360});
    ASSERT_EQ(shown.size(), 1u);
    auto image = shown[0]->render.left();
    ASSERT_TRUE(image && image->image);
    int white = 0, dark = 0;
    for (int y = 0; y < image->image->height(); ++y)
        for (int x = 0; x < image->image->width(); ++x) {
            auto p = image->image->rgbaAt(x, y);
            // Leaves out blended edge pixels, so the two counts compare solid glyph with solid
            // outline.
            if (p[3] < 0.9f) continue;
            if (p[0] > 0.9f && p[1] > 0.9f && p[2] > 0.9f) ++white;
            if (p[0] < 0.1f && p[1] < 0.1f && p[2] < 0.1f) ++dark;
        }
    EXPECT_GT(white, 100) << "the text is drawn";
    // The outline's size is judged relative to the text: 400 white pixels call for more than 200
    // dark ones.
    EXPECT_GT(dark, white / 2) << "no opaque dark edge around " << white << " white pixels";
}

TEST_F(LibASSRender, ComposesAPictureOnlyWhenLibassSaysItChanged) {
    // A still line from 0 to 10 s, and a karaoke line whose syllables sweep from 2 to 3 s.
    const std::string events =
        "Dialogue: 0,0:00:00.00,0:00:10.00,Default,,0,0,0,,{\\pos(100,50)}Still line\n"
        "Dialogue: 0,0:00:02.00,0:00:10.00,Default,,0,0,0,,{\\pos(100,150)}{\\kf50}Ka{\\kf50}ra\n";
    struct Case {
        const char* name;
        std::vector<double> times; // the lookups, in order (25 a second while playing)
        uint64_t composed;
    };
    // Lookup times 40 ms apart, with the end excluded. The 1e-9 keeps accumulated rounding from
    // adding a frame at the end: 2.0 to 2.8 must give exactly 20 times, since 20 pictures are
    // expected for them.
    auto frames = [](double from, double to) {
        std::vector<double> times;
        for (double t = from; t < to - 1e-9; t += 0.04) times.push_back(t);
        return times;
    };
    // The first list is taken by value, so appending changes a copy.
    auto concat = [](std::vector<double> a, const std::vector<double>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    // In the sweep each lookup needs its own picture. In the seek case the ten lookups from 3.2 s
    // share one picture and the five at 1.0 s share another, because the karaoke line is not up
    // yet: 2 in all.
    const Case cases[] = {
        {"paused: the same time again and again", std::vector<double>(20, 1.0), 1},
        {"playing over a still picture", frames(0.5, 1.5), 1},
        {"playing through a sweep: every frame changes", frames(2.0, 2.8), 20},
        {"after the sweep the picture stands", frames(3.2, 4.0), 1},
        {"a seek back draws again once", concat(frames(3.2, 3.6), std::vector<double>(5, 1.0)), 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new parser per case starts with a fresh count and no previous picture to compare with.
        auto parser = LibASSParser::make(script(events), ColorRange::sdr, std::string("eng"));
        for (double time : c.times) searchNow(*parser, time, CGSize{400, 300});
        EXPECT_EQ(parser->composedImages(), c.composed);
    }
}

// Sets the traits per case instead of using the fixture, whose fixed scale would hide the case
// where none were set.
TEST(LibASSPixelScale, CuesAreDrawnAtTheViewsOwnPixels) {
    const auto saved = subtitleTraitCollection();
    struct Case {
        const char* name;
        std::optional<double> screenScale; // the display scale a screen set, none: never set
        double pixelsPerPoint;
    };
    const Case cases[] = {
        {"no screen set traits: the main screen's pixels", std::nullopt, UIScreen::main()->scale()},
        {"a window at scale 3", 3.0, 3},
        {"a window at scale 1", 1.0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Drops traits left from the previous case or from another test, so that "never set"
        // really holds.
        resetSubtitleTraitCollection();
        if (c.screenScale) {
            UITraitCollection traits;
            traits.userInterfaceIdiom = UIUserInterfaceIdiom::pad;
            traits.displayScale = *c.screenScale;
            setSubtitleTraitCollection(traits);
        }
        auto parser = LibASSParser::make(script("Dialogue: 0,0:00:00.00,0:00:05.00,Default,,0,0,0,,Hello\n"),
                                         ColorRange::sdr, std::string("eng"));
        auto shown = searchNow(*parser, 1, CGSize{400, 300});
        ASSERT_EQ(shown.size(), 1u);
        auto image = shown[0]->render.left();
        ASSERT_TRUE(image);
        // One pixel of slack allows for rounding to whole pixels.
        EXPECT_NEAR(image->image->width(), image->rect.size.width * c.pixelsPerPoint, 1);
        EXPECT_NEAR(image->image->height(), image->rect.size.height * c.pixelsPerPoint, 1);
    }
    setSubtitleTraitCollection(saved);
}
