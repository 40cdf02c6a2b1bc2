// The item menu on the home and in the browser over the loopback Emby/Jellyfin fake: what each
// entry sends, that a screen changes only after the server accepted, on the item with the
// menu's id even after the list changed, and that a deletion needs its own button.
#include "Corvane_iOS/MediaServer/tests/MediaServerHomeTestSupport.h"

#include "Corvane_iOS/App/Launch/LaunchStandIns.h"
#include "Corvane_iOS/Downloads/DownloadDisclaimerAlert.h"
#include "Platform/UIKit/ProgressHUD.h"
#include "Platform/UIKit/UIAlertController.h"
#include "tests/support/ScreenDownloads.h"

namespace {

using K = MediaServerDisplayType;

// Every test drives a menu the same way: it opens a screen on the fake server, takes the menu from
// the tile's long-press interaction, runs an entry by its localization key, and then waits for
// what the entry causes. The results arrive asynchronously over loopback, so checks for a change
// poll with waitFor on a request count, a list or the HUD. Checks that nothing changed come only
// after the request was counted. The base fixture supplies the fake server, the host window and
// the home screen, and this class adds the browser.
class ItemMenu : public MediaServerHomeTest {
protected:
    std::shared_ptr<MediaServerBrowserVC> browser;

    // The base goes first because the rest builds on it. The interface files are registered here
    // so that openFilms can later instantiate the browser from its storyboard.
    void SetUp() override {
        MediaServerHomeTest::SetUp();
        registerMediaServerInterfaceFiles();
        startMenuDownloads();
    }
    void TearDown() override {
        // The version sheet can still be up when a test ends, so it is dismissed without
        // animation. nav is null when a test stopped before opening any screen.
        if (nav && nav->presentedViewController()) nav->presentedViewController()->dismiss(false);
        browser.reset();
        ProgressHUD::dismiss();
        // The downloads end before the base tears down, the reverse of the order in SetUp.
        endMenuDownloads();
        MediaServerHomeTest::TearDown();
    }

