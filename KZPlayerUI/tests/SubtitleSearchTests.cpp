// The online subtitle search sheet on the complete screen over the real player core, searching
// the loopback OpenSubtitles and assrt fakes through the layer's subtitle manager: the query
// and languages it opens with, the language picker, the filter and the order of the results,
// the spinner, an error that keeps the earlier results, and a chosen result that is downloaded,
// shown and recorded as the sheet closes.

#include "KZPlayerCore/Player/KZOptions.h"
#include "KZPlayerCore/Player/Layer/KZPlayerLayer.h"
#include "KZPlayerCore/Subtitles/AssrtSubtitleDataSource.h"
#include "KZPlayerCore/Subtitles/OpenSubtitleDataSource.h"
#include "KZPlayerCore/Subtitles/SubtitleManager.h"
#include "KZPlayerCore/Subtitles/URLSubtitleInfo.h"
#include "KZPlayerUI/KZPlayerView.h"
#include "KZPlayerUI/KZPlayerViewModel.h"
#include "KZPlayerUI/SubtitleSearchView.h"
#include "KZPlayerUI/tests/ScreenTestSupport.h"
#include "Platform/Declarative/UIHostingController.h"
#include "Platform/Foundation/Locale.h"
#include "Platform/Foundation/Data.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/UIKit/HeadlessHost.h"
#include "Platform/UIKit/UIImpactFeedbackGenerator.h"
#include "Platform/UIKit/UITextField.h"
#include "Platform/UIKit/UIWindow.h"
#include "tests/support/SubtitleServiceFakes.h"

#include <gtest/gtest.h>

using Coordinator = PlayerLayerCoordinatorView::Coordinator;
using K = SettingKeysLumora;
using json = nlohmann::json;

namespace {

// An in-process source that answers nothing at once, or holds its answer while `hold` is set
// until the test releases it.
class HeldSource final : public SubtitleAPIDataSource {
public:
    bool hold = false;
    URLSubtitleInfosCompletion pending;
    void searchSubtitle(const std::optional<std::string>&, std::optional<int>, const std::vector<std::string>&,
                        URLSubtitleInfosCompletion completion) override {
        if (hold)
            pending = std::move(completion);
        else
            completion(URLSubtitleInfos{});
    }
    void release() {
        hold = false;
        if (auto done = std::exchange(pending, nullptr)) done(URLSubtitleInfos{});
    }
};

class SubtitleSearch : public ScreenSettingsTest {
protected:
    OpenSubtitlesServiceFake os;
    AssrtServiceFake assrt;
    std::unique_ptr<HeadlessHost> host;
    std::shared_ptr<KZPlayerViewModel> model;
    std::shared_ptr<KZOptions> options = std::make_shared<KZOptions>();
    std::shared_ptr<KZPlayerView> root;
    SearchLanguage languageBefore = SubtitleLanguageHelper::currenLanguage();

