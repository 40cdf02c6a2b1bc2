#pragma once
// A server's home on the headless host, over the loopback Emby/Jellyfin/fnOS fake and the
// real store and cache in the test's LUMORA_HOME.

#include "Corvane_iOS/App/Launch/AppInterfaceFiles.h"
#include "Corvane_iOS/Accounts/MediaServerHomeCache.h"
#include "Corvane_iOS/App/Foundation/PlayerFlags.h"
#include "Corvane_iOS/MediaServer/MediaServerBrowserVC.h"
#include "Corvane_iOS/MediaServer/MediaServerItemCells.h"
#include "Corvane_iOS/MediaServer/tests/MediaServerScreenTestSupport.h"
#include "Corvane_iOS/PlayLauncher/PlayLauncher.h"
#include "Platform/UIKit/ProgressHUD.h"
#include "Platform/UIKit/UIContextMenuInteraction.h"
#include "tests/support/MediaServerFake.h"
#include "tests/support/ScreenDownloads.h"

#include <mutex>

using nlohmann::json;

class MediaServerHomeTest : public MediaServerScreenTest {
protected:
    MediaServerFake fake;
    std::mutex startsLock;
    std::vector<PlayLauncher::MediaServerStart> starts;

    void SetUp() override {
        registerAppInterfaceFiles();
        MediaServerScreenTest::SetUp();
        ASSERT_TRUE(fake.ready());
        fake.addUser({"ann", "pw", "u1", "tok-1"});
        isPlayerPresented = false;
        PlayLauncher::mediaServerStartHook = [this](PlayLauncher::MediaServerStart start) {
            std::lock_guard guard(startsLock);
            starts.push_back(std::move(start));
        };
    }
    void TearDown() override {
        fake.releaseStalled();
        PlayLauncher::mediaServerStartHook = nullptr;
        isPlayerPresented = false;
        home.reset();
        MediaServerScreenTest::TearDown();
        fake.reportProtocolFailures();
    }
    size_t startCount() {
        std::lock_guard guard(startsLock);
        return starts.size();
    }

    // A small library: films (with a film to resume), shows with an episode up next, a box-set
    // and a playlists library (no latest rows), home videos.
    void addLibrary() {
        auto view = [&](const char* id, const char* name, const char* type) {
            fake.addItem({{"Id", id}, {"Name", name}, {"Type", "CollectionFolder"}, {"CollectionType", type}});
        };
        view("lib-films", "Films", "movies");
        view("lib-box", "Sets", "boxsets");
        view("lib-shows", "Shows", "tvshows");
        view("lib-lists", "Lists", "playlists");
        view("lib-home", "Home Videos", "homevideos");
        fake.addItem({{"Id", "m1"}, {"Name", "Arrival"}, {"Type", "Movie"}, {"ParentId", "lib-films"},
                      {"ProductionYear", 2016}, {"UserData", {{"PlaybackPositionTicks", 600000000}, {"IsFavorite", true}}}});
        fake.addItem({{"Id", "m2"}, {"Name", "Brazil"}, {"Type", "Movie"}, {"ParentId", "lib-films"}});
        fake.addItem({{"Id", "s1"}, {"Name", "Dark"}, {"Type", "Series"}, {"ParentId", "lib-shows"}});
        fake.addItem({{"Id", "e1"}, {"Name", "Secrets"}, {"Type", "Episode"}, {"SeriesId", "s1"}, {"SeriesName", "Dark"},
                      {"ParentIndexNumber", 1}, {"IndexNumber", 1}});
        fake.addItem({{"Id", "v1"}, {"Name", "Beach"}, {"Type", "Video"}, {"ParentId", "lib-home"}});
    }
    MediaServer addFakeServer(MediaServerType type, const std::string& name = "Den") {
        return addServer(type, name, "127.0.0.1", fake.port());
    }

    std::shared_ptr<MediaServerHomeVC> home;
    // The home in a navigation controller, as the tab bar holds it.
    void showHome(const MediaServer& server) {
        auto& h = hostOrPhone();
        home = MediaServerHomeVC::make();
        home->mediaServer = server;
        nav = std::make_shared<UINavigationController>(home);
        h.setRoot(nav);
        h.drain();
    }
    std::vector<std::string> rowTitles() const {
        std::vector<std::string> out;
        for (const auto& row : home->mediaServerItemSectionList->allElements()) out.push_back(row.title);
        return out;
    }
    std::vector<MediaServerDisplayType> rowKinds() const {
        std::vector<MediaServerDisplayType> out;
        for (const auto& row : home->mediaServerItemSectionList->allElements()) out.push_back(row.type);
        return out;
    }
    bool loadsIdle() const { return !home->isRefreshingEmbyData && !home->isRefreshingPlexData; }
    // Until the load ended and the rows are drawn.
    bool settledWith(size_t rows) {
        return waitFor([&] {
            return loadsIdle() && home->mediaServerItemSectionList->count() == rows &&
                   home->homeCollectionView->numberOfSections() == int(rows);
        });
    }
    std::shared_ptr<UICollectionViewCell> tile(int item, int section) {
        auto& list = *home->homeCollectionView;
        list.layoutIfNeeded();
        if (auto cell = list.cellForItem(IndexPath(item, section))) return cell;
        if (auto frame = list.frameForSupplementaryElement(UICollectionElementKindSectionHeader, section))
            list.setContentOffset({0, std::max(0.0, frame->minY())});
        list.layoutIfNeeded();
        return list.cellForItem(IndexPath(item, section));
    }
    // The item menus' download entries: the first-time disclaimer taken as read, downloads
    // into a manager of the test's own. endMenuDownloads() undoes both.
    std::unique_ptr<ScreenDownloads> downloads;
    void startMenuDownloads() {
        CXDefaults::set(true, "hasShowMediaServerDownloadDisclaimer");
        downloads = std::make_unique<ScreenDownloads>();
    }
    void endMenuDownloads() {
        UserDefaults::standard()->removeObject("hasShowMediaServerDownloadDisclaimer");
        downloads.reset();
    }

    // The menu a long press on a tile's picture opens, through the picture's own interaction;
    // none where it offers none.
    static std::shared_ptr<UIMenu> longPressMenu(const std::shared_ptr<UIImageView>& picture) {
        if (!picture) return nullptr;
        auto interactions = UIContextMenuInteraction::interactions(*picture);
        if (interactions.empty()) return nullptr;
        return interactions.front()->open({picture->bounds().width() / 2, picture->bounds().height() / 2});
    }
    // Performs the menu's entry titled by the text of `key`.
    static void choose(const std::shared_ptr<UIMenu>& menu, const char* key) {
        ASSERT_TRUE(menu);
        auto entry = action(*menu, localized(key));
        ASSERT_TRUE(entry) << key;
        entry->perform();
    }
    static bool hudGone() { return ProgressHUD::currentForm() == ProgressHUD::Form::none; }

    static std::vector<MediaServerItemSection> cached(const UUID& id) {
        auto rows = mediaServerHomeCache()->object<MediaServerItemSection>(id.uuidString());
        return rows.ok() ? *rows : std::vector<MediaServerItemSection>{};
    }
};
