// The settings panel's subtitle page over a real controller and engine: track menus, search
// and file import, delay with its lock, size and position, styled-subtitle switches, colours,
// border width and encodings; and the page with no controller attached.

#include "Corvane_iOS/VideoPlayer/tests/PanelTestSupport.h"

#include "ArdoMPV/ArdoMPVSettings.h"
#include "Corvane_iOS/App/Foundation/CXUtils.h"
#include "Corvane_iOS/App/Foundation/Localized.h"
#include "Platform/Foundation/UUID.h"
#include "ArdoSubtitleManager_iOS/ArdoSubtitleCacher.h"
#include "Corvane_iOS/Model/CXSettings.h"
#include "Corvane_iOS/VideoPlayer/OnlineSubtitleAlertVC.h"
#include "Platform/UIKit/UIActivityIndicatorView.h"
#include "Platform/UIKit/UITextField.h"
#include "tests/support/HttpFake.h"
#include "tests/support/SubtitleServiceFakes.h"
#include "tests/support/MediaFixtures.h"
#include "tests/support/Subprocess.h"
#include <sstream>

#include <filesystem>
#include <fstream>
#include <future>

namespace fs = std::filesystem;

namespace {

std::string off() { return localized("Subtitle.Menu.Disable"); }

// Colours as drawn in the light appearance.
std::string light(const std::optional<UIColor>& color) {
    // A missing colour becomes "none", which differs from the text of a real colour. Comparing
    // descriptions after resolving lets a dynamic colour such as the accent colour be held against
    // a fixed one.
    return color ? color->resolvedColor(false).description() : "none";
}

// A file in Documents, removed again also when the test fails.
struct DocumentsFile {
    fs::path path;
    // The stream is a temporary that is closed at the end of its statement, so the bytes are in
    // the file before the constructor returns.
    DocumentsFile(const std::string& name, const std::string& bytes) {
        path = fs::path(CXUtils::documentsDirectory().path()) / name;
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
    }
    // The overload with an error code does not throw, which matters in a destructor; a file that
    // is already gone is no error either.
    ~DocumentsFile() {
        std::error_code ignored;
        fs::remove(path, ignored);
    }
};

// One cue from 0.5 to 1.5 seconds, closed by the blank line that ends a cue in SRT. It serves both
// as a file on disk and as the body of a download.
const std::string srtBody = "1\n00:00:00,500 --> 00:00:01,500\nImported line\n\n";

} // namespace

// With the first track as main and no secondary, the main menu lists both tracks and the second
// menu only the other one. Once the second track is secondary, it leaves the main menu. Each
// choice is checked in the engine, in the button's title and, for the main menu, in the entries
// the other choice has changed.
TEST_F(PanelTest, TrackMenusLeaveOutTheOtherMenusTrackAndDisable) {
    startPlayer();
    auto tracks = manager().subtitleTracks();
    ASSERT_EQ(tracks.size(), 2u);
    const std::string first = tracks[0].displayTitle(), second = tracks[1].displayTitle();
    // The engine is put into a known state before the panel opens, because the menus and their
    // marks are checked right after opening, with no choice made yet.
    mpv().setInt("sid", tracks[0].id);
    mpv().setInt("secondary-sid", 0);
    auto panel = openPanel();
    auto& mainBtn = *panel->mainSubtitleTrackBtn;
    auto& secondBtn = *panel->secondSubtitleTrackBtn;
    EXPECT_EQ(titles(mainBtn), (std::vector<std::string>{first, second, off(), localized("Subtitle.Menu.SearchSubtitle"),
                                                          localized("Subtitle.Menu.LoadSubtitle")}));
    EXPECT_EQ(marked(mainBtn), std::vector<std::string>{first});
    EXPECT_EQ(mainBtn.currentTitle(), first);
    // The second menu ends with the disable entry; searching and loading are offered in the main
    // menu alone.
    EXPECT_EQ(titles(secondBtn), (std::vector<std::string>{second, off()}));
    EXPECT_EQ(marked(secondBtn), std::vector<std::string>{off()});

    choose(secondBtn, second);
    EXPECT_EQ(mpv().getInt("secondary-sid"), tracks[1].id);
    EXPECT_EQ(secondBtn.currentTitle(), second);
    // The titles are read anew here, as the choice in the second menu must have rebuilt the main
    // one as well.
    auto mainTitles = titles(mainBtn);
    EXPECT_EQ(mainTitles[0], first);
    EXPECT_EQ(std::count(mainTitles.begin(), mainTitles.end(), second), 0) << "secondary is not offered as main";

    choose(mainBtn, off());
    EXPECT_EQ(mpv().getInt("sid"), 0);
    EXPECT_EQ(marked(mainBtn), std::vector<std::string>{off()});
    EXPECT_EQ(mainBtn.currentTitle(), off());

    choose(secondBtn, off());
    EXPECT_EQ(mpv().getInt("secondary-sid"), 0);
    EXPECT_EQ(secondBtn.currentTitle(), off());
}

