// The item menu of a Plex server over the loopback Plex fakes: watched marks by scrobble, the
// continue-watching removal, playlist entries and playlists removed, and the playlist picker.
#include "Corvane_iOS/MediaServer/tests/MediaServerHomeTestSupport.h"

#include "Corvane_iOS/MediaServer/MediaServerPlaylistAddCell.h"
#include "Corvane_iOS/MediaServer/MediaServerPlaylistAddVC.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/UIKit/ProgressHUD.h"
#include "tests/support/PlexFakes.h"

namespace {

using Fake = PlexMediaServerFake;
using K = MediaServerDisplayType;

// Runs the browser, the home screen and the item menu against two local fakes: the account fake
// names one server, "srv", and that server's connection is the address of the server fake. SetUp
// scripts the playlists, their entries and the resume row, so the ids the tests expect come from
// there. client() makes a provider, browse() puts a browser for a parent item on screen, and
// browserMenu() opens a tile's menu. A test then picks an entry, waits for the list and the HUD to
// settle, and reads the server fake's request log.
class PlexItemMenu : public MediaServerHomeTest {
protected:
    PlexAccountFake account;
    Fake server{"127.0.0.2"};
    std::shared_ptr<MediaServerBrowserVC> browser;

    void SetUp() override {
        MediaServerHomeTest::SetUp();
        registerMediaServerInterfaceFiles();
        // Both defaults have to be set before a provider is made, since making one is what looks
        // up the account and probes the address.
        UserDefaults::standard()->set(account.origin(), PlexAccountSettings::accountServiceOriginKey);
        UserDefaults::standard()->set(2.0, PlexAccountSettings::probeTimeoutKey);
        server.setProbe(401);
        json connections = json::array({{{"uri", server.origin()}, {"local", false}}});
        account.setResources(true, json::array({{{"clientIdentifier", "srv"}, {"name", "Den"},
                                                 {"accessToken", "server-token"}, {"connections", connections}}}));
        server.setAnswer("/library/sections", Fake::container(json::array(), "Directory"));
        server.setAnswer("/hubs/continueWatching",
                         Fake::container(json::array({{{"type", "mixed"},
                                                       {"Metadata", json::array({Fake::item("11", "Pilot", "episode")})}}}),
                                         "Hub"));
        // The order matters to the tests that address tiles by index: tile 0 is playlist 31, so
        // deleting it leaves 32.
        server.setAnswer("/playlists", Fake::container(json::array({playlist("31", "Evening"), playlist("32", "Late")})));
        // The entry ids 7 and 8 differ from the item ids 41 and 42 on purpose. A removal that sent
        // the item's own id would end in /42 instead of /8 and be noticed.
        server.setAnswer("/playlists/31/items",
                         Fake::container(json::array({Fake::item("41", "Arrival", "movie", {{"playlistItemID", 7}}),
                                                      Fake::item("42", "Brazil", "movie", {{"playlistItemID", 8}})})));
    }
    void TearDown() override {
        // nav is null when a test stopped before it put a screen up, so it is checked first.
        if (nav && nav->presentedViewController()) nav->presentedViewController()->dismiss(false);
        browser.reset();
        ProgressHUD::dismiss();
        MediaServerHomeTest::TearDown();
        // The standard defaults outlive the test. Left in place, the first key would send a later
        // test to the address of a fake that is gone.
        for (const char* key : {PlexAccountSettings::accountServiceOriginKey, PlexAccountSettings::probeTimeoutKey})
            UserDefaults::standard()->removeObject(key);
    }
    static json playlist(const char* key, const char* title) {
        return Fake::item(key, title, "playlist", {{"playlistType", "video"}, {"smart", false}});
    }
    // Made on a work queue, as the screens make theirs: the address probe blocks.
    std::shared_ptr<PlexServerFileProvider> client() {
        auto record = addPlex("Den", "srv");
        auto made = std::make_shared<std::shared_ptr<PlexServerFileProvider>>();
        // The worker stores the provider before it sets the flag, so seeing the flag true also
        // makes the provider visible to this thread. The block holds the shared pointers by value,
        // which keeps both alive for as long as it runs.
        auto done = std::make_shared<std::atomic<bool>>(false);
        DispatchQueue::global()->async([record, made, done] {
            *made = std::dynamic_pointer_cast<PlexServerFileProvider>(record.makeFileProvider());
            *done = true;
        });
        // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a
        // value; browse() is where a null provider stops.
        EXPECT_TRUE(waitFor([&] { return done->load(); }));
        return *made;
    }
    void browse(MediaServerItem parent) {
        auto plex = client();
        ASSERT_TRUE(plex);
        browser = std::dynamic_pointer_cast<MediaServerBrowserVC>(
            UIStoryboard::named("MediaServer")->instantiateViewController("MediaServerBrowserVC"));
        // Provider, type and parent are filled in before the controller goes on screen, so that
        // its first load already has them.
        browser->plexServerFileProvider = plex;
        browser->mediaServerType = MediaServerType::Plex;
        browser->parentMediaServerItem = std::move(parent);
        nav = std::make_shared<UINavigationController>(browser);
        hostOrPhone().setRoot(nav);
        // Waits for at least one item, so the parent needs a scripted answer with content; an
        // empty one would run into the timeout.
        ASSERT_TRUE(waitFor([&] { return !browser->isLoading() && !browser->subMediaServerItems.empty(); }));
    }
    std::shared_ptr<UIMenu> browserMenu(int item) {
        auto& grid = *browser->browserCollectionView;
        // The grid makes cells during layout. Without this pass a tile could be missing right
        // after the list changed, and the menu would come back null.
        grid.layoutIfNeeded();
        auto cell = std::dynamic_pointer_cast<MediaServerItemVerticalCell>(grid.cellForItem(IndexPath(item, 0)));
        if (!cell) return nullptr;
        auto background = cell->backgroundImgView.lock();
        return UIContextMenuInteraction::interactions(*background).front()->open({10, 10});
    }
    std::vector<std::string> ids() const {
        std::vector<std::string> out;
        for (const auto& i : browser->subMediaServerItems) out.push_back(i.id);
        return out;
    }
};

TEST_F(PlexItemMenu, InsideAPlaylistAnEntryIsRemovedByItsPlaylistId) {
    MediaServerItem evening("31", "Evening");
    evening.type = MediaServerItemType::PlexPlaylist;
    browse(evening);
    ASSERT_EQ(ids(), (std::vector<std::string>{"41", "42"}));
    // Tile 1 is item 42, whose entry id is 8.
    auto menu = browserMenu(1);
    ASSERT_TRUE(menu);
    EXPECT_FALSE(action(*menu, localized("Menu.AddToPlaylist")));
    EXPECT_FALSE(action(*menu, localized("Menu.AddToFav"))) << "Plex has no favourites";
    choose(menu, "Menu.RemoveFromPlaylist");
    ASSERT_TRUE(waitFor([&] { return ids() == std::vector<std::string>{"41"} && hudGone(); }));
    auto removals = server.requests("removeFromPlaylist");
    ASSERT_EQ(removals.size(), 1u);
    EXPECT_EQ(removals.front().path, "/playlists/31/items/8");
    // A refused removal keeps the entry.
    server.setAnswer("/playlists/31/items/7", json::object(), 500);
    // Tile 0 is item 41 with entry id 7, which is the path that now answers 500.
    choose(browserMenu(0), "Menu.RemoveFromPlaylist");
    // The log still holds the first removal, so the refused one brings the count to 2.
    ASSERT_TRUE(waitFor([&] { return server.requests("removeFromPlaylist").size() == 2 && hudGone(); }));
    // Runs whatever is still queued, so that a removal applied late would show in the check that
    // follows.
    host->drain();
    EXPECT_EQ(ids(), std::vector<std::string>{"41"});
    // Marks go by scrobble.
    choose(browserMenu(0), "Menu.MarkAsWatched");
    ASSERT_TRUE(waitFor([&] { return browser->subMediaServerItems[0].isPlayed == true; }));
    EXPECT_EQ(server.requests("scrobble").size(), 1u);
}

TEST_F(PlexItemMenu, OnTheListOfPlaylistsAPlaylistIsDeletedAfterTheQuestion) {
    browse(MediaServerItem::fromPlexPlaylistsTitle("Playlists"));
    ASSERT_EQ(ids(), (std::vector<std::string>{"31", "32"}));
    auto menu = browserMenu(0);
    ASSERT_TRUE(menu);
    // A playlist is not something to add to a playlist; on this list it is never plainly deleted.
    EXPECT_EQ(titles(*menu), (std::vector<std::string>{localized("Menu.Playlist.Delete")}));
    choose(menu, "Menu.Playlist.Delete");
    // Waits for full opacity as well as the text, so the tap meets an alert that has finished
    // appearing.
    ASSERT_TRUE(waitFor([&] { return alertShows("MediaServer.Delete.Msg") && CXAlert::shared()->alpha() == 1; }));
    ASSERT_TRUE(host->tap(*CXAlert::shared()->cancelBtn));
    // The alert is one shared object. Were the first still up, the wait after the second choice
    // could be met by it and the confirm tap would go to the wrong question.
    ASSERT_TRUE(waitFor([&] { return !CXAlert::shared()->superview(); }));
    EXPECT_TRUE(server.requests("deletePlaylist").empty()) << "cancel deletes nothing";
    choose(browserMenu(0), "Menu.Playlist.Delete");
    ASSERT_TRUE(waitFor([&] { return CXAlert::shared()->superview() && CXAlert::shared()->alpha() == 1; }));
    ASSERT_TRUE(host->tap(*CXAlert::shared()->confirmBtn));
    ASSERT_TRUE(waitFor([&] { return ids() == std::vector<std::string>{"32"} && hudGone(); }));
    // One request over the whole test: the confirmed one, with nothing from the cancelled round.
    ASSERT_EQ(server.requests("deletePlaylist").size(), 1u);
    EXPECT_EQ(server.requests("deletePlaylist").front().path, "/playlists/31");
}

TEST_F(PlexItemMenu, TheHomesResumeRowOffersTheRemovalAndReadsTheRowAgain) {
    showHome(addPlex("Den", "srv"));
    ASSERT_TRUE(settledWith(3));
    // Pins the resume row to index 1, the section the tile below is taken from.
    ASSERT_EQ((*home->mediaServerItemSectionList)[1]->type, K::ResumePlayback);
    tile(0, 1);
    auto& list = *home->homeCollectionView;
    auto cell = std::dynamic_pointer_cast<MediaServerItemHorizontalCell>(list.cellForItem(IndexPath(0, 1)));
    ASSERT_TRUE(cell);
    auto menu = UIContextMenuInteraction::interactions(*cell->backgroundImgView.lock()).front()->open({10, 10});
    ASSERT_TRUE(menu);
    // Showing the home has already read this hub, so the new read is counted from here rather than
    // from zero.
    const auto reads = server.requests("continueWatching").size();
    choose(menu, "Menu.RemoveFromRecentlyPlayed");
    ASSERT_TRUE(waitFor([&] { return server.requests("continueWatching").size() == reads + 1 && hudGone(); }));
    ASSERT_EQ(server.requests("removeFromContinueWatching").size(), 1u);
    EXPECT_EQ(server.requests("removeFromContinueWatching").front().queryValue("ratingKey"), "11");
}

TEST(MediaServerPlaylistRow, ARowWithoutAPictureAddressKeepsItsImageView) {
    registerMediaServerPlaylistAddCellNib();
    auto objects = UINib::instantiate(MediaServerPlaylistAddCell::className);
    ASSERT_FALSE(objects.empty());
    auto cell = std::dynamic_pointer_cast<MediaServerPlaylistAddCell>(objects.front());
    ASSERT_TRUE(cell);
    auto image = UIImage::named("ic_file_folder");
    // This picture serves as a marker: both fills below must leave the same image in the view.
    cell->playlistImageView.lock()->setImage(image);
    MediaServerItem noPicture("p", "Evening");
    cell->fill(noPicture);
    EXPECT_EQ(cell->playlistName.lock()->text(), "Evening");
    EXPECT_EQ(cell->playlistImageView.lock()->image(), image);
    MediaServerItem badAddress("q", "Late");
    badAddress.primaryImage = "";
    // The same cell is filled again without a reset, as a reused row would be, so the name has to
    // change from "Evening" to "Late".
    cell->fill(badAddress);
    EXPECT_EQ(cell->playlistName.lock()->text(), "Late");
    EXPECT_EQ(cell->playlistImageView.lock()->image(), image);
}

} // namespace