    void SetUp() override {
        ScreenSettingsTest::SetUp();
        Locale::setCurrent(Locale("en_US"));
        SubtitleLanguageHelper::setCurrenLanguage(SearchLanguage("en", "English"));
        UIImpactFeedbackGenerator::recordedImpacts().clear();
        host = std::make_unique<HeadlessHost>(CGSize{700, 1400}, 1, UIEdgeInsets{});
        options->externalSubtitleDataSource.set(
            {std::make_shared<OpenSubtitleDataSource>("test-key", std::nullopt, std::nullopt, *URL::string(os.fake.baseURL())),
             std::make_shared<AssrtSubtitleDataSource>("token-1", *URL::string(assrt.fake.baseURL()))});
        // Ratings 8, 10, 8 give the scores 80, 100, 80; assrt's hit comes from another site.
        os.fake.route("/api/v1/subtitles", jsonResponse(openSubtitlesAnswer({8, 10, 8})));
        os.fake.route("/files/101.srt", HttpFake::Response::text("1\n00:00:00,000 --> 00:10:00,000\nOnline cue\n"));
        assrt.fake.route("/v1/sub/search", jsonResponse(assrtAnswer(json::array({assrtHit(7, 50)}))));
    }
    void TearDown() override {
        if (root && root->coordinator()->playerLayer()) root->coordinator()->playerLayer()->stop();
        root.reset();
        host.reset();
        SubtitleLanguageHelper::setCurrenLanguage(languageBefore);
        Locale::setCurrent(std::nullopt);
        ScreenSettingsTest::TearDown();
    }
    void present(const std::string& searchText, double seconds = 8) {
        model = std::make_shared<KZPlayerViewModel>(std::nullopt, "Clip", std::vector<SubtitleParam>{},
                                                    KZPlayerViewModel::ListItems{}, KZPlayerViewModel::Versions{});
        model->searchText.set(searchText);
        root = KZPlayerView::make(model, options);
        host->setRoot(std::make_shared<UIHostingController<KZPlayerView>>(root));
        model->url.set(clipURL(seconds, seconds == 8 ? "search-clip" : "search-long-clip"));
        host->drain();
        ASSERT_TRUE(waitFor([&] { return coordinator()->playerLayer() != nullptr; }));
        // The controls' time line would lay the screen out on every tick.
        coordinator()->setIsMaskShow(false);
        host->drain();
    }
    std::shared_ptr<Coordinator> coordinator() const { return root->coordinator(); }
    void openSheet() {
        coordinator()->isSearchOnlineSubtitle.set(true);
        host->drain();
    }
    std::shared_ptr<UIView> find(const std::string& id) { return root->viewWithIdentifier(id); }
    bool tap(const std::string& id) {
        auto view = find(id);
        bool tapped = view && host->tap(*view);
        host->drain();
        return tapped;
    }
    UITextField* field() {
        auto box = find("searchField");
        return box ? dynamic_cast<UITextField*>(box->subviews()[0].get()) : nullptr;
    }
    bool searchEnabled() {
        auto button = find("searchButton");
        return button && button->alpha() > 0.9;
    }
    std::vector<std::string> resultIDs() {
        std::vector<std::string> ids;
        collect(*root, ids);
        return ids;
    }
    static void collect(UIView& view, std::vector<std::string>& out) {
        if (view.accessibilityIdentifier.rfind("result:", 0) == 0) out.push_back(view.accessibilityIdentifier.substr(7));
        for (auto& sub : view.subviews())
            collect(*sub, out);
    }
    // Turns the wheel to a language by tapping the outer rows towards it.
    void pick(const std::string& code) {
        auto all = SubtitleLanguageHelper::allLanguages();
        auto indexOf = [&](const std::string& c) {
            for (size_t i = 0; i < all.size(); ++i)
                if (all[i].languageCode == c) return int(i);
            return -1;
        };
        int target = indexOf(code);
        ASSERT_GE(target, 0);
        for (int step = 0; step < 200 && !find("pickerRow:" + code); ++step) {
            auto wheel = find("picker:Languages");
            ASSERT_TRUE(wheel);
            CGRect frame = wheel->convert(wheel->bounds(), nullptr);
            // The middle row is the one across the wheel's centre.
            int centre = -1;
            std::function<void(UIView&)> look = [&](UIView& v) {
                CGRect r = v.convert(v.bounds(), nullptr);
                if (!v.isHidden() && v.accessibilityIdentifier.rfind("pickerRow:", 0) == 0 && r.minY() <= frame.midY() &&
                    r.maxY() > frame.midY())
                    centre = indexOf(v.accessibilityIdentifier.substr(10));
                for (auto& sub : v.subviews())
                    look(*sub);
            };
            look(*wheel);
            ASSERT_GE(centre, 0);
            host->tap({frame.midX(), target > centre ? frame.maxY() - 10 : frame.minY() + 10});
            host->drain();
        }
        ASSERT_TRUE(tap("pickerRow:" + code));
    }
    bool search() {
        if (!tap("searchButton")) return false;
        return waitFor([&] { host->drain(); return searchEnabled(); });
    }
};

TEST_F(SubtitleSearch, OpensWithTheQueryAndThePreferredLanguageAndCloses) {
    present("Fargo S01E01");
    EXPECT_EQ(find("subtitleSearch"), nullptr);
    openSheet();
    ASSERT_TRUE(find("subtitleSearch"));
    ASSERT_TRUE(field());
    EXPECT_EQ(field()->text().value_or(""), "Fargo S01E01");
    EXPECT_TRUE(find("languageChip:en"));
    EXPECT_EQ(find("resultsSection"), nullptr) << "no results before a search";
    ASSERT_TRUE(tap("searchClose"));
    EXPECT_EQ(find("subtitleSearch"), nullptr);
    EXPECT_FALSE(coordinator()->isSearchOnlineSubtitle.get()) << "closing resets the flag";

    // A stored preferred language leads the chips the next time, and stays the core's.
    PropertyListValue::Dictionary french{{"id", "1"}, {"localizedName", "French"}, {"iso639Language", "fr"}};
    KZDefaults::set(std::optional<PropertyListValue>(PropertyListSerialization::data(PropertyListValue(french))),
                    K::searchLanguageFirstly);
    openSheet();
    EXPECT_TRUE(find("languageChip:fr"));
    EXPECT_FALSE(find("languageChip:en"));
    EXPECT_EQ(SubtitleLanguageHelper::currenLanguage().languageCode, "fr");
    // A tap on the dimmed screen above the sheet closes it as a swipe would.
    ASSERT_TRUE(tap("sheetDimming"));
    EXPECT_FALSE(coordinator()->isSearchOnlineSubtitle.get());
}

TEST_F(SubtitleSearch, TheQueryFallsBackToTheFileNameOnlyWhenNoneIsGiven) {
    present("");
    auto c = coordinator();
    EXPECT_EQ(SubtitleSearchView(c, model, std::nullopt).initialSearchText, c->playerLayer()->url().lastPathComponent());
    EXPECT_EQ(c->playerLayer()->url().pathExtension(), "mkv");
    EXPECT_EQ(SubtitleSearchView(c, model, std::string("  Heat ")).initialSearchText, "  Heat ") << "as given";
    EXPECT_EQ(SubtitleSearchView(std::make_shared<Coordinator>(), model, std::nullopt).initialSearchText, "");
}

TEST_F(SubtitleSearch, LanguagesAreAddedOnceAndRemovedAndGateTheSearch) {
    // An empty query disables the search; spaces do not, and are sent as they are.
    present("");
    openSheet();
    EXPECT_FALSE(searchEnabled());
    ASSERT_TRUE(host->tap(*field()));
    host->type("   ");
    host->drain();
    EXPECT_TRUE(searchEnabled());
    ASSERT_TRUE(tap("removeLanguage:en"));
    EXPECT_FALSE(find("languageChip:en"));
    EXPECT_FALSE(searchEnabled()) << "no language to search in";

    // "Add Language" without turning the wheel adds nothing and closes the picker.
    ASSERT_TRUE(tap("addLanguage"));
    ASSERT_TRUE(find("languagePicker"));
    ASSERT_TRUE(tap("addLanguageConfirm"));
    EXPECT_FALSE(find("languagePicker"));
    EXPECT_FALSE(find("languageChip:en"));

    ASSERT_TRUE(tap("addLanguage"));
    pick("fr");
    ASSERT_TRUE(tap("addLanguageConfirm"));
    EXPECT_TRUE(find("languageChip:fr"));
    EXPECT_TRUE(searchEnabled());
    // Again with the wheel where it was: the same language is not added twice.
    ASSERT_TRUE(tap("addLanguage"));
    EXPECT_TRUE(find("pickerRow:fr")) << "the wheel shows the language picked last";
    ASSERT_TRUE(tap("addLanguageConfirm"));
    EXPECT_FALSE(find("languagePicker"));
    int chips = 0;
    std::function<void(UIView&)> count = [&](UIView& v) {
        if (v.accessibilityIdentifier.rfind("languageChip:", 0) == 0) ++chips;
        for (auto& s : v.subviews())
            count(*s);
    };
    count(*root);
    EXPECT_EQ(chips, 1);

    ASSERT_TRUE(search());
    auto requests = os.fake.requests("/api/v1/subtitles");
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(queryItems(requests.back())["query"], "   ");
    EXPECT_EQ(queryItems(requests.back())["languages"], "fr");
}

TEST_F(SubtitleSearch, ResultsAreFilteredBySiteSortedByScoreAndKeptThroughAnError) {
    auto held = std::make_shared<HeldSource>();
    auto sources = options->externalSubtitleDataSource.get();
    sources.push_back(held);
    options->externalSubtitleDataSource.set(sources);
    present("Heat");
    openSheet();
    ASSERT_TRUE(search());
    // English only: assrt's hit is dropped; 100 first, the two 80s in the order found.
    // (OpenSubtitles results are named by their file ids.)
    EXPECT_EQ(resultIDs(), (std::vector<std::string>{"101", "100", "102"}));
    EXPECT_TRUE(find("resultsSection"));

    // With a Chinese language every service's results are kept.
    ASSERT_TRUE(tap("addLanguage"));
    pick("zh-cn");
    ASSERT_TRUE(tap("addLanguageConfirm"));
    ASSERT_TRUE(search());
    EXPECT_EQ(resultIDs().size(), 4u);

    // A source that takes its time: the spinner shows and the button waits for it.
    held->hold = true;
    ASSERT_TRUE(tap("searchButton"));
    ASSERT_TRUE(waitFor([&] { host->drain(); return bool(held->pending); }));
    EXPECT_FALSE(searchEnabled()) << "disabled while searching";
    held->release();
    EXPECT_TRUE(waitFor([&] { host->drain(); return searchEnabled(); }));
    EXPECT_EQ(resultIDs().size(), 4u);

    // A failure keeps what was shown.
    os.fake.route("/api/v1/subtitles", HttpFake::Response::withStatus(500, "busy"));
    assrt.fake.route("/v1/sub/search", HttpFake::Response::withStatus(500, "busy"));
    auto before = resultIDs();
    ASSERT_EQ(before.size(), 4u);
    ASSERT_TRUE(search());
    EXPECT_EQ(resultIDs(), before);
}

TEST_F(SubtitleSearch, AChosenResultIsDownloadedShownRecordedAndClosesTheSheet) {
    // Long enough to still be playing when the downloaded cue is looked up.
    present("Heat", 180);
    auto manager = coordinator()->playerLayer()->subManager();
    ASSERT_TRUE(waitFor([&] { return isPlaying(coordinator()->state.get()); }));
    openSheet();
    ASSERT_TRUE(search());
    auto shown = resultIDs();
    ASSERT_FALSE(shown.empty());
    const char* build = std::getenv("LUMORA_BUILD_DIR");
    EXPECT_EQ(host->saveSnapshot(std::string(build ? build : ".") + "/screenshots/core-screen-subtitle-search.png"),
              std::nullopt);

    // The best result is file 101 (rating 10), whose file the fake serves.
    ASSERT_TRUE(tap("result:" + shown[0]));
    EXPECT_FALSE(coordinator()->isSearchOnlineSubtitle.get()) << "the sheet closes";
    EXPECT_EQ(find("subtitleSearch"), nullptr);
    EXPECT_EQ(UIImpactFeedbackGenerator::recordedImpacts().size(), 1u);
    auto chosen = manager->selectedSubInfo();
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->subtitleID(), shown[0]);
    auto track = model->currentSelectedSubtitleTrack.get();
    ASSERT_TRUE(track);
    EXPECT_TRUE(track->isDownloadSubtitle);
    EXPECT_EQ(track->internalSubIndex, std::nullopt);
    EXPECT_EQ(track->subtitleInfo, chosen);
    // The layer looks cues up on its ticks, which follow the host's clock.
    bool cue = false;
    for (int i = 0; i < 1200 && !cue; ++i) {
        host->advance(0.05);
        cue = MainLoop::runUntil([&] { return !manager->entries().get().empty(); }, 0.02);
    }
    EXPECT_TRUE(cue) << "the downloaded cue shows";
    EXPECT_FALSE(os.fake.requests("/files/101.srt").empty());

    // Chosen again from a new search: one entry per identifier, still the selection.
    size_t count = manager->subInfos().get().size();
    openSheet();
    ASSERT_TRUE(search());
    ASSERT_TRUE(tap("result:" + shown[0]));
    EXPECT_EQ(manager->selectedSubInfo()->subtitleID(), shown[0]);
    EXPECT_EQ(manager->subInfos().get().size(), count);
}

} // namespace