// No player is started here, so there is no engine to ask: the sliders stand at 0, the delay is
// blank and the encoding is Automatic. The controls still have to write their settings, which are
// checked in the stored values.
TEST_F(PanelTest, WithoutAControllerTheSubtitlePageOffersOnlyDisableAndStoresSettings) {
    auto panel = openPanel();
    EXPECT_EQ(titles(*panel->mainSubtitleTrackBtn),
              (std::vector<std::string>{off(), localized("Subtitle.Menu.SearchSubtitle"), localized("Subtitle.Menu.LoadSubtitle")}));
    // Without a controller even the disable entry carries no mark, unlike a running player whose
    // subtitle is off.
    EXPECT_TRUE(marked(*panel->mainSubtitleTrackBtn).empty());
    EXPECT_EQ(titles(*panel->secondSubtitleTrackBtn), std::vector<std::string>{off()});
    EXPECT_EQ(panel->subtitleSizeSlider->value(), 0);
    EXPECT_EQ(panel->subtitlePositionSlider->value(), 0);
    EXPECT_EQ(panel->subtitleDelayTextfield->text(), "");
    EXPECT_EQ(panel->subtitleEncodingBtn->currentTitle(), localized("Player.UI.Subtitle.TextEncoding.Auto"));

    choose(*panel->subtitleBorderWidthBtn, "1.5");
    EXPECT_EQ(ArdoMPVSettings::subtitleBorderWidth(), 1.5);
    tap(*panel->subtitleDelayLockBtn);
    EXPECT_TRUE(CXDefaults::boolForKey("lockSubtitleDelay", false));
    // The fallback of -1 tells a stored delay of 0 apart from a missing one; with a fallback of 0
    // this check would pass in both cases.
    EXPECT_EQ(CXDefaults::doubleForKey("subtitleDelay", -1), 0);
    tap(*panel->forceOverwriteAssStyleSwitch);
    EXPECT_TRUE(ArdoMPVSettings::enableOverwriteAssStyle());
}

// The rows run in order on one panel, and the last depends on the one before it. 700 is cut to the
// limit of 600, -1.26 is rounded to -1.3, and 0 leaves the field blank. "2.5s" is read in spite of
// its unit, while "soon" is no number and so keeps the 2.5 already in force.
TEST_F(PanelTest, TypedSubtitleDelaysAreClampedAndShownSigned) {
    startPlayer();
    auto panel = openPanel();
    struct Case {
        std::string typed;
        double applied;
        std::string shown;
    };
    for (const auto& c : std::vector<Case>{{"700", 600, "+600.0s"},
                                           {"-1.26", -1.3, "-1.3s"},
                                           {"0", 0, ""},
                                           {"2.5s", 2.5, "+2.5s"},
                                           {"soon", 2.5, "+2.5s"}}) {
        typeInto(*panel->subtitleDelayTextfield, c.typed);
        EXPECT_NEAR(mpv().getDouble("sub-delay"), c.applied, 1e-6) << c.typed;
        EXPECT_EQ(panel->subtitleDelayTextfield->text(), c.shown) << c.typed;
        // The stepper has to follow typed values, because its next step starts from its own value.
        EXPECT_EQ(panel->subtitleDelayStepper->value(), c.applied) << c.typed;
    }
    EXPECT_FALSE(CXDefaults::object("subtitleDelay")) << "unlocked: the delay is not kept";

    // Locking stores the delay in force at once, without waiting for the next change: 2.5 is left
    // over from the table above.
    tap(*panel->subtitleDelayLockBtn);
    EXPECT_TRUE(CXDefaults::boolForKey("lockSubtitleDelay", false));
    EXPECT_NEAR(CXDefaults::doubleForKey("subtitleDelay", 0), 2.5, 1e-6);
    tap(*panel->subtitleDelayStepper); // the plus half
    // The expected value comes from the stepper's own step, so the test holds for another step
    // size too.
    double stepped = 2.5 + panel->subtitleDelayStepper->stepValue;
    EXPECT_NEAR(mpv().getDouble("sub-delay"), stepped, 1e-6);
    EXPECT_NEAR(CXDefaults::doubleForKey("subtitleDelay", 0), stepped, 1e-6) << "locked: every change is kept";
}

// A positive slider value adds to 1, so 2 gives a scale of 3. A negative one gives a fraction: -1
// is stored as 1 / (-1 - 1) = -0.5, and the engine gets 0.5 without the sign. At 0.37 the scale is
// 1.35 and not 1.37, so the slider's raw value is not what gets applied.
TEST_F(PanelTest, SizeAndPositionSlidersSetTheEngine) {
    startPlayer();
    auto panel = openPanel();
    struct Case {
        float slider;
        double engineScale;
        double stored;
    };
    for (const auto& c : std::vector<Case>{{2, 3.0, 3.0}, {-1, 0.5, -0.5}, {0.37f, 1.35, 1.35}}) {
        slide(*panel->subtitleSizeSlider, c.slider);
        EXPECT_NEAR(mpv().getDouble("sub-scale"), c.engineScale, 1e-6) << c.slider; // the engine keeps a float
        // The stored factor keeps the minus sign of the shrinking side, so it must not be compared
        // with the engine's scale directly.
        EXPECT_NEAR(ArdoMPVSettings::subtitleScaleFactor(), c.stored, 1e-9) << c.slider;
    }
    // For the size, the neutral slider place is 0 while the engine's neutral scale is 1; the two
    // must not be mixed up.
    tap(*panel->resetSubtitleSizeBtn);
    EXPECT_EQ(mpv().getDouble("sub-scale"), 1.0);
    EXPECT_EQ(panel->subtitleSizeSlider->value(), 0);

    // The fraction is dropped and not rounded, so 80.6 becomes 80 and not 81.
    slide(*panel->subtitlePositionSlider, 80.6f);
    EXPECT_EQ(mpv().getInt("sub-pos"), 80);
    tap(*panel->resetSubtitlePositionBtn);
    EXPECT_EQ(mpv().getInt("sub-pos"), 100);
    EXPECT_EQ(panel->subtitlePositionSlider->value(), 100);
}

