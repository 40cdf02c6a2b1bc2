// The detail page's actions on the Emby-family fake: what play hands the launcher, the watched
// and favourite changes with the reload and the opener told on the main queue, refusals that
// leave the page as it was, the mark and download sheets, the version collection and its
// messages, the user's download right, the share sheet and the overview toggle.
#include "Corvane_iOS/MediaServer/tests/ItemDetailTestSupport.h"

#include "Corvane_iOS/Detail/MediaDetailVC.h"
#include "Corvane_iOS/Model/ModelSupport.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/UIKit/ProgressHUD.h"
#include "Platform/UIKit/UIActivityViewController.h"
#include "Platform/UIKit/UIAlertController.h"
#include "Corvane_iOS/VideoPlayer/VideoPlayerVC.h"
#include "tests/support/ScreenDownloads.h"

#include <filesystem>
#include <fstream>

#include <atomic>

namespace {

using T = MediaServerItemType;
using Changed = MediaServerDetailStateChangedType;

// Base for the tests of what the page does when its buttons and menu entries are used. It records
// the changes reported to the opener and offers helpers to count the fake's requests and to work
// the menu and sheets. With the setting stored as true, play ends in the recorded starts and not
// in the classic player screen.
class ItemDetailActions : public ItemDetailTest {
protected:
    std::vector<Changed> told;
    // Atomic because it is incremented precisely when the callback runs on some thread other than
    // the main one.
    std::atomic<int> toldOffMain = 0;