    // A films library of Emby-kind items; `extra` keys go on every film.
    void addFilms(const std::vector<std::string>& names, json extra = json::object()) {
        // The films below name this id as their ParentId and openFilms browses the same id. Change
        // all three together, or the browser opens on an empty list.
        fake.addItem({{"Id", "lib-films"}, {"Name", "Films"}, {"Type", "CollectionFolder"}, {"CollectionType", "movies"}});
        for (size_t i = 0; i < names.size(); ++i) {
            // Ids follow the position in `names`: {"Arrival", "Brazil"} become f0 and f1, and the
            // tests refer to the films by these ids.
            json film = {{"Id", "f" + std::to_string(i)}, {"Name", names[i]}, {"Type", "Movie"}, {"ParentId", "lib-films"}};
            // The merge works on top-level keys, so an extra key with the name of a default
            // replaces it.
            film.update(extra);
            fake.addItem(film);
        }
    }
    // Puts the browser on screen for the films library and returns once the list is there, so
    // tests can build a menu straight away. It returns void because the ASSERT macros leave by a
    // plain return.
    void openFilms(MediaServerType kind) {
        auto server = addFakeServer(kind);
        auto client = std::dynamic_pointer_cast<MediaServerFileProvider>(server.makeFileProvider());
        ASSERT_TRUE(client);
        browser = std::dynamic_pointer_cast<MediaServerBrowserVC>(
            UIStoryboard::named("MediaServer")->instantiateViewController("MediaServerBrowserVC"));
        ASSERT_TRUE(browser);
        // The client, kind and parent are set before the navigation controller takes the browser,
        // so the first load already knows what to ask for.
        browser->mediaServerFileProvider = client;
        browser->mediaServerType = kind;
        MediaServerItem films("lib-films", "Films");
        films.type = MediaServerItemType::CollectionFolder;
        films.collectionType = MediaServerItemCollectionType::Movies;
        browser->parentMediaServerItem = films;
        nav = std::make_shared<UINavigationController>(browser);
        hostOrPhone().setRoot(nav);
        // Being idle is not enough, since the browser may also be idle before its load begins. The
        // second condition means that this helper needs a library with at least one film.
        ASSERT_TRUE(waitFor([&] { return !browser->isLoading() && !browser->subMediaServerItems.empty(); }));
    }
    // The menu a long press on the tile opens, as its interaction builds it.
    static std::shared_ptr<UIMenu> menuOf(UICollectionView& grid, const IndexPath& at) {
        // The collection view makes its cells during layout, so without this a list that has just
        // changed could give no cell or an old one.
        grid.layoutIfNeeded();
        auto cell = grid.cellForItem(at);
        if (!cell) return nullptr;
        std::shared_ptr<UIImageView> background;
        // The interaction sits on the background image, which the two poster layouts each hold in
        // a member of their own. The cell is one or the other, so only one of these casts
        // succeeds.
        if (auto poster = std::dynamic_pointer_cast<MediaServerItemVerticalCell>(cell)) background = poster->backgroundImgView.lock();
        if (auto wide = std::dynamic_pointer_cast<MediaServerItemHorizontalCell>(cell)) background = wide->backgroundImgView.lock();
        return longPressMenu(background);
    }
    std::shared_ptr<UIMenu> browserMenu(int item) { return menuOf(*browser->browserCollectionView, IndexPath(item, 0)); }
    // Counts by route pattern, not by concrete path, so requests for different items add up. An
    // empty method counts them all; naming one separates forms that share a route, such as POST
    // and DELETE on FavoriteItems.
    size_t sent(const std::string& route, const std::string& method = "") {
        size_t n = 0;
        for (const auto& r : fake.requests(route))
            if (method.empty() || r.method == method) ++n;
        return n;
    }
    int indexOf(const std::string& id) const {
        const auto& items = browser->subMediaServerItems;
        for (size_t i = 0; i < items.size(); ++i)
            if (items[i].id == id) return int(i);
        return -1;
    }
    // Keeps the list's order, so one comparison checks both which films are left and where they
    // stand.
    std::vector<std::string> ids() const {
        std::vector<std::string> out;
        for (const auto& i : browser->subMediaServerItems) out.push_back(i.id);
        return out;
    }
};

TEST_F(ItemMenu, TheHomesMarksLandInPlaceOnlyOnceTheServerTookThem) {
    addLibrary();
    showHome(addFakeServer(MediaServerType::Jellyfin));
    // Jellyfin's home settles on six sections here, while the Emby tests below expect five. The
    // latest row is therefore looked up at index 3 here, and the films row at index 2 on Emby.
    ASSERT_TRUE(settledWith(6));
    auto films = (*home->mediaServerItemSectionList)[3];
    ASSERT_EQ(films->type, K::LatestMedia);
    int arrival = -1;
    // The tile is found by id, so the test does not depend on how the row is sorted. -1 stays when
    // m1 is not in the row.
    for (size_t i = 0; i < films->items.size(); ++i)
        if (films->items[i].id == "m1") arrival = int(i);
    ASSERT_GE(arrival, 0);
    tile(arrival, 3);
    auto menu = menuOf(*home->homeCollectionView, IndexPath(arrival, 3));
    ASSERT_TRUE(menu);
    // The entries mirror the state of m1, not yet watched and already a favourite: one offers to
    // set the mark, the other to take it away.
    EXPECT_EQ(titles(*menu), (std::vector<std::string>{localized("Menu.Play"), localized("Menu.Download"),
                                                       localized("Menu.MarkAsWatched"), localized("Menu.RemoveFromFav")}));

    // The server refuses the mark: nothing changes, the HUD goes.
    fake.injectNext("Users/{userId}/PlayedItems/{itemId}", MediaServerFake::Answer::text("no", 500));
    choose(menu, "Menu.MarkAsWatched");
    ASSERT_TRUE(waitFor([&] { return sent("Users/{userId}/PlayedItems/{itemId}") == 1 && hudGone(); }));
    // Work still queued runs before the negative check, otherwise a wrong change could land just
    // after it.
    host->drain();
    // The flag is optional, so comparing against true accepts both false and unset.
    EXPECT_NE((*home->mediaServerItemSectionList)[3]->items[size_t(arrival)].isPlayed, true);

    // The menu from before the refusal is used again, which also shows that a failed attempt does
    // not use it up.
    choose(menu, "Menu.MarkAsWatched");
    // The row is read through the home on each poll, not through `films`, so the check sees the
    // row that the home holds at that moment.
    ASSERT_TRUE(waitFor([&] { return (*home->mediaServerItemSectionList)[3]->items[size_t(arrival)].isPlayed == true; }));
    EXPECT_TRUE(hudGone());
    // Jellyfin's favourite removal is the DELETE form.
    choose(menu, "Menu.RemoveFromFav");
    ASSERT_TRUE(waitFor([&] { return (*home->mediaServerItemSectionList)[3]->items[size_t(arrival)].isFavorite == false; }));
    EXPECT_EQ(sent("Users/{userId}/FavoriteItems/{itemId}", "DELETE"), 1u);
    // The fake keys its marks by user and item. This confirms the end state on the server, apart
    // from what the screen shows.
    EXPECT_TRUE(fake.read<bool>([](const auto& s) { return s.played.count("u1/m1") == 1 && s.favorites.count("u1/m1") == 0; }));
}

TEST_F(ItemMenu, MarkingInTheResumeRowReadsTheResumeRowsAgain) {
    addLibrary();
    showHome(addFakeServer(MediaServerType::Emby));
    ASSERT_TRUE(settledWith(5));
    ASSERT_EQ((*home->mediaServerItemSectionList)[1]->type, K::ResumePlayback);
    tile(0, 1);
    auto menu = menuOf(*home->homeCollectionView, IndexPath(0, 1));
    ASSERT_TRUE(menu);
    EXPECT_TRUE(action(*menu, localized("Menu.RemoveFromRecentlyPlayed"))) << "Emby's resume row";
    // Loading the home may already have asked for this route, so the count is taken just before
    // the choice and the checks below are relative to it.
    const auto resumes = sent("Users/{userId}/Items/Resume");
    choose(menu, "Menu.MarkAsWatched");
    // The count has to be exactly one higher: the mark leads to one new reading of the resume
    // rows.
    ASSERT_TRUE(waitFor([&] { return sent("Users/{userId}/Items/Resume") == resumes + 1 && hudGone(); }));
    // Emby's form of the mark; the row's item itself is left to the fresh answer.
    EXPECT_EQ(sent("Users/{userId}/PlayedItems/{itemId}", "POST"), 1u);

    // The menu was built before the rows were read again, yet it still acts on m1, as the server's
    // state below shows.
    choose(menu, "Menu.RemoveFromRecentlyPlayed");
    ASSERT_TRUE(waitFor([&] { return sent("Users/{userId}/Items/Resume") == resumes + 2 && hudGone(); }));
    EXPECT_TRUE(fake.read<bool>([](const auto& s) { return s.hiddenFromResume.count("u1/m1") == 1; }));
}

TEST_F(ItemMenu, TheBrowserChangesTheItemWithTheMenusIdEvenAfterTheListChanged) {
    addFilms({"Arrival", "Brazil", "Casablanca"});
    openFilms(MediaServerType::Emby);
    ASSERT_EQ(ids(), (std::vector<std::string>{"f0", "f1", "f2"}));
    auto menu = browserMenu(0);
    // A reload in between puts another film at that place.
    auto first = browser->subMediaServerItems[0];
    // `first` is a copy, so erasing the original does not touch it. The order goes from f0, f1, f2
    // to f1, f2, f0.
    browser->subMediaServerItems.erase(browser->subMediaServerItems.begin());
    browser->subMediaServerItems.push_back(first);
    // The list was changed behind the grid's back, so the grid must read it again before the next
    // cell is asked for.
    browser->browserCollectionView->reloadData();
    choose(menu, "Menu.MarkAsWatched");
    // f0 now stands at index 2. Going by the menu's old index path would have marked f1 at index
    // 0.
    ASSERT_TRUE(waitFor([&] { return browser->subMediaServerItems[2].isPlayed == true; }));
    EXPECT_EQ(browser->subMediaServerItems[2].id, "f0");
    EXPECT_NE(browser->subMediaServerItems[0].isPlayed, true) << "the film now at the menu's place keeps its mark";

    // Gone from the list: the server takes the mark, the list stays as it is.
    auto again = browserMenu(0); // f1
    // Erasing f1, the film that `again` was built for, leaves f2 and f0.
    browser->subMediaServerItems.erase(browser->subMediaServerItems.begin());
    browser->browserCollectionView->reloadData();
    choose(again, "Menu.AddToFav");
    // No change in the list is expected, so the request itself and the vanished HUD are what the
    // wait can go by.
    ASSERT_TRUE(waitFor([&] { return sent("Users/{userId}/FavoriteItems/{itemId}", "POST") == 1 && hudGone(); }));
    host->drain();
    EXPECT_EQ(ids(), (std::vector<std::string>{"f2", "f0"}));
    for (const auto& film : browser->subMediaServerItems) EXPECT_NE(film.isFavorite, true) << film.id;
}

TEST_F(ItemMenu, AFavouriteRemovedFromAListOfFavouritesLeavesIt) {
    addFilms({"Arrival", "Brazil"}, {{"UserData", {{"IsFavorite", true}}}});
    openFilms(MediaServerType::Jellyfin);
    ASSERT_EQ(ids(), (std::vector<std::string>{"f0", "f1"}));
    // Anywhere else the film stays with its mark changed; in a list of favourites it leaves.
    choose(browserMenu(1), "Menu.RemoveFromFav");
    // f1 is still found at index 1 with its flag cleared, which shows that it was changed in
    // place.
    ASSERT_TRUE(waitFor([&] { return browser->subMediaServerItems[1].isFavorite == false && hudGone(); }));
    EXPECT_EQ(ids(), (std::vector<std::string>{"f0", "f1"}));
    // Setting this on the open browser turns the same screen into a list of favourites, so the
    // next removal takes f0 out and leaves f1.
    browser->favItemType = MediaServerItemType::Movie;
    choose(browserMenu(0), "Menu.RemoveFromFav");
    ASSERT_TRUE(waitFor([&] { return browser->subMediaServerItems.size() == 1 && hudGone(); }));
    EXPECT_EQ(ids(), (std::vector<std::string>{"f1"}));
    // The grid's own count is checked as well, because a list and a grid that disagree would break
    // the next update.
    EXPECT_EQ(browser->browserCollectionView->numberOfItemsInSection(0), 1);
}

TEST_F(ItemMenu, DeletingAsksWithTheServersPathsAndOnlyItsButtonDeletes) {
    addFilms({"Arrival", "Brazil"}, {{"CanDelete", true}});
    // Only f0 gets paths, two of them, so the message has to show more than one line.
    fake.edit([](MediaServerFake::State& s) { (*s.item("f0"))["Paths"] = {"/media/Arrival.mkv", "/media/Arrival.srt"}; });
    openFilms(MediaServerType::Emby);
    choose(browserMenu(0), "Menu.Delete");
    // The alert is a single shared object, so whether it has a superview tells if it is on screen.
    // It appears only after the server's answer with the paths, hence the wait.
    ASSERT_TRUE(waitFor([&] { return CXAlert::shared()->superview() != nullptr; }));
    auto alert = CXAlert::shared();
    EXPECT_EQ(alert->messageLabel->text(),
              [] {
                  auto text = localized("MediaServer.DeleteFileAlert.Message");
                  return text.replace(text.find("%@"), 2, "/media/Arrival.mkv\n/media/Arrival.srt");
              }());
    // The alert's roles are turned round for a deletion: cancelBtn is the one that deletes and
    // confirmBtn the one that keeps. The taps below follow this, not the member names.
    EXPECT_EQ(alert->cancelBtn->title(UIControlState::normal), localized("MediaServer.DeleteFileAlert.DeleteBtn"));
    // Escape ends the alert on the delete button's side: it deletes nothing.
    host->press(UIKey{UIKey::Code::escape});
    ASSERT_TRUE(waitFor([&] { return !CXAlert::shared()->superview(); }));
    // Gives a request sent late a second to turn up before zero is counted.
    host->advance(1);
    EXPECT_EQ(sent("Items/{itemId}/Delete"), 0u);
    // The keep button only closes.
    choose(browserMenu(0), "Menu.Delete");
    // The alert fades in, so the tap waits until it is fully opaque.
    ASSERT_TRUE(waitFor([&] { return CXAlert::shared()->superview() && CXAlert::shared()->alpha() == 1; }));
    ASSERT_TRUE(host->tap(*CXAlert::shared()->confirmBtn));
    ASSERT_TRUE(waitFor([&] { return !CXAlert::shared()->superview(); }));
    EXPECT_EQ(sent("Items/{itemId}/Delete"), 0u);

    // The server refuses: the failure shows and the film stays.
    fake.injectNext("Items/{itemId}/Delete", MediaServerFake::Answer::text("no", 500));
    choose(browserMenu(0), "Menu.Delete");
    // The injected refusal applies to the next deletion only, so the same steps succeed when they
    // are repeated at the end.
    ASSERT_TRUE(waitFor([&] { return CXAlert::shared()->superview() && CXAlert::shared()->alpha() == 1; }));
    ASSERT_TRUE(host->tap(*CXAlert::shared()->cancelBtn));
    ASSERT_TRUE(waitFor([&] { return alertShows("MediaServer.DeleteFileFailed") && hudGone(); }));
    // The failure reuses the shared alert with a single button, so the delete button of the
    // question must be hidden. The next line closes it through the confirm side.
    EXPECT_TRUE(CXAlert::shared()->cancelBtn->isHidden());
    CXAlert::shared()->confirmAction();
    EXPECT_EQ(ids(), (std::vector<std::string>{"f0", "f1"}));

    // The failure alert must be gone first. Otherwise the next wait could take it for the new
    // question.
    ASSERT_TRUE(waitFor([&] { return !CXAlert::shared()->superview(); }));
    choose(browserMenu(0), "Menu.Delete");
    ASSERT_TRUE(waitFor([&] { return CXAlert::shared()->superview() && CXAlert::shared()->alpha() == 1; }));
    ASSERT_TRUE(host->tap(*CXAlert::shared()->cancelBtn));
    ASSERT_TRUE(waitFor([&] { return browser->subMediaServerItems.size() == 1 && hudGone(); }));
    EXPECT_EQ(ids(), (std::vector<std::string>{"f1"}));
    // Two of the four rounds reached the deletion, the refused one and the accepted one.
    EXPECT_EQ(sent("Items/{itemId}/Delete", "POST"), 2u);
    // The paths are asked for again each time the question opens: once each for escape, keep,
    // refused and accepted.
    EXPECT_EQ(sent("Items/{itemId}/DeleteInfo"), 4u);
}

TEST_F(ItemMenu, TheHomeRemovesADeletedTileAndLoadsAgain) {
    addLibrary();
    // The menu offers Delete only for an item that the server says can be deleted.
    fake.edit([](MediaServerFake::State& s) { (*s.item("m2"))["CanDelete"] = true; });
    showHome(addFakeServer(MediaServerType::Emby));
    ASSERT_TRUE(settledWith(5));
    auto films = (*home->mediaServerItemSectionList)[2];
    ASSERT_EQ(films->title, "Films");
    int brazil = -1;
    for (size_t i = 0; i < films->items.size(); ++i)
        if (films->items[i].id == "m2") brazil = int(i);
    ASSERT_GE(brazil, 0);
    tile(brazil, 2);
    auto menu = menuOf(*home->homeCollectionView, IndexPath(brazil, 2));
    ASSERT_TRUE(menu);
    host->saveSnapshot(screenshotPath("mediaserver-item-menu-home"));
    // Taken before the deletion, so that one more request for the views proves that the home
    // loaded again.
    const auto views = sent("Users/{userId}/Views");
    choose(menu, "Menu.Delete");
    ASSERT_TRUE(waitFor([&] { return CXAlert::shared()->superview() && CXAlert::shared()->alpha() == 1; }));
    host->saveSnapshot(screenshotPath("mediaserver-delete-question"));
    ASSERT_TRUE(host->tap(*CXAlert::shared()->cancelBtn));
    ASSERT_TRUE(waitFor([&] { return sent("Users/{userId}/Views") == views + 1 && loadsIdle(); }));
    ASSERT_TRUE(waitFor([&] {
        // The reload may replace the row, so it is fetched anew on every poll and checked for null
        // before its items are read.
        auto row = (*home->mediaServerItemSectionList)[2];
        return row && std::none_of(row->items.begin(), row->items.end(), [](const auto& i) { return i.id == "m2"; });
    }));
    EXPECT_EQ(sent("Items/{itemId}/Delete", "POST"), 1u);
}

TEST_F(ItemMenu, JellyfinDeletesInTheDeleteFormAfterTheFixedQuestion) {
    addFilms({"Arrival"}, {{"CanDelete", true}});
    openFilms(MediaServerType::Jellyfin);
    choose(browserMenu(0), "Menu.Delete");
    ASSERT_TRUE(waitFor([&] { return alertShows("MediaServer.JellyfinDeleteFileAlert.Message") && CXAlert::shared()->alpha() == 1; }));
    // Jellyfin's question has a fixed text without paths, so nothing is asked of the server before
    // it shows.
    EXPECT_EQ(sent("Items/{itemId}/DeleteInfo"), 0u);
    ASSERT_TRUE(host->tap(*CXAlert::shared()->cancelBtn));
    ASSERT_TRUE(waitFor([&] { return browser->subMediaServerItems.empty() && hudGone(); }));
    // Jellyfin deletes on the item's own route, so the method is what identifies the request as a
    // deletion.
    EXPECT_EQ(sent("Items/{itemId}", "DELETE"), 1u);
}

TEST_F(ItemMenu, PlayHandsTheFullItemToTheLauncherWithoutTheButtonsGuard) {
    addFilms({"Arrival"});
    openFilms(MediaServerType::Emby);
    isPlayerPresented = true; // the menu does not use the play button's guard
    choose(browserMenu(0), "Menu.Play");
    ASSERT_TRUE(waitFor([&] { return startCount() == 1; }));
    std::lock_guard guard(startsLock);
    EXPECT_EQ(starts.front().item.id, "f0");
    EXPECT_EQ(starts.front().itemList.size(), 1u);
    // The launcher's record refers to the screen weakly, so it is locked to compare it with the
    // browser.
    EXPECT_EQ(starts.front().from.lock(), browser);
}

// ---- Downloads ----

class ItemDownload : public ItemMenu {
protected:
    // Films with versions as the server lists them.
    void addFilmWith(json sources) {
        // Each film carries the download right and its versions itself, so tests vary only
        // `sources`, which may also be an empty array.
        addFilms({"Arrival"}, {{"MediaType", "Video"}, {"CanDownload", true}, {"MediaSources", std::move(sources)}});
    }
    // A null name leaves the Name key out altogether, which stands for a version that the server
    // lists without a name.
    static json version(const char* id, const char* name, const char* path) {
        json v = {{"Id", id}, {"Path", path}, {"Protocol", "File"}};
        if (name) v["Name"] = name;
        return v;
    }
    // The decoded paths of the versions the manager took.
    std::vector<std::string> handedOver() { return ScreenDownloads::sourcePaths(); }
    // Null when nothing is presented, and also when the presented controller is not an alert
    // controller.
    std::shared_ptr<UIAlertController> sheet() {
        return std::dynamic_pointer_cast<UIAlertController>(nav->presentedViewController());
    }
};

TEST_F(ItemDownload, TheDisclaimerShowsUntilAgreedOnceThenTheVersionIsHandedOver) {
    // The agreement is kept in the user defaults and could remain from an earlier test, which
    // would skip the disclaimer.
    UserDefaults::standard()->removeObject("hasShowMediaServerDownloadDisclaimer");
    addFilmWith(json::array({version("ms1", "1080p", "/media/Arrival%201080p.mkv")}));
    openFilms(MediaServerType::Emby);
    auto disclaimer = [&]() -> std::shared_ptr<DownloadDisclaimerAlert> {
        // The disclaimer is added directly to the window, so it is looked for among the window's
        // subviews and not as a presented controller.
        for (const auto& v : host->window()->subviews())
            if (auto d = std::dynamic_pointer_cast<DownloadDisclaimerAlert>(v)) return d;
        return nullptr;
    };
    choose(browserMenu(0), "Menu.Download");
    // No wait is needed: the disclaimer appears within the choice itself, before any request.
    ASSERT_TRUE(disclaimer());
    host->advance(0.3);
    host->saveSnapshot(screenshotPath("mediaserver-download-disclaimer"));
    ASSERT_TRUE(host->tap(*disclaimer()->cancelBtn));
    ASSERT_TRUE(waitFor([&] { return !disclaimer(); }));
    // Declining stores nothing at all, not even false, so the next choice asks again.
    EXPECT_FALSE(UserDefaults::standard()->object("hasShowMediaServerDownloadDisclaimer"));
    EXPECT_EQ(sent("Users/{userId}"), 0u) << "nothing asked of the server";

    choose(browserMenu(0), "Menu.Download");
    ASSERT_TRUE(disclaimer());
    host->advance(0.3);
    ASSERT_TRUE(host->tap(*disclaimer()->confirmBtn));
    ASSERT_TRUE(waitFor([&] { return handedOver().size() == 1 && ProgressHUD::currentForm() == ProgressHUD::Form::success; }));
    EXPECT_EQ(ProgressHUD::currentText(), localized("DownloadCenter.Added.Title"));
    EXPECT_TRUE(CXDefaults::boolForKey("hasShowMediaServerDownloadDisclaimer", false));
    const auto added = CXDataTaskManager::shared()->taskInfos().front();
    // The path is percent-decoded, so %20 becomes a space, and the file name is the last part of
    // the decoded path.
    EXPECT_EQ(added.sourcePath, "/media/Arrival 1080p.mkv");
    EXPECT_EQ(added.fileName, "Arrival 1080p.mkv");
    EXPECT_NE(added.downloadUrl.find("/Items/f0/Download"), std::string::npos);
    EXPECT_EQ(sent("Users/{userId}"), 1u) << "the right is checked";
    ASSERT_TRUE(waitFor([&] { return !disclaimer(); }));

    // Agreed once: no disclaimer any more.
    choose(browserMenu(0), "Menu.Download");
    // An immediate check is enough, because the disclaimer would already be up when the choice
    // returns, as it was above.
    EXPECT_FALSE(disclaimer());
    ASSERT_TRUE(waitFor([&] { return handedOver().size() == 2; }));
}

TEST_F(ItemDownload, SeveralVersionsGoThroughTheSheetInServerOrder) {
    // The middle version has no name, which shows that it keeps its place in the sheet.
    addFilmWith(json::array({version("ms1", "1080p", "/m/a.mkv"), version("ms2", nullptr, "/m/b.mkv"),
                             version("ms3", "4K", "/m/c.mkv")}));
    openFilms(MediaServerType::Jellyfin);
    choose(browserMenu(0), "Menu.Download");
    ASSERT_TRUE(waitFor([&] { return sheet() && hudGone(); }));
    auto versions = sheet();
    EXPECT_EQ(versions->alertTitle, localized("DownloadManager.UI.alert.VersionSelect"));
    std::vector<std::string> names;
    for (const auto& a : versions->actions()) names.push_back(a->title);
    // The nameless version is listed with an empty title, and the cancel action follows the
    // versions.
    EXPECT_EQ(names, (std::vector<std::string>{"1080p", "", "4K", localized("MediaItemDetail.Download.Cancel")}));
    EXPECT_EQ(versions->actions().back()->style, UIAlertAction::Style::cancel);
    host->saveSnapshot(screenshotPath("mediaserver-version-sheet"));
    // Index 2 is "4K", the third version, so exactly /m/c.mkv must reach the manager.
    ASSERT_TRUE(host->tap(*versions->buttonForAction(*versions->actions()[2])));
    ASSERT_TRUE(waitFor([&] { return handedOver() == std::vector<std::string>{"/m/c.mkv"}; }));
}

TEST_F(ItemDownload, AUserWithoutTheRightIsToldAndNothingIsFetched) {
    addFilmWith(json::array({version("ms1", "1080p", "/m/a.mkv")}));
    fake.edit([](MediaServerFake::State& s) {
        // The user is an administrator on purpose: the download policy alone decides, and being an
        // administrator does not override it.
        s.users.front().record = {{"Policy", {{"IsAdministrator", true}, {"EnableContentDownloading", false}}}};
    });
    openFilms(MediaServerType::Emby);
    // Opening the browser may already have used this route, so the check is that the count does
    // not move.
    const auto fetches = sent("Users/{userId}/Items/{itemId}");
    choose(browserMenu(0), "Menu.Download");
    ASSERT_TRUE(waitFor([&] { return alertShows("DownloadManager.UI.alert.NoPermission") && hudGone(); }));
    EXPECT_EQ(sent("Users/{userId}/Items/{itemId}"), fetches);
    EXPECT_TRUE(handedOver().empty());
}

TEST_F(ItemDownload, NoVersionEndsQuietlyAndARefusedOneShowsTheFailure) {
    addFilmWith(json::array());
    openFilms(MediaServerType::Emby);
    choose(browserMenu(0), "Menu.Download");
    // The fetch has to have happened before silence means anything; without it the checks below
    // would pass too early.
    ASSERT_TRUE(waitFor([&] { return sent("Users/{userId}/Items/{itemId}") >= 1 && hudGone(); }));
    host->drain();
    EXPECT_FALSE(sheet());
    EXPECT_TRUE(handedOver().empty());

    // A version whose path does not decode is refused by the manager.
    fake.edit([](MediaServerFake::State& s) { (*s.item("f0"))["MediaSources"] = {version("ms9", "Bad", "/m/%zz.mkv")}; });
    choose(browserMenu(0), "Menu.Download");
    // "%zz" is not a percent escape, as z is no hex digit, so the path cannot be decoded and
    // nothing joins the manager's list.
    ASSERT_TRUE(waitFor([&] { return ProgressHUD::currentForm() == ProgressHUD::Form::failed; }));
    EXPECT_EQ(ProgressHUD::currentText(), localized("DownloadCenter.Add.Failed"));
    EXPECT_TRUE(handedOver().empty());
}

} // namespace