// This is the way back from the engine's scale to the slider. From 1 upwards it is the scale minus
// 1, so 3 gives 2. Below 1 it is 1 minus the inverse, so 0.5 gives 1 - 2 = -1. Both ends stop at
// 9: a scale of 12 would give 11, and 0.05 would give -19. With no scale the slider rests at 0.
TEST(SubtitleSizeRules, SliderValueForTheEnginesScale) {
    struct Case {
        std::optional<double> scale;
        float slider;
    };
    for (const auto& c : std::vector<Case>{{std::nullopt, 0}, {1.0, 0}, {3.0, 2}, {10.0, 9}, {12.0, 9},
                                           {0.5, -1}, {0.1, -9}, {0.05, -9}})
        EXPECT_NEAR(VideoSettingsVC::subtitleSizeSliderValue(c.scale), c.slider, 1e-6)
            << (c.scale ? *c.scale : -1);
    // Zero takes the same formula as the negative side, 1 / (0 - 1) = -1, so a caller must use the
    // size without its sign. At the lower end, -9 gives 1 / -10, a tenth of the normal size.
    EXPECT_EQ(VideoSettingsVC::subtitleScaleForSliderValue(0), -1.0) << "its size is 1";
    EXPECT_EQ(VideoSettingsVC::subtitleScaleForSliderValue(-9), 1 / -10.0);
}

TEST_F(PanelTest, StyledSubtitleSwitchesSetTheOverrideAndThePosition) {
    startPlayer();
    // Stored before the panel opens, with a value other than the reset position of 100, so that
    // the last check can tell that it was the stored position that reached the engine.
    ArdoMPVSettings::setSubtitlePosition(90);
    auto panel = openPanel();
    EXPECT_FALSE(panel->styledSubPostionStack->isHidden()) << "the desktop window is a pad";
    tap(*panel->forceOverwriteAssStyleSwitch);
    EXPECT_TRUE(ArdoMPVSettings::enableOverwriteAssStyle());
    EXPECT_EQ(mpv().getString("sub-ass-override"), "force");
    tap(*panel->forceOverwriteAssStyleSwitch);
    EXPECT_FALSE(ArdoMPVSettings::enableOverwriteAssStyle());
    // Switching off returns the engine to "yes" and not to "no": mpv still applies some of its
    // subtitle options to styled subtitles then, but no longer forces its own style.
    EXPECT_EQ(mpv().getString("sub-ass-override"), "yes");

    // This switch is stored under a key of its own and is independent of the override tested
    // above.
    tap(*panel->styledSubSwitch);
    EXPECT_TRUE(CXDefaults::boolForKey("enablePositionForStyledSubtitle", false));
    EXPECT_EQ(mpv().getInt("sub-pos"), 90) << "the stored position is applied again";
}

// One picker serves several buttons, so each opening is checked for the colour it starts with and
// for whether it offers alpha. A choice is then followed to three places: the stored text, the
// engine's option and the button.
TEST_F(PanelTest, PickedColoursAreStoredAndSentToTheEngine) {
    startPlayer();
    auto panel = openPanel();
    EXPECT_EQ(panel->subtitleFontColorBtn->backgroundColor(), UIColor::white());
    EXPECT_EQ(panel->subtitleBorderColorBtn->backgroundColor(), UIColor::black());
    EXPECT_EQ(panel->subtitleBackgroundColorBtn->currentTitle(), localized("Subtitle.BackgroundColor.Transparent"));

    tap(*panel->subtitleFontColorBtn);
    // The panel's reference is weak, so lock() can give null; the local pointer keeps the picker
    // alive for the checks that follow.
    auto picker = panel->colorPicker.lock();
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->presentingViewController(), panel);
    EXPECT_FALSE(picker->supportsAlpha);
    EXPECT_EQ(picker->selectedColor, UIColor::white());
    EXPECT_EQ(picker->view()->tag, 100);
    // The second argument marks an update made while the user is still choosing. Nothing may be
    // stored for it, so the setting is still empty after the red.
    picker->select(UIColor(1, 0, 0, 1), true);
    EXPECT_FALSE(ArdoMPVSettings::subtitleFontColor()) << "continuous updates are ignored";
    tap(*picker->view()->viewWithIdentifier("swatch3")); // black
    // The setting holds red, green, blue and alpha as fractions, while the engine takes
    // hexadecimal with alpha first. Opaque black is therefore "0.0/0.0/0.0/1.0" here and
    // "#FF000000" there.
    EXPECT_EQ(ArdoMPVSettings::subtitleFontColor(), "0.0/0.0/0.0/1.0");
    EXPECT_EQ(mpv().getString("sub-color"), "#FF000000");
    EXPECT_EQ(light(panel->subtitleFontColorBtn->backgroundColor()), light(UIColor::black()));
    picker->dismiss(false);
    // Time is moved on after the dismissal, so that the first picker is out of the way before
    // another button presents one.
    host_.advance(0.5);

    // The background offers alpha: fully transparent shows the accent colour and its title,
    // half transparent the colour itself.
    tap(*panel->subtitleBackgroundColorBtn);
    picker = panel->colorPicker.lock();
    ASSERT_TRUE(picker);
    EXPECT_TRUE(picker->supportsAlpha);
    EXPECT_EQ(picker->selectedColor, UIColor::clear());
    // The opacity is tapped before the swatch, and the swatch is then taken with that opacity:
    // white at 0% is stored with its colour kept and an alpha of 0.
    tap(*picker->view()->viewWithIdentifier("opacity0%"));
    tap(*picker->view()->viewWithIdentifier("swatch0"));
    EXPECT_EQ(ArdoMPVSettings::subtitleBackgroundColor(), "1.0/1.0/1.0/0.0");
    EXPECT_EQ(panel->subtitleBackgroundColorBtn->currentTitle(), localized("Subtitle.BackgroundColor.Transparent"));
    EXPECT_EQ(light(panel->subtitleBackgroundColorBtn->backgroundColor()), light(UIColor::named("AccentColor")));
    tap(*picker->view()->viewWithIdentifier("opacity50%"));
    tap(*picker->view()->viewWithIdentifier("swatch3"));
    EXPECT_EQ(ArdoMPVSettings::subtitleBackgroundColor(), "0.0/0.0/0.0/0.5");
    // Half opacity is 0.5 * 255 = 127.5, which is cut to 127, or 7F in hexadecimal.
    EXPECT_EQ(mpv().getString("sub-back-color"), "#7F000000");
    // Either no title or an empty one will do; what counts is that the word for transparent is
    // gone.
    EXPECT_EQ(panel->subtitleBackgroundColorBtn->currentTitle().value_or(""), "");
    EXPECT_EQ(light(panel->subtitleBackgroundColorBtn->backgroundColor()), light(UIColor(0, 0, 0, 0.5)));
    picker->dismiss(false);
    host_.advance(0.5);

    // An unreadable stored colour falls back to the default at the next opening.
    ArdoMPVSettings::setSubtitleBorderColor("red");
    // The panel is closed and opened again because the setting was changed behind its back, and a
    // panel reads the stored colours when it opens.
    closePanel();
    panel = openPanel();
    EXPECT_EQ(light(panel->subtitleBorderColorBtn->backgroundColor()), light(UIColor::black()));
}