    void SetUp() override {
        ItemDetailTest::SetUp();
        addDetailLibrary({"e2", "e3"});
        // Stored explicitly because, with nothing stored, the engine depends on the build channel,
        // as the classic-play tests below show.
        CXDefaults::set(true, "use2_0Core");
        startMenuDownloads();
    }
    // GoogleTest calls this even after a fatal failure in the test body, so a sheet may still be
    // up and nav may be null. The screen is dismissed while the page's surroundings still exist,
    // and the base goes last.
    void TearDown() override {
        if (nav && nav->presentedViewController()) nav->presentedViewController()->dismiss(false);
        ProgressHUD::dismiss();
        // Removes the stored value altogether, so that nothing carries over to the next test.
        CXDefaults::set(std::nullopt, "use2_0Core");
        endMenuDownloads();
        ItemDetailTest::TearDown();
    }
    // The callback is attached only once the page has settled, so told holds what the test caused
    // and nothing from opening. A second call attaches to the new page but does not empty told; a
    // test that opens several pages has to clear it or count on.
    void openPage(MediaServerItem item, MediaServerType type = MediaServerType::Emby) {
        openAndSettle(std::move(item), type);
        page->stateChanged = [this](Changed change) {
            if (!DispatchQueue::isMainThread()) ++toldOffMain;
            told.push_back(change);
        };
    }
    // An empty method counts every request on the route. A path ending in "/Delete" is a route of
    // its own, so counting POSTs to PlayedItems/{itemId} does not include Emby's removals.
    size_t sent(const std::string& route, const std::string& method = "") const {
        size_t n = 0;
        for (const auto& r : fake.requests(route))
            if (method.empty() || r.method == method) ++n;
        return n;
    }
    // Null both when nothing is presented and when the presented screen is of another kind, so a
    // false result means there is no alert or action sheet.
    std::shared_ptr<UIAlertController> sheet() const {
        return std::dynamic_pointer_cast<UIAlertController>(nav->presentedViewController());
    }
    using MediaServerScreenTest::titles;
    // A method of this name hides those of the base class; the using declaration above keeps the
    // base's overload for menus callable beside this one for alerts.
    static std::vector<std::string> titles(const UIAlertController& alert) {
        std::vector<std::string> out;
        for (const auto& a : alert.actions()) out.push_back(a->title);
        return out;
    }
    // The entry of the presented sheet, pressed in the window.
    void press(const std::string& key) {
        // A fatal failure in this helper ends the helper only. The calling test goes on, and its
        // next check has to notice that nothing was pressed.
        auto shown = sheet();
        ASSERT_TRUE(shown);
        // The view has to be loaded before an action can be asked for its button.
        shown->loadViewIfNeeded();
        // The key is compared in its localized form. A file name such as "e3.4K.mkv" can be passed
        // too, because localized hands back a key it has no text for unchanged.
        for (const auto& a : shown->actions())
            if (a->title == localized(key)) {
                auto button = shown->buttonForAction(*a);
                ASSERT_TRUE(button) << key;
                ASSERT_TRUE(host->tap(*button)) << key;
                host->drain();
                return;
            }
        FAIL() << "no entry " << key;
    }
    // Reads the menu from the page anew at each call, so that it reflects the page's present
    // state. The entry is performed directly, without a tap in the window.
    void chooseMenu(const char* key) {
        auto menu = page->menuBarItem()->menu;
        ASSERT_TRUE(menu);
        auto entry = action(*menu, localized(key));
        ASSERT_TRUE(entry) << key;
        entry->perform();
        host->drain();
    }
    // The decoded paths of the versions the manager took.
    static std::vector<std::string> handedOver() { return ScreenDownloads::sourcePaths(); }
    // Until the change's reload ended and every redraw it queued has run.
    bool settled() {
        // Callers wait for the expected entry in told first. A page whose change has not yet begun
        // can also have no running load and no indicator, so this check alone could pass too
        // early.
        return waitFor([&] {
            host->drain();
            return page->runningLoadCount() == 0 && hudGone();
        });
    }
};

// ---- Playback ----

TEST_F(ItemDetailActions, PlayHandsTheTargetItsVersionTheClientsAndThePlayList) {
    // One row for each way the target is found; version is the id the launcher should receive, or
    // nullopt when the target has none.
    struct Case {
        const char* name;
        MediaServerItem opened;
        std::optional<int> season;              // chosen on the page first
        std::optional<std::string> pickEpisode; // then set as the current episode
        std::string target;
        std::vector<std::string> list;
        std::optional<std::string> version; // the page's chosen one, else the target's first
    };
    // Season indexes count from 0, so 0 is season 1 with e1 and e2. With "zz" as the current
    // episode nothing in the list matches and play falls back to e1, which has no versions, hence
    // the nullopt. Without a choice the page stands on e3, and the list is that of season 2.
    const std::vector<Case> cases = {
        {"series: the next-up episode", item("s1", T::Series), std::nullopt, std::nullopt, "e3", {"e3"}, "e3-a"},
        {"series: the chosen episode among its season", item("s1", T::Series), 0, "e2", "e2", {"e1", "e2"}, "e2-a"},
        {"series: an unknown current episode plays the first", item("s1", T::Series), 0, "zz", "e1", {"e1", "e2"},
         std::nullopt},
        {"movie: itself, alone, with the chosen version", item("m1", T::Movie), std::nullopt, std::nullopt, "m1", {"m1"},
         "ms-a"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        openPage(c.opened);
        if (c.season) {
            // Selecting a season starts a load, and the test waits for it to end before it sets
            // the current episode, so that no load is running when the value changes.
            page->selectSeason(*c.season);
            ASSERT_TRUE(waitIdle());
        }
        if (c.pickEpisode) page->currentEpisodeId = c.pickEpisode;
        // The recorded starts pile up over the cases, so each pass counts from its own starting
        // value and looks at the newest record.
        const size_t before = startCount();
        ASSERT_TRUE(host->tap(*page->playBtn.lock()));
        ASSERT_TRUE(waitFor([&] { return startCount() == before + 1; }));
        // The guard lasts until the end of this pass, so the record cannot change while it is
        // compared, and it is released before the next page opens.
        std::lock_guard guard(startsLock);
        const auto& start = starts.back();
        EXPECT_EQ(start.item.id, c.target);
        std::vector<std::string> list;
        for (const auto& i : start.itemList) list.push_back(i.id);
        EXPECT_EQ(list, c.list);
        EXPECT_EQ(start.mediaSource ? start.mediaSource->id : std::nullopt, c.version);
        EXPECT_EQ(start.mediaServerFileProvider, emby);
        EXPECT_FALSE(start.plexServerFileProvider);
        EXPECT_FALSE(start.forNavigate);
        // The start refers to the page through a weak pointer; locking it must give this very
        // page.
        EXPECT_EQ(start.from.lock(), page);
    }
}

// The series is opened normally and its episodes are then removed by hand, which leaves play
// without a target. Draining the main queue before the count gives a wrongly queued start the
// chance to show up.
TEST_F(ItemDetailActions, PlayWithoutEpisodesStartsNothing) {
    openPage(item("s1", T::Series));
    page->episodesList.clear();
    page->play();
    host->drain();
    EXPECT_EQ(startCount(), 0u);
}

// Index 1 is the movie's second version, "ms-b". Left alone, the page would play "ms-a", as the
// movie row of the table above shows.
TEST_F(ItemDetailActions, TheVersionChosenInThePageIsTheOnePlayed) {
    openPage(item("m1", T::Movie));
    page->selectedMediaSource = page->mediaServerMediaSourceList.at(1);
    page->play();
    ASSERT_TRUE(waitFor([&] { return startCount() == 1; }));
    std::lock_guard guard(startsLock);
    EXPECT_EQ(starts.back().mediaSource->id, "ms-b");
}

// The classic screen, registered under the player's storyboard name: it records what it was
// handed and plays nothing.
class RecordingPlayer : public VideoPlayerVC {
public:
    // A plain copy of what one call passed on, so that it can be checked after the screen is
    // dismissed.
    struct HandOver {
        std::string item;
        std::optional<std::string> source;
        std::vector<std::string> list;
        int sourceIndex = -1;
        bool embyClient = false;
    };
    // Static because the storyboard creates the screen and the test holds no pointer to it. The
    // records outlive both screen and test, so they are cleared before each use.
    static inline std::vector<HandOver> handed;
    void loadView() override { setView(UIView::make({{0, 0}, {390, 700}})); }
    // The screen's own set-up makes the engine; the stand-in skips it.
    void viewDidLoad() override { UIViewController::viewDidLoad(); }
    // This and the overrides below go straight to UIViewController and pass over VideoPlayerVC,
    // whose versions may count on the set-up that viewDidLoad left out.
    void viewWillAppear(bool animated) override { UIViewController::viewWillAppear(animated); }
    void viewDidAppear(bool animated) override { UIViewController::viewDidAppear(animated); }
    void viewDidDisappear(bool animated) override { UIViewController::viewDidDisappear(animated); }
    void viewWillLayoutSubviews() override { UIViewController::viewWillLayoutSubviews(); }
    void viewDidLayoutSubviews() override { UIViewController::viewDidLayoutSubviews(); }
    void viewWillTransitionToSize(CGSize size, UIViewControllerTransitionCoordinator& coordinator) override {
        UIViewController::viewWillTransitionToSize(size, coordinator);
    }
    void playMediaServerItem(const MediaServerItem& item, const std::optional<MediaServerMediaSource>& source,
                             const std::shared_ptr<MediaServerFileProvider>& emby,
                             const std::shared_ptr<PlexServerFileProvider>&,
                             const std::vector<MediaServerItem>& itemList) override {
        // The index is read from the screen at the moment of this call, so the page has to set it
        // before handing the item over; a later change would not appear in the record. A null
        // source is stored as nullopt.
        HandOver h{item.id, source ? source->id : std::nullopt, {}, lastMediaServerMediaSourceIndex, emby != nullptr};
        for (const auto& i : itemList) h.list.push_back(i.id);
        handed.push_back(h);
    }
};

// Lets the classic player be presented without an engine by replacing the factory behind its
// storyboard name. The tests choose the engine through the stored setting, the receipt path in the
// environment, or both.
class ItemDetailClassicPlay : public ItemDetailActions {
protected:
    std::filesystem::path receipt;
    void SetUp() override {
        ItemDetailActions::SetUp();
        VideoPlayerVC::registerInterfaceFile(); // once; then replaced below
        // A later registration under the same name and identifier takes the place of the earlier
        // one, so this has to follow the registration of the real screen.
        UIStoryboard::registerViewController(VideoPlayerVC::storyboardName, VideoPlayerVC::identifier, [] {
            auto screen = std::make_shared<RecordingPlayer>();
            screen->modalPresentationStyle = UIModalPresentationStyle::fullScreen;
            return screen;
        });
        RecordingPlayer::handed.clear();
        // LUMORA_HOME must be set, since a path cannot be built from a null pointer. Only the path
        // is made here; the test that needs the file writes it.
        receipt = std::filesystem::path(std::getenv("LUMORA_HOME")) / "sandboxReceipt";
    }
    // The environment variable and the storyboard registration belong to the whole process. Both
    // are put back before the base cleans up, so that later tests get the real player and no
    // receipt.
    void TearDown() override {
        unsetenv("LUMORA_STORE_RECEIPT");
        UIStoryboard::registerViewController(VideoPlayerVC::storyboardName, VideoPlayerVC::identifier, [] {
            auto screen = std::make_shared<VideoPlayerVC>();
            screen->modalPresentationStyle = UIModalPresentationStyle::fullScreen;
            return screen;
        });
        ItemDetailActions::TearDown();
    }
};

TEST_F(ItemDetailClassicPlay, TheEngineFollowsTheSettingAndItsDefaultPerBuildChannel) {
    struct Case {
        const char* name;
        std::optional<bool> stored;
        bool testChannel;
        bool classic;
    };
    // The stored rows are paired with the channel whose default is the opposite: false on the test
    // channel still gives the classic screen, and true in a store build still gives the new core.
    // So the setting is seen to win over the channel, and the last two rows show each default
    // alone.
    const std::vector<Case> cases = {
        {"stored false", false, true, true},
        {"stored true", true, false, false},
        {"nothing stored, test channel", std::nullopt, true, false},
        {"nothing stored, store build", std::nullopt, false, true},
    };
    // The stream is a temporary, so the file is written and closed by the end of this statement
    // and exists before any case points to it.
    std::ofstream(receipt) << "receipt";
    // One page serves all cases. The setting and the channel change after it was opened, so the
    // choice has to be made at each play and not once on opening.
    openPage(item("m1", T::Movie));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The fixture stored true beforehand, so the rows without a value must remove it to reach
        // the default.
        if (c.stored) CXDefaults::set(*c.stored, "use2_0Core");
        else CXDefaults::set(std::nullopt, "use2_0Core");
        if (c.testChannel) setenv("LUMORA_STORE_RECEIPT", receipt.c_str(), 1);
        else unsetenv("LUMORA_STORE_RECEIPT");
        RecordingPlayer::handed.clear();
        const size_t before = startCount();
        page->play();
        if (c.classic) {
            ASSERT_TRUE(waitFor([&] {
                host->drain();
                return RecordingPlayer::handed.size() == 1;
            }));
            EXPECT_TRUE(std::dynamic_pointer_cast<RecordingPlayer>(nav->presentedViewController()));
            EXPECT_EQ(startCount(), before);
            // The screen has to go before the next case, which would otherwise find it still
            // presented.
            nav->presentedViewController()->dismiss(false);
            host->drain();
        } else {
            ASSERT_TRUE(waitFor([&] { return startCount() == before + 1; }));
            // Work still queued on the main thread is run first, so that a classic screen
            // presented in addition would be caught by the next check.
            host->drain();
            EXPECT_TRUE(RecordingPlayer::handed.empty());
        }
    }
}

TEST_F(ItemDetailClassicPlay, ThePresentedScreenGetsTheTargetTheChosenVersionAndItsPosition) {
    // Overrides the true the fixture stored, so that both plays below go to the classic screen.
    CXDefaults::set(false, "use2_0Core");
    // A movie with the second version chosen: its position goes to the screen with it.
    openPage(item("m1", T::Movie));
    page->selectedMediaSource = page->mediaServerMediaSourceList.at(1);
    page->play();
    ASSERT_TRUE(waitFor([&] {
        host->drain();
        return RecordingPlayer::handed.size() == 1;
    }));
    // A copy, so it stays valid when the list is cleared for the second half.
    auto shown = RecordingPlayer::handed.back();
    EXPECT_EQ(shown.item, "m1");
    EXPECT_EQ(shown.source, "ms-b");
    // "ms-b" stands at position 1 of the page's version list, and the screen must know that
    // position by the time it is given the item.
    EXPECT_EQ(shown.sourceIndex, 1);
    EXPECT_EQ(shown.list, std::vector<std::string>{"m1"});
    EXPECT_TRUE(shown.embyClient);
    nav->presentedViewController()->dismiss(false);
    host->drain();

    // A series without a chosen version: the current episode among its season with its first
    // version, and the screen's position left alone.
    RecordingPlayer::handed.clear();
    openPage(item("s1", T::Series));
    // Without a chosen version the source falls back to the first of the target episode, "e3-a",
    // and no index is passed to the screen.
    page->selectedMediaSource.reset();
    page->play();
    ASSERT_TRUE(waitFor([&] {
        host->drain();
        return RecordingPlayer::handed.size() == 1;
    }));
    shown = RecordingPlayer::handed.back();
    EXPECT_EQ(shown.item, "e3");
    EXPECT_EQ(shown.source, "e3-a");
    EXPECT_EQ(shown.list, std::vector<std::string>{"e3"});
    EXPECT_EQ(shown.sourceIndex, 0) << "the screen's own start value";
    // Neither of the two plays may also have reached the new core's launcher.
    EXPECT_EQ(startCount(), 0u);
}

// ---- Watched and favourite ----

TEST_F(ItemDetailActions, TheWatchedButtonMarksReloadsAndTellsTheOpenerOnTheMainQueue) {
    openPage(item("m1", T::Movie));
    // The value is optional, so this accepts both false and unset as not yet watched.
    ASSERT_NE(page->mediaServerItemDetail->isPlayed, true);
    // Opening the page has already fetched the item, so the reload shows only as growth over this
    // count.
    const size_t loads = sent("Users/{userId}/Items/{itemId}");
    ASSERT_TRUE(host->tap(*page->addFlagBtn.lock()));
    // The report to the opener is awaited first and the reload after it. The item's state is read
    // only when both are over, since it comes from the reloaded record.
    ASSERT_TRUE(waitFor([&] { return told.size() == 1; }));
    ASSERT_TRUE(settled());
    EXPECT_EQ(told, std::vector<Changed>{Changed::watched});
    EXPECT_EQ(toldOffMain.load(), 0);
    EXPECT_EQ(sent("Users/{userId}/PlayedItems/{itemId}", "POST"), 1u);
    EXPECT_GT(sent("Users/{userId}/Items/{itemId}"), loads) << "the page reloaded";
    EXPECT_EQ(page->mediaServerItemDetail->isPlayed, true);
    EXPECT_EQ(page->selectedMediaSource->id, "ms-a");

    // Pressed again: the unwatched form of the server's kind (Emby's is the POST to ".../Delete").
    ASSERT_TRUE(host->tap(*page->addFlagBtn.lock()));
    ASSERT_TRUE(waitFor([&] { return told.size() == 2; }));
    ASSERT_TRUE(settled());
    EXPECT_EQ(sent("Users/{userId}/PlayedItems/{itemId}/Delete", "POST"), 1u);
    // DELETE on the plain route is Jellyfin's form and must not be sent to an Emby server.
    EXPECT_EQ(sent("Users/{userId}/PlayedItems/{itemId}", "DELETE"), 0u);
    EXPECT_EQ(page->mediaServerItemDetail->isPlayed, false);
}

TEST_F(ItemDetailActions, TheFavouriteButtonSendsTheFormOfTheServerKindForTheCurrentEpisode) {
    struct Case {
        MediaServerType kind;
        const char* removeMethod;
        const char* removeRoute;
    };
    const std::vector<Case> cases = {
        {MediaServerType::Emby, "POST", "Users/{userId}/FavoriteItems/{itemId}/Delete"},
        {MediaServerType::Jellyfin, "DELETE", "Users/{userId}/FavoriteItems/{itemId}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.kind));
        // The client in emby may be one the test has set, which the page then uses. It is emptied
        // so that the second pass does not go on with the client of the first server kind.
        emby.reset();
        told.clear();
        openPage(item("s1", T::Series), c.kind);
        ASSERT_EQ(page->currentEpisodeId, "e3");
        // The fake keeps the requests of the earlier pass, so both counts are taken as
        // differences.
        const size_t added = sent("Users/{userId}/FavoriteItems/{itemId}", "POST");
        const size_t removed = sent(c.removeRoute, c.removeMethod);
        ASSERT_TRUE(host->tap(*page->addFavBtn.lock()));
        ASSERT_TRUE(waitFor([&] { return told.size() == 1; }));
        ASSERT_TRUE(settled());
        EXPECT_EQ(sent("Users/{userId}/FavoriteItems/{itemId}", "POST"), added + 1);
        // The path has to name episode e3. The series s1 is what was opened, but the button acts
        // on the current episode.
        EXPECT_NE(fake.requests("Users/{userId}/FavoriteItems/{itemId}").back().rawPath.find("/FavoriteItems/e3"),
                  std::string::npos);
        EXPECT_EQ(page->currentEpisodeId, "e3") << "the reload keeps the selection";
        EXPECT_EQ(page->currentEpisode()->isFavorite, true);
        ASSERT_TRUE(host->tap(*page->addFavBtn.lock()));
        ASSERT_TRUE(waitFor([&] { return told.size() == 2; }));
        ASSERT_TRUE(settled());
        EXPECT_EQ(sent(c.removeRoute, c.removeMethod), removed + 1);
        EXPECT_EQ(told, (std::vector<Changed>{Changed::favorite, Changed::favorite}));
        // The episode ends up as no favourite, which is also how the next server kind must find
        // it, since both passes use the same fake.
        EXPECT_EQ(page->currentEpisode()->isFavorite, false);
    }
}

// Covers a refusal (403) and a server error (500), one for each button; in both cases the page
// must neither reload nor tell the opener.
TEST_F(ItemDetailActions, ARefusedChangeEndsTheIndicatorAndLeavesThePageAsItWas) {
    openPage(item("m1", T::Movie));
    fake.inject("Users/{userId}/PlayedItems/{itemId}", MediaServerFake::Answer::text("Forbidden", 403));
    fake.inject("Users/{userId}/FavoriteItems/{itemId}", MediaServerFake::Answer::text("Server error", 500));
    const size_t loads = sent("Users/{userId}/Items/{itemId}");
    for (auto button : {page->addFlagBtn.lock(), page->addFavBtn.lock()}) {
        const size_t before = fake.requests().size();
        ASSERT_TRUE(host->tap(*button));
        // Both conditions are needed: the indicator is also gone before the change has started, so
        // its absence counts only once a new request has arrived.
        ASSERT_TRUE(waitFor([&] { return fake.requests().size() > before && hudGone(); }));
    }
    // Runs whatever is still queued, so that a late report or reload would be seen by the checks
    // that follow.
    host->drain();
    EXPECT_TRUE(told.empty());
    EXPECT_EQ(sent("Users/{userId}/Items/{itemId}"), loads) << "no reload";
    EXPECT_NE(page->mediaServerItemDetail->isPlayed, true);
}

// The page is opened with a working client, which is then exchanged for one whose configuration
// has no user id. The paths of these changes contain the user id, so there is nothing valid to
// send.
TEST_F(ItemDetailActions, AChangeWithoutAUserIdIsNeverSentAndTheIndicatorEnds) {
    openPage(item("m1", T::Movie));
    auto server = addFakeServer(MediaServerType::Emby, "No user");
    server.userId = std::nullopt;
    auto blind = std::dynamic_pointer_cast<MediaServerFileProvider>(server.makeFileProvider());
    ASSERT_TRUE(blind);
    page->mediaServerFileProvider = blind;
    const size_t before = fake.requests().size();
    ASSERT_TRUE(host->tap(*page->addFlagBtn.lock()));
    // No request will arrive to wait for, so the end of the indicator is the only sign that the
    // attempt is over.
    ASSERT_TRUE(waitFor([&] {
        host->drain();
        return hudGone();
    }));
    EXPECT_EQ(fake.requests().size(), before);
    EXPECT_TRUE(told.empty());
}

// ---- Menu and mark sheets ----

TEST_F(ItemDetailActions, TheMenuHasItsFourEntries) {
    openPage(item("m1", T::Movie));
    auto menu = page->menuBarItem()->menu;
    ASSERT_TRUE(menu);
    // The order counts as well: it is the order in which the entries appear, and the image check
    // below relies on Share being the last, at index 3.
    EXPECT_EQ(titles(*menu), (std::vector<std::string>{localized("Menu.Download"), localized("Menu.MarkAsWatched"),
                                                       localized("Menu.MarkAsUnwatched"), localized("Menu.Share")}));
    EXPECT_EQ(menu->children.at(3)->imageName, "square.and.arrow.up");
}

// The same entry is chosen twice. The first time it sends one request; the second time the
// reloaded item is already watched, so the count has to stay at 1.
TEST_F(ItemDetailActions, MarkingAMovieGoesAtOnceAndAnItemInTheWantedStateSendsNothing) {
    openPage(item("m1", T::Movie));
    chooseMenu("Menu.MarkAsWatched");
    EXPECT_FALSE(sheet()) << "no sheet for a movie";
    ASSERT_TRUE(waitFor([&] { return told.size() == 1; }));
    // The reload must be over before the second choice, because the page judges the wanted state
    // by the item it holds.
    ASSERT_TRUE(settled());
    EXPECT_EQ(sent("Users/{userId}/PlayedItems/{itemId}", "POST"), 1u);
    chooseMenu("Menu.MarkAsWatched");
    host->drain();
    EXPECT_TRUE(hudGone()) << "already watched: no indicator";
    EXPECT_EQ(sent("Users/{userId}/PlayedItems/{itemId}", "POST"), 1u);
}

TEST_F(ItemDetailActions, TheSeriesMarkSheetChoosesEpisodeOrSeasonAndFallsBackToTheSeries) {
    openPage(item("s1", T::Series));
    ASSERT_EQ(page->currentEpisodeId, "e3");
    chooseMenu("Menu.MarkAsWatched");
    // The sheet is up as soon as the menu entry has run, so no wait is needed here, unlike the
    // download sheet.
    ASSERT_TRUE(sheet());
    EXPECT_EQ(sheet()->alertTitle, localized("Menu.MarkAsWatched"));
    EXPECT_EQ(titles(*sheet()), (std::vector<std::string>{localized("MediaItemDetail.MarkAsWatched.SelectedEpisode"),
                                                          localized("MediaItemDetail.MarkAsWatched.CurrentSeason"),
                                                          localized("Menu.Cancel")}));
    press("MediaItemDetail.MarkAsWatched.SelectedEpisode");
    ASSERT_TRUE(waitFor([&] { return told.size() == 1; }));
    ASSERT_TRUE(settled());
    auto marked = fake.requests("Users/{userId}/PlayedItems/{itemId}");
    ASSERT_EQ(marked.size(), 1u);
    // Only the selected episode is marked: the path names e3 and not the series.
    EXPECT_NE(marked.back().rawPath.find("/PlayedItems/e3"), std::string::npos);

    // Season 2 has no child count: the series itself is marked instead, and without a selected
    // episode the sheet offers the season and cancel only.
    page->currentEpisodeId.reset();
    chooseMenu("Menu.MarkAsUnwatched");
    ASSERT_TRUE(sheet());
    EXPECT_EQ(titles(*sheet()), (std::vector<std::string>{localized("MediaItemDetail.MarkAsUnwatched.CurrentSeason"),
                                                          localized("Menu.Cancel")}));
    press("MediaItemDetail.MarkAsUnwatched.CurrentSeason");
    ASSERT_TRUE(waitFor([&] { return told.size() == 2; }));
    ASSERT_TRUE(settled());
    // The removal has its own route on Emby, so this list holds just the second mark and not the
    // earlier one for e3.
    marked = fake.requests("Users/{userId}/PlayedItems/{itemId}/Delete");
    ASSERT_EQ(marked.size(), 1u);
    EXPECT_EQ(marked.back().method, "POST");
    // The path names s1, so the fallback marks the whole series and not the season.
    EXPECT_NE(marked.back().rawPath.find("/PlayedItems/s1/Delete"), std::string::npos);
}

// ---- Downloads ----

TEST_F(ItemDetailActions, TheEpisodeSheetOffersItsEntriesByTheSelection) {
    openPage(item("s1", T::Series));
    chooseMenu("Menu.Download");
    // The download sheet does not appear at once after the entry is chosen, so the test keeps
    // draining the main queue until it is presented.
    ASSERT_TRUE(waitFor([&] {
        host->drain();
        return sheet() != nullptr;
    }));
    EXPECT_EQ(sheet()->alertTitle, localized("Menu.Download"));
    EXPECT_EQ(titles(*sheet()), (std::vector<std::string>{localized("MediaItemDetail.Download.SelectedEpisode"),
                                                          localized("MediaItemDetail.Download.UnwatchedEpisodes"),
                                                          localized("MediaItemDetail.Download.AllEpisodes"),
                                                          localized("MediaItemDetail.Download.Cancel")}));
    // The selected episode has two versions: the version choice, an alert.
    press("MediaItemDetail.Download.SelectedEpisode");
    // Pressing the entry replaces the first sheet by a second one. From here sheet() returns the
    // version choice, whose entries are the file names.
    ASSERT_TRUE(sheet());
    EXPECT_EQ(sheet()->alertTitle, localized("DownloadManager.UI.alert.VersionSelect"));
    EXPECT_EQ(sheet()->preferredStyle, UIAlertController::Style::alert);
    EXPECT_EQ(titles(*sheet()), (std::vector<std::string>{"e3.1080p.mkv", "e3.4K.mkv",
                                                          localized("MediaItemDetail.Download.Cancel")}));
    press("e3.4K.mkv");
    // The hand-over and the message are awaited together, so that neither is still under way when
    // the next part begins.
    ASSERT_TRUE(waitFor([&] { return handedOver().size() == 1 && !hudGone(); }));
    EXPECT_EQ(handedOver(), std::vector<std::string>{sourcePath("e3.4K.mkv")});

    // Whatever is still presented is removed first, since sheet() could otherwise return the old
    // one and the new one could not be presented over it.
    if (auto shown = nav->presentedViewController()) shown->dismiss(false);
    host->drain();
    page->currentEpisodeId.reset();
    page->showEpisodeDownloadMenu();
    ASSERT_TRUE(sheet());
    EXPECT_EQ(titles(*sheet()), (std::vector<std::string>{localized("MediaItemDetail.Download.UnwatchedEpisodes"),
                                                          localized("MediaItemDetail.Download.AllEpisodes"),
                                                          localized("MediaItemDetail.Download.Cancel")}));
}

TEST_F(ItemDetailActions, ASingleVersionIsQueuedAtOnceAndOneWithoutADownloadLinkFails) {
    // A video the user may download gets its download link; one without the right has none, so
    // the manager cannot take it and the failure message shows.
    fake.addItem({{"Id", "d1"}, {"Name", "Trip"}, {"Type", "Video"}, {"MediaType", "Video"}, {"CanDownload", true},
                  {"MediaSources", json::array({source("d1-a", "Trip.mkv", {})})}});
    // form and message say what the user sees at the end, and taken lists the paths the manager
    // should have accepted.
    struct Case {
        const char* id;
        ProgressHUD::Form form;
        const char* message;
        std::vector<std::string> taken;
    };
    for (const auto& c : {Case{"d1", ProgressHUD::Form::success, "DownloadCenter.Added.Title", {sourcePath("Trip.mkv")}},
                          Case{"v1", ProgressHUD::Form::failed, "DownloadCenter.Add.Failed", {}}}) {
        SCOPED_TRACE(c.id);
        // The accepted downloads are kept outside the page, so the previous case's entry would
        // otherwise be counted again.
        ScreenDownloads::clear();
        openPage(item(c.id, T::Video));
        // The case rests on there being exactly one version; with two the page would ask which to
        // take.
        ASSERT_EQ(page->mediaServerMediaSourceList.size(), 1u);
        chooseMenu("Menu.Download");
        ASSERT_TRUE(waitFor([&] {
            host->drain();
            return ProgressHUD::currentForm() == c.form;
        }));
        EXPECT_FALSE(sheet()) << "no version choice";
        EXPECT_EQ(handedOver(), c.taken);
        EXPECT_EQ(ProgressHUD::currentText(), localized(c.message));
        ProgressHUD::dismiss();
    }
}

TEST_F(ItemDetailActions, CollectingEpisodesSkipsMissingRecordsAndReportsWhatWasNotQueued) {
    openPage(item("s1", T::Series));
    // Season 1: e1 without versions, e2 with one. A third, vanished episode is skipped quietly.
    page->selectSeason(0);
    ASSERT_TRUE(waitIdle());
    ASSERT_EQ(episodeIds(), (std::vector<std::string>{"e1", "e2"}));
    // The fake has no item with this id, so fetching its record fails while the other two succeed.
    MediaServerItem gone("gone", "Gone");
    page->episodesList.push_back(gone);
    page->downloadAllEpisodes();
    ASSERT_TRUE(waitFor([&] {
        host->drain();
        return ProgressHUD::currentForm() == ProgressHUD::Form::success;
    }));
    // Three episodes were listed and one was handed over, yet the message is plain success:
    // neither the episode without versions nor the vanished one counts as a shortfall.
    EXPECT_EQ(handedOver(), std::vector<std::string>{sourcePath("e2.mkv")});
    EXPECT_EQ(ProgressHUD::currentText(), localized("DownloadCenter.Added.Title"));

    // Season 2's first episode has two versions: the notice first; confirmed, the first version of
    // each episode is handed over, and the one the manager refuses (no download link, since the
    // user may not download that episode) is reported as the shortfall.
    ScreenDownloads::clear();
    // Added while the page is open; selecting season 2 next loads its episodes anew, so the list
    // then holds e3 and e5.
    fake.addItem({{"Id", "e5"}, {"Name", "Echoes"}, {"Type", "Episode"}, {"SeriesId", "s1"}, {"SeriesName", "Dark"},
                  {"SeasonId", "se2"}, {"SeasonName", "Season 2"}, {"IndexNumber", 2},
                  {"MediaSources", json::array({source("e5-a", "e5.mkv", {})})}});
    page->selectSeason(1);
    ASSERT_TRUE(waitIdle());
    page->downloadAllEpisodes();
    // Waiting for full opacity makes sure the notice has finished fading in before its button is
    // tapped.
    ASSERT_TRUE(waitFor([&] {
        host->drain();
        return alertShows("MediaItemDetail.DownloadVersionsAlert.Title") && CXAlert::shared()->alpha() == 1;
    }));
    ASSERT_TRUE(host->tap(*CXAlert::shared()->confirmBtn));
    ASSERT_TRUE(waitFor([&] {
        host->drain();
        return ProgressHUD::currentForm() == ProgressHUD::Form::error;
    }));
    // One version per episode: the first of e3 is taken, its 4K version is left out, and e5 is
    // refused.
    EXPECT_EQ(handedOver(), std::vector<std::string>{sourcePath("e3.1080p.mkv")});
    // Two versions were handed over and one was accepted, so the number in the message is 1.
    EXPECT_EQ(ProgressHUD::currentText(), ModelSupport::formatted(localized("DownloadCenter.Added.Error"), {1}));
}

// The series opens on season 2, whose episode e3 has two versions, so the notice comes up without
// selecting a season first.
TEST_F(ItemDetailActions, CancellingTheNoticeQueuesNothingAndEndsTheIndicator) {
    openPage(item("s1", T::Series));
    page->downloadAllEpisodes();
    ASSERT_TRUE(waitFor([&] {
        host->drain();
        return alertShows("MediaItemDetail.DownloadVersionsAlert.Title") && CXAlert::shared()->alpha() == 1;
    }));
    ASSERT_TRUE(host->tap(*CXAlert::shared()->cancelBtn));
    // Cancelling has no result of its own to wait for. The indicator started for the collecting
    // has to end, and only then does an empty list mean that nothing was queued.
    ASSERT_TRUE(waitFor([&] {
        host->drain();
        return hudGone();
    }));
    EXPECT_TRUE(handedOver().empty());
}

TEST_F(ItemDetailActions, AUserWhosePolicyForbidsDownloadsGetsTheNoPermissionAlertOnly) {
    // The policy belongs to this second user alone; the user of the other tests keeps the download
    // right.
    fake.addUser({"bo", "pw", "u2", "tok-2",
                  {{"Policy", {{"IsAdministrator", false}, {"EnableContentDownloading", false}}}}});
    auto server = addServer(MediaServerType::Emby, "Bo", "127.0.0.1", fake.port(), "bo", "pw", "tok-2", "u2");
    // Set before the page is opened, so that the page works with this user's client and meets the
    // policy.
    emby = std::dynamic_pointer_cast<MediaServerFileProvider>(server.makeFileProvider());
    openPage(item("v1", T::Video));
    chooseMenu("Menu.Download");
    ASSERT_TRUE(waitFor([&] {
        host->drain();
        return alertShows("DownloadManager.UI.alert.NoPermission");
    }));
    // The refusal comes before any version is chosen or handed over, so there is neither a queued
    // download nor a sheet.
    EXPECT_TRUE(handedOver().empty());
    EXPECT_FALSE(sheet());
}

// ---- Share and overview ----

TEST_F(ItemDetailActions, TheShareSheetGetsTheTextAnImageAndTheLink) {
    openPage(item("m1", T::Movie));
    chooseMenu("Menu.Share");
    // Declared outside the wait so that the screen found by the condition can be examined
    // afterwards.
    std::shared_ptr<UIActivityViewController> share;
    ASSERT_TRUE(waitFor([&] {
        host->drain();
        share = std::dynamic_pointer_cast<UIActivityViewController>(nav->presentedViewController());
        return share != nullptr;
    }));
    std::string expected = localized("ShareApp.Title");
    // The localized title must contain "%@"; if it did not, find would give npos and replace would
    // throw. The film's name takes the place of those two characters.
    expected.replace(expected.find("%@"), 2, "Arrival");
    EXPECT_EQ(share->sharedText(), expected);
    EXPECT_TRUE(share->sharedImage()) << "the app icon without a poster";
    ASSERT_TRUE(share->sharedLink());
    EXPECT_EQ(share->sharedLink()->absoluteString(), MediaDetailVC::shareLink());
    EXPECT_TRUE(hudGone());
}

TEST_F(ItemDetailActions, TheOverviewButtonTogglesBetweenThreeLinesAndTheFullText) {
    openPage(item("s1", T::Series));
    auto label = page->overviewLabel.lock();
    auto button = page->expandAllBtn.lock();
    ASSERT_TRUE(label && button);
    // Five lines separated by line breaks need at least five lines at any label width, so the text
    // surely exceeds the three shown when collapsed.
    label->setText("line one\nline two\nline three\nline four\nline five");
    page->overviewExpandBtnAction(button.get());
    EXPECT_TRUE(button->isSelected());
    // Checked as a lower bound, because a narrow label may wrap the text into more than five
    // lines.
    EXPECT_GE(label->numberOfLines(), 5);
    page->overviewExpandBtnAction(button.get());
    EXPECT_FALSE(button->isSelected());
    // The second press goes back to exactly three lines, so the collapsed limit is restored and
    // not taken from the text.
    EXPECT_EQ(label->numberOfLines(), 3);
}

} // namespace