// Both menus are checked the same way: the choice must reach the engine, move the mark and become
// the button's title. The width is also read back from the settings. Before any choice the width
// of 3.0 is marked, so the default is one of the listed values.
TEST_F(PanelTest, BorderWidthsAndEncodingsAreChosenFromTheirMenus) {
    startPlayer();
    auto panel = openPanel();
    EXPECT_EQ(titles(*panel->subtitleBorderWidthBtn),
              (std::vector<std::string>{"0.0", "0.5", "1.0", "1.5", "2.0", "3.0", "4.0", "5.0"}));
    EXPECT_EQ(marked(*panel->subtitleBorderWidthBtn), std::vector<std::string>{"3.0"});
    choose(*panel->subtitleBorderWidthBtn, "0.5");
    EXPECT_EQ(ArdoMPVSettings::subtitleBorderWidth(), 0.5);
    EXPECT_EQ(mpv().getDouble("sub-border-size"), 0.5);
    EXPECT_EQ(panel->subtitleBorderWidthBtn->currentTitle(), "0.5");
    EXPECT_EQ(marked(*panel->subtitleBorderWidthBtn), std::vector<std::string>{"0.5"});

    const std::string utf8 = localized("Player.UI.Subtitle.TextEncoding.UTF8");
    choose(*panel->subtitleEncodingBtn, utf8);
    EXPECT_EQ(mpv().getString("sub-codepage"), "UTF-8");
    EXPECT_EQ(marked(*panel->subtitleEncodingBtn), std::vector<std::string>{utf8});
    EXPECT_EQ(panel->subtitleEncodingBtn->currentTitle(), utf8);

    // A code page outside the table marks nothing and titles the button Automatic.
    mpv().setString("sub-codepage", "CP949");
    // The code page was set on the engine directly, so the panel has to be told to rebuild its
    // menu.
    panel->updateSubtitleEncodingMenu();
    EXPECT_TRUE(marked(*panel->subtitleEncodingBtn).empty());
    EXPECT_EQ(panel->subtitleEncodingBtn->currentTitle(), localized("Player.UI.Subtitle.TextEncoding.Auto"));
    // The lookup goes by the engine's name for the code page. A name without a row, such as "big5"
    // in lower case, gives no row at all, and that is what leaves the menu without a mark.
    EXPECT_EQ(VideoSettingsVC::encodingRow("BIG5-HKSCS"), 26u);
    EXPECT_FALSE(VideoSettingsVC::encodingRow("big5"));
}

// The file is taken from Documents through the picker into the local subtitles folder, and the
// engine loads that copy. The second half calls the import directly, to see what happens when the
// folder already holds a file of the same name.
TEST_F(PanelTest, LoadingAFileCopiesItAddsItSelectsItAndResumes) {
    startPlayer();
    const std::string name = "import-" + UUID().uuidString() + ".srt";
    DocumentsFile file(name, srtBody);
    DocumentsFile ignored("notes-" + UUID().uuidString() + ".txt", "not a subtitle");
    fs::path local = fs::path(CXUtils::localSubtitlesFolder().value().path());
    // A local object whose destructor removes both possible copies, so they also go when an ASSERT
    // leaves the test early. The second name is built by cutting the four characters of ".srt" and
    // adding the number: "a.srt" would give "a(1).srt".
    struct Cleanup {
        fs::path a, b;
        ~Cleanup() {
            std::error_code e;
            fs::remove(a, e), fs::remove(b, e);
        }
    } cleanup{local / name, local / (name.substr(0, name.size() - 4) + "(1).srt")};

    auto panel = openPanel();
    // Playback is set going first, so that the pause checked below can only come from choosing the
    // menu entry.
    mpv().setFlag("pause", false);
    choose(*panel->mainSubtitleTrackBtn, localized("Subtitle.Menu.LoadSubtitle"));
    EXPECT_TRUE(mpv().getFlag("pause")) << "loading a file pauses first";
    auto picker = panel->documentPicker.lock();
    ASSERT_TRUE(picker);
    EXPECT_TRUE(picker->asCopy());
    EXPECT_FALSE(picker->allowsMultipleSelection);
    EXPECT_EQ(picker->directoryURL->path(), CXUtils::documentsDirectory().path());
    EXPECT_TRUE(picker->offers(name));
    EXPECT_FALSE(picker->offers(ignored.path.filename().string()));
    EXPECT_TRUE(picker->offers("x.aqt")) << "the classic engine's list";
    tap(*picker->view()->viewWithIdentifier(name));

    ASSERT_TRUE(fs::exists(local / name));
    auto tracks = manager().subtitleTracks();
    // The new track is looked up by the path of the copy, which also proves that the engine did
    // not load the original in Documents.
    auto added = std::find_if(tracks.begin(), tracks.end(),
                              [&](const SubtitleTrack& t) { return t.externalFilePath == (local / name).string(); });
    // This has to stop the test, since the iterator is dereferenced in the next lines.
    ASSERT_NE(added, tracks.end());
    EXPECT_EQ(mpv().getInt("sid"), added->id);
    EXPECT_FALSE(mpv().getFlag("pause")) << "playback resumes";
    EXPECT_EQ(panel->mainSubtitleTrackBtn->currentTitle(), added->displayTitle());

    // The same file again reuses the copy; another file of that name gets a name of its own.
    panel->importSubtitleFiles({URL::fileURLWithPath(file.path.string())});
    // Same name and same bytes: no numbered copy may appear. Only after the source is rewritten
    // with another line of text does the import have to keep both files.
    EXPECT_FALSE(fs::exists(cleanup.b));
    std::ofstream(file.path, std::ios::binary) << "1\n00:00:00,500 --> 00:00:01,500\nOther\n\n";
    panel->importSubtitleFiles({URL::fileURLWithPath(file.path.string())});
    EXPECT_TRUE(fs::exists(cleanup.b));
}

// The setting alone decides here, as no player is started. The list is compared with its order,
// and "aqt", which the classic engine's picker offers, is not in it.
TEST_F(PanelTest, TheFilePickerOffersTheCoreEnginesShortListWhenItPlays) {
    CXDefaults::set(true, "use2_0Core");
    auto panel = openPanel();
    choose(*panel->mainSubtitleTrackBtn, localized("Subtitle.Menu.LoadSubtitle"));
    auto picker = panel->documentPicker.lock();
    ASSERT_TRUE(picker);
    std::vector<std::string> offered;
    for (const auto& type : picker->contentTypes()) offered.push_back(type.preferredFilenameExtension);
    EXPECT_EQ(offered, (std::vector<std::string>{"srt", "ass", "ssa", "vtt"}));
    picker->cancel();
    host_.advance(0.5);
}

// The test follows one download from the search request to the engine and back to the panel: the
// track is added and selected, the row turns to succeeded, the panel's menu grows by one entry and
// the cache knows the file for this media item.
TEST_F(PanelTest, OnlineSearchFindsDownloadsAndLoadsASubtitleThenResumesOnClose) {
    // OpenSubtitles on loopback: one hit whose file is a plain subtitle.
    HttpFake service;
    service.route("/api/v1/subtitles", [](const HttpFake::Request&) {
        nlohmann::json hit = {{"id", "1"}, {"type", "subtitle"},
                              {"attributes", {{"ratings", 8.0}, {"format", "srt"},
                                              {"files", nlohmann::json::array({{{"file_id", 5}, {"file_name", "Found.srt"}}})}}}};
        return jsonResponse({{"total_pages", 1}, {"data", nlohmann::json::array({hit})}});
    });
    // The link is built when the request comes in, from the fake's own address, and points at the
    // route for the file below.
    service.route("/api/v1/download", [&](const HttpFake::Request&) { return jsonResponse({{"link", service.url("/f/5")}}); });
    auto file = HttpFake::Response::text(srtBody);
    // The served name carries a new UUID on each run, so a file left by an earlier run cannot have
    // the same name. It also differs from the name in the search hit.
    file.headers.push_back({"Content-Disposition", "attachment; filename=\"Found-" + UUID().uuidString() + ".srt\""});
    service.route("/f/5", file);
    SettingsScope settings;
    settings.set("subtitles.openSubtitlesBaseURL", service.baseURL()).set("subtitles.openSubtitlesAPIKey", std::string("k"));
    CXSettings::setSearchLanguageFirstly(subtitleLanguageIdEng());

    startPlayer();
    app_->associatedPlayerManager = player_->manager;
    auto panel = openPanel();
    mpv().setFlag("pause", false);
    choose(*panel->mainSubtitleTrackBtn, localized("Subtitle.Menu.SearchSubtitle"));
    // Held weakly as well, so that the end of the test can check that nothing else keeps the
    // overlay alive.
    std::weak_ptr<OnlineSubtitleAlertVC> weakSearch = OnlineSubtitleAlertVC::shown();
    auto search = weakSearch.lock();
    ASSERT_TRUE(search);
    EXPECT_TRUE(mpv().getFlag("pause"));
    EXPECT_EQ(search->searchTextField->text().value_or(""), manager().currentPlayableMediaItem->subtitleSearchName);
    EXPECT_TRUE(search->searchTextField->isFirstResponder());
    EXPECT_EQ(search->languageBtn->currentTitle(), languageDisplayName(subtitleLanguageIdEng()));
    EXPECT_TRUE(service.requests().empty()) << "opening sends no request";

    // Type a title and search with the button, as a user does.
    search->searchTextField->setText(std::nullopt);
    ASSERT_TRUE(host_.tap(*search->searchTextField));
    host_.type("Big Buck");
    ASSERT_TRUE(host_.tap(*search->searchBtn));
    ASSERT_TRUE(Player::waitFor([&] { return !search->isSearching && search->searchResults.size() == 1; }));
    host_.advance(0.5);
    EXPECT_EQ(queryItems(service.requests("/api/v1/subtitles").at(0))["query"], "Big Buck");
    // The language is stored by its own id, but the service is asked with its two-letter code.
    EXPECT_EQ(queryItems(service.requests("/api/v1/subtitles").at(0))["languages"], "en");
    auto cell = std::dynamic_pointer_cast<OnlineSubtitleCell>(search->listTableView->cellForRow(IndexPath::forRow(0, 0)));
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->subTitleLabel->text(), "Found.srt");
    // A rating of 8.0 out of 10 fills 8 / 2 = 4 of the five stars.
    EXPECT_EQ(cell->starNames(), (std::vector<std::string>{"ios_player_star_filled", "ios_player_star_filled",
                                                            "ios_player_star_filled", "ios_player_star_filled",
                                                            "ios_player_star"}));
    EXPECT_EQ(host_.saveSnapshot(screenshotPath("online-subtitle-search")), std::nullopt);

    // Both counts are taken before the download, since the media file brings tracks of its own;
    // later checks look for exactly one more.
    size_t before = manager().subtitleTracks().size();
    size_t menuBefore = titles(*panel->mainSubtitleTrackBtn).size();
    ASSERT_TRUE(host_.tap(*cell->downloadBtn));
    ASSERT_TRUE(Player::waitFor([&] { return manager().subtitleTracks().size() == before + 1; }));
    // The track and the row's state are waited for separately, so the test does not depend on
    // which comes first.
    ASSERT_TRUE(Player::waitFor([&] { return search->searchResults[0].state == SubtitleDownloadState::succeed; }));
    host_.drain();
    auto added = manager().subtitleTracks().back();
    EXPECT_EQ(mpv().getInt("sid"), added.id) << "the download is selected";
    EXPECT_EQ(titles(*panel->mainSubtitleTrackBtn).size(), menuBefore + 1) << "the panel's menu was refreshed";
    auto cached = ArdoSubtitleCacher::shared().cachedSubtitles(manager().currentPlayableMediaItem->cacheKey());
    ASSERT_TRUE(cached);
    EXPECT_FALSE(cached->empty());
    host_.advance(0.5);

    ASSERT_TRUE(host_.tap(*search->closeBtn));
    host_.advance(0.5);
    EXPECT_FALSE(OnlineSubtitleAlertVC::shown());
    EXPECT_TRUE(Player::waitFor([&] { return !mpv().getFlag("pause"); })) << "closing resumes";
    // The test's own strong pointers must go before the weak one can expire; the queue is then
    // drained, so that pending work can let go of the overlay too.
    search.reset();
    cell.reset();
    host_.drain();
    EXPECT_TRUE(weakSearch.expired()) << "the overlay is released once closed";
}

TEST_F(PanelTest, OnlineSearchWithoutHitsShowsTheNoResultTextAndGivesTheControlsBack) {
    HttpFake service;
    service.route("/api/v1/subtitles", [](const HttpFake::Request&) {
        return jsonResponse({{"total_pages", 0}, {"data", nlohmann::json::array()}});
    });
    SettingsScope settings;
    settings.set("subtitles.openSubtitlesBaseURL", service.baseURL()).set("subtitles.openSubtitlesAPIKey", std::string("k"));
    CXSettings::setSearchLanguageFirstly(subtitleLanguageIdEng());
    // The overlay is created on its own here, without a panel or a player; a search that finds
    // nothing needs neither.
    auto alert = std::make_shared<OnlineSubtitleAlertVC>();
    alert->show();
    host_.advance(0.5);
    ASSERT_EQ(OnlineSubtitleAlertVC::shown(), alert);
    // The same empty view is kept across the search: its text is blank before and is filled in
    // only once a search has found nothing.
    auto empty = alert->listTableView->emptyStateView();
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->titleLabel()->text(), "") << "no text before a search";

    // Blanks only: nothing happens.
    alert->searchTextField->setText("   ");
    ASSERT_TRUE(host_.tap(*alert->searchBtn));
    EXPECT_FALSE(alert->isSearching);
    EXPECT_TRUE(service.requests().empty());

    alert->searchTextField->setText("Nothing Like It");
    ASSERT_TRUE(host_.tap(*alert->searchBtn));
    // The busy state is checked right after the tap, with no waiting: the flag is set and the
    // field locked before the tap returns. Both must be undone even when the answer has no hits.
    EXPECT_TRUE(alert->isSearching);
    EXPECT_FALSE(alert->searchTextField->isEnabled());
    ASSERT_TRUE(Player::waitFor([&] { return !alert->isSearching; }));
    host_.advance(0.5);
    EXPECT_TRUE(alert->searchResults.empty());
    EXPECT_TRUE(alert->searchTextField->isEnabled());
    EXPECT_TRUE(alert->languageBtn->isEnabled());
    EXPECT_EQ(empty->titleLabel()->text(), localized("Subtitle.NoFound"));
    EXPECT_TRUE(alert->listTableView->isShowingEmptyState());

    // Choosing a language stores it and searches at once.
    ASSERT_TRUE(host_.tap(*alert->languageBtn));
    host_.advance(0.5);
    auto menu = UIMenuView::current();
    ASSERT_TRUE(menu);
    // The three parts are the id, the name and the service's code: the choice is stored as "ger"
    // and sent as "de".
    auto row = menu->row(languageDisplayName({"ger", "German", "de"}));
    ASSERT_TRUE(row);
    ASSERT_TRUE(host_.tap(*row));
    host_.advance(0.5);
    EXPECT_EQ(CXSettings::searchLanguageFirstly().id, "ger");
    // The second request comes from the choice of language alone, as the search button was not
    // tapped again.
    ASSERT_TRUE(service.waitForRequests("/api/v1/subtitles", 2));
    EXPECT_EQ(queryItems(service.requests("/api/v1/subtitles").at(1))["languages"], "de");
    ASSERT_TRUE(Player::waitFor([&] { return !alert->isSearching; }));
    alert->dismissAlert();
    host_.advance(0.5);
    EXPECT_FALSE(OnlineSubtitleAlertVC::shown());
    // The language is a stored setting, so it is put back to English after the choice of German.
    CXSettings::setSearchLanguageFirstly(subtitleLanguageIdEng());
}

// A pack with several files cannot be loaded as it is, so the download ends with a picker on the
// unpacked folder. Only the picked file is copied to the local subtitles folder and given to the
// engine. Two services are asked, but just one has a hit, so the single row must be the pack.
TEST_F(PanelTest, AChinesePackOfSeveralFilesOpensThePickerAndThePickIsCopiedAndLoaded) {
    if (!fs::exists("/usr/bin/zip")) GTEST_SKIP() << "zip (scripts/setup) is not installed";
    // A season pack of two subtitle files, as assrt serves them.
    fs::path work = fs::temp_directory_path() / ("pack-" + UUID().uuidString());
    fs::create_directories(work);
    // Eight characters of a UUID go into each file name, so the names differ from run to run in
    // the folders shared with the app.
    std::string tag = UUID().uuidString().substr(0, 8);
    std::ofstream(work / ("E01-" + tag + ".srt")) << srtBody;
    std::ofstream(work / ("E02-" + tag + ".srt")) << srtBody;
    // With -j the archive holds bare file names without the path of the temporary folder, so the
    // unpacked files lie directly in the pack's folder.
    ASSERT_EQ(Subprocess::run({"zip", "-q", "-j", (work / "pack.zip").string(), (work / ("E01-" + tag + ".srt")).string(),
                               (work / ("E02-" + tag + ".srt")).string()})
                  .exitCode,
              0);
    std::string zipBytes;
    {
        // Read in binary mode, so that the archive's bytes reach the fake service unchanged.
        std::ifstream in(work / "pack.zip", std::ios::binary);
        std::ostringstream out;
        out << in.rdbuf();
        zipBytes = out.str();
    }
    HttpFake assrt, openSubtitles;
    assrt.route("/v1/sub/search", jsonResponse({{"status", 0},
                                                {"sub", {{"result", "succeed"}, {"action", "search"}, {"keyword", "k"},
                                                         {"subs", nlohmann::json::array({{{"id", 9}, {"native_name", "Pack " + tag},
                                                                                          {"subtype", "zip"}, {"vote_score", 100},
                                                                                          {"lang", {{"langlist", {{"langchs", true}}}, {"desc", "简体"}}}}})}}}}));
    // The search hit has no link; the detail request supplies the archive's name and address,
    // built from the fake's own address.
    assrt.route("/v1/sub/detail", [&](const HttpFake::Request&) {
        return jsonResponse({{"status", 0},
                             {"sub", {{"result", "succeed"}, {"action", "detail"},
                                      {"subs", nlohmann::json::array({{{"id", 9}, {"filename", "Pack-" + tag + ".zip"}, {"url", assrt.url("/pack")}}})}}}});
    });
    assrt.route("/pack", HttpFake::Response::bytes(zipBytes));
    openSubtitles.route("/api/v1/subtitles", [](const HttpFake::Request&) {
        return jsonResponse({{"total_pages", 0}, {"data", nlohmann::json::array()}});
    });
    SettingsScope settings;
    settings.set("subtitles.openSubtitlesBaseURL", openSubtitles.baseURL())
        .set("subtitles.openSubtitlesAPIKey", std::string("k"))
        .set("subtitles.assrtBaseURL", assrt.baseURL())
        .set("subtitles.assrtAPIToken", std::string("t"));
    CXSettings::setSearchLanguageFirstly(subtitleLanguageIdChi());

    startPlayer();
    app_->associatedPlayerManager = player_->manager;
    auto panel = openPanel();
    choose(*panel->mainSubtitleTrackBtn, localized("Subtitle.Menu.SearchSubtitle"));
    auto search = OnlineSubtitleAlertVC::shown();
    ASSERT_TRUE(search);
    search->searchTextField->setText("Pack");
    ASSERT_TRUE(host_.tap(*search->searchBtn));
    ASSERT_TRUE(Player::waitFor([&] { return !search->isSearching; }));
    host_.advance(0.5);
    ASSERT_EQ(search->searchResults.size(), 1u);
    // One choice of Chinese becomes two codes for this service, joined by a comma.
    EXPECT_EQ(queryItems(openSubtitles.requests("/api/v1/subtitles").at(0))["languages"], "zh-cn,ze");
    EXPECT_EQ(queryItems(assrt.requests("/v1/sub/search").at(0))["q"], "Pack");
    auto cell = std::dynamic_pointer_cast<OnlineSubtitleCell>(search->listTableView->cellForRow(IndexPath::forRow(0, 0)));
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->subLangLabel->text(), "简体") << "assrt's own language description";

    size_t before = manager().subtitleTracks().size();
    ASSERT_TRUE(host_.tap(*cell->downloadBtn));
    // The picker is the sign that the archive has been fetched and unpacked; waiting for a new
    // track would fail here, because none comes before the pick.
    ASSERT_TRUE(Player::waitFor([&] { return search->presentedPicker() != nullptr; }));
    host_.advance(0.5);
    auto picker = search->presentedPicker();
    auto folder = picker->directoryURL;
    ASSERT_TRUE(folder);
    // The folder takes the archive's name without ".zip".
    EXPECT_EQ(folder->lastPathComponent(), "Pack-" + tag);
    // The row counts as succeeded once the pack is there, even though no file has been picked yet.
    EXPECT_EQ(search->searchResults[0].state, SubtitleDownloadState::succeed);
    EXPECT_EQ(manager().subtitleTracks().size(), before) << "nothing loads before the pick";

    picker->pick({folder->appendingPathComponent("E02-" + tag + ".srt")});
    ASSERT_TRUE(Player::waitFor([&] { return manager().subtitleTracks().size() == before + 1; }));
    host_.advance(0.5);
    // The copy is looked for under the picked file's own name, apart from the unpacked folder.
    std::string copied = CXUtils::localSubtitlesFolder()->appendingPathComponent("E02-" + tag + ".srt").path();
    EXPECT_TRUE(fs::exists(copied));
    EXPECT_EQ(mpv().getInt("sid"), manager().subtitleTracks().back().id);

    search->closeTapped();
    host_.advance(0.5);
    std::error_code ignored;
    // The copy, the unpacked folder and the work folder are separate places, so each is removed by
    // itself. The error code keeps a missing one from throwing.
    fs::remove(copied, ignored);
    fs::remove_all(folder->path(), ignored);
    fs::remove_all(work, ignored);
    CXSettings::setSearchLanguageFirstly(subtitleLanguageIdEng());
}

// Two hits are listed and the second one is downloaded, so the test can tell a change to the right
// row from a change to the first or to both.
TEST_F(PanelTest, AFailedDownloadMarksItsRowFailedAndLoadsNothing) {
    HttpFake service;
    service.route("/api/v1/subtitles", [](const HttpFake::Request&) {
        nlohmann::json hits = nlohmann::json::array();
        for (int id : {1, 2})
            hits.push_back({{"id", std::to_string(id)},
                            {"attributes", {{"files", nlohmann::json::array({{{"file_id", id}, {"file_name", "f" + std::to_string(id) + ".srt"}}})}}}});
        return jsonResponse({{"total_pages", 1}, {"data", hits}});
    });
    // The failure is held back until the row's busy state has been seen.
    std::promise<void> answer;
    // A shared future can be copied into the handler, which an ordinary one cannot. The handler
    // waits at most 60 seconds, so it cannot block for good if no answer is released.
    std::shared_future<void> answered = answer.get_future().share();
    service.route("/api/v1/download", [answered](const HttpFake::Request&) {
        answered.wait_for(std::chrono::seconds(60));
        return HttpFake::Response::withStatus(500, "busy");
    });
    SettingsScope settings;
    settings.set("subtitles.openSubtitlesBaseURL", service.baseURL()).set("subtitles.openSubtitlesAPIKey", std::string("k"));
    CXSettings::setSearchLanguageFirstly(subtitleLanguageIdEng());
    startPlayer();
    app_->associatedPlayerManager = player_->manager;
    auto alert = std::make_shared<OnlineSubtitleAlertVC>();
    alert->show();
    host_.advance(0.5);
    alert->searchTextField->setText("Two");
    ASSERT_TRUE(host_.tap(*alert->searchBtn));
    ASSERT_TRUE(Player::waitFor([&] { return !alert->isSearching && alert->searchResults.size() == 2; }));
    host_.advance(0.5);
    size_t before = manager().subtitleTracks().size();
    auto cell = std::dynamic_pointer_cast<OnlineSubtitleCell>(alert->listTableView->cellForRow(IndexPath::forRow(1, 0)));
    ASSERT_TRUE(cell);
    ASSERT_TRUE(host_.tap(*cell->downloadBtn));
    // These checks must come before the promise is set: until then the service has not answered,
    // so the row cannot have left its busy state through the failure.
    EXPECT_TRUE(cell->downloadBtn->isHidden());
    EXPECT_TRUE(cell->loadingIndicator->isAnimating());
    answer.set_value();
    ASSERT_TRUE(Player::waitFor([&] { return alert->searchResults[1].state == SubtitleDownloadState::failed; }));
    host_.advance(0.5);
    EXPECT_EQ(alert->searchResults[0].state, SubtitleDownloadState::unknown) << "only the row of that hit";
    EXPECT_EQ(cell->stateImageView->accessibilityIdentifier, "ios_player_failed");
    EXPECT_FALSE(cell->loadingIndicator->isAnimating());
    EXPECT_TRUE(cell->downloadBtn->isHidden()) << "no retry in the same list";
    EXPECT_EQ(manager().subtitleTracks().size(), before);

    // An outcome for a hit no longer listed changes no row.
    ArdoSubtitleItem gone;
    gone.source = ArdoSubtitleSource::Assrt;
    gone.index = 7;
    alert->finderDidFailDownload(gone, SubtitleLoadError::NoResult);
    host_.drain();
    EXPECT_EQ(alert->searchResults[0].state, SubtitleDownloadState::unknown);
    alert->dismissAlert();
    host_.advance(0.5);
}
