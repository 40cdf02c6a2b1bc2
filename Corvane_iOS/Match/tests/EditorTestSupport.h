/*
 * Rebuilds the library, the proxy's answers and a tablet-sized host for each test, and offers
 * helpers that drive the editor and wait for it. A test takes the request count, presents a tile
 * or acts on the editor, waits with searchAnswered or openShow, and then reads rows, menus, stored
 * items or notifications. Saving fills the maps from file name to id and tile that tests look
 * their items up in. Most helpers work on the editor presented last, so present has to come before
 * them.
 */
#pragma once
// The match editor on the headless host over the app's shared store and the loopback metadata
// proxy. The library: five files of "Harbor Lights" across three seasons (one already linked to
// the show, 71001), a movie file matched to Heat (949), a plain video and a file without a
// search title. The proxy answers a search with shows, movies and a collection, and the show's
// seasons 1 and 2 (season 3 is not found).

#include "Corvane_iOS/App/Launch/AppInterfaceFiles.h"
#include "Corvane_iOS/App/Foundation/Localized.h"
#include "Corvane_iOS/App/Foundation/NotificationNames.h"
#include "Corvane_iOS/Database/LocalDBManager.h"
#include "Corvane_iOS/Home/EditInfoUseRawDataCell.h"
#include "Corvane_iOS/Match/EditInfoMediaCell.h"
#include "Corvane_iOS/Match/EditMediaInfoVC.h"
#include "Corvane_iOS/Model/FileSource.h"
#include "Corvane_iOS/Model/FileSourceProvider.h"
#include "Corvane_iOS/Model/MediaItem.h"
#include "Corvane_iOS/Model/MediaItemTVInfo.h"
#include "Corvane_iOS/Model/ModelSupport.h"
#include "Corvane_iOS/Scraper/tests/SharedScrapperProxy.h"
#include "Corvane_iOS/SharedUI/CXAlert.h"
#include "Corvane_iOS/SharedUI/Controls/EditInfoTVEpisodeCell.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Dispatch/MainLoop.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/UIKit/HeadlessHost.h"
#include "Platform/UIKit/ProgressHUD.h"
#include "Platform/UIKit/UIMenu.h"
#include "Platform/UIKit/UINavigationController.h"
#include "Platform/UIKit/UIScreen.h"
#include "tests/support/seed/HomeLibrarySeed.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// The upper limit for one wait. Waits end as soon as their condition holds, so only a failing test
// takes this long.
inline constexpr double kEditorWait = 60;

namespace editortest {

// The id is built from season and number, so season 2, episode 2 becomes 7100000 + 200 + 2 =
// 7100202. Ids stay distinct while numbers are below 100. The name goes in unescaped and must not
// contain quotes or backslashes.
inline std::string episodeJSON(int64_t season, int64_t number, const std::string& name) {
    return R"({"id": )" + std::to_string(7100000 + season * 100 + number) + R"(, "episode_number": )" +
           std::to_string(number) + R"(, "name": ")" + name + R"("})";
}

// A show answer whose current season holds the episodes given.
inline ScrapperProxyFake::Response seasonAnswer(int64_t season, const std::vector<std::string>& names,
                                                const std::string& numbers = "[0, 1, 2, 3]") {
    std::string episodes;
    // Episode numbers follow the position in the list and start at 1, so {"Return", "Storm"}
    // become episodes 1 and 2. The comma goes before every entry but the first, which keeps the
    // JSON valid and an empty list empty.
    for (size_t i = 0; i < names.size(); ++i)
        episodes += (i ? ", " : "") + episodeJSON(season, int64_t(i + 1), names[i]);
    // The season id is 710010 plus the season number, 710012 for season 2, which the seeded link
    // also uses. The list of season numbers is pasted in as JSON text; its default names season 3,
    // for which SetUp serves no answer.
    std::string body = R"({"code": 0, "data": {"tv": {"id": 71001, "name": "Harbor Lights", "first_air_date": "2019-03-01T00:00:00.000Z"},
      "season_numbers": )" + numbers + R"(, "current_season": {"id": )" + std::to_string(710010 + season) +
                       R"(, "season_number": )" + std::to_string(season) + R"(, "name": "Season", "episodes": [)" +
                       episodes + "]}}}";
    return {200, body};
}

// The order of the entries is part of the fixture, because tests check results by position. Adding
// or moving one shifts the rows they expect.
inline const char* kSearch = R"({"code": 0, "data": [
  {"media_type": "TV", "tvShow": {"id": 71001, "name": "Harbor Lights", "overview": "A coastal town keeps its secrets.", "first_air_date": "2019-03-01T00:00:00.000Z", "poster_path": "/harbor.jpg"}},
  {"media_type": "MOVIE", "movie": {"id": 949, "title": "Heat", "overview": "A crew of thieves.", "release_date": "1995-12-15T00:00:00.000Z"}},
  {"media_type": "MOVIE", "movie": {"id": 4040}},
  {"media_type": "COLLECTION", "collection": {"id": 8091, "name": "Alien Collection"}},
  {"media_type": "TV", "tvShow": {"id": 1396, "name": "Breaking Bad"}}]})";

} // namespace editortest

// The store and the proxy outlive a single test, so SetUp empties the one and sets the answers of
// the other. The host, controllers, maps and recorded posts belong to one test.
class EditorTest : public ::testing::Test {
protected:
    // Order matters here: the store is emptied before it is seeded, and the observers are added
    // after seeding, so posts starts empty whatever saving the library may post.
    void SetUp() override {
        registerAppInterfaceFiles();
        proxy = &sharedScrapperProxy();
        ASSERT_TRUE(emptyStore(LocalDBManager::shared()));
        seed();
        proxy->serve("GET", "search", {200, editortest::kSearch});
        proxy->serve("GET", "tv/71001/season/1", editortest::seasonAnswer(1, {"Pilot", "Undertow", "Low Tide"}));
        proxy->serve("GET", "tv/71001/season/2", editortest::seasonAnswer(2, {"Return", "Storm"}));
        proxy->serve("GET", "tv/71001/season/0", editortest::seasonAnswer(0, {"100% Storm", "Winter"}));
        // A show whose season has no episodes, for the case where there is nothing to pick.
        proxy->serve("GET", "tv/1396/season/1", {200, R"({"code": 0, "data": {"tv": {"id": 1396}, "current_season": {"id": 1, "tv_id": 1396, "season_number": 1, "episodes": []}}})"});
        proxy->serve("GET", "movie/949", ScrapperProxyFake::fixture("movie-heat.json"));
        auto center = NotificationCenter::defaultCenter();
        for (const char* name : {kMediaMetadataChanged, kMediaItemUpdated})
            tokens.push_back(center->addObserver(name, nullptr, nullptr, [this](const Notification& n) {
                std::lock_guard guard(lock);
                // Stays empty when neither key holds a tile. The pointer form of any_cast gives
                // null for another type instead of throwing, and if both keys hold a tile,
                // newDisplayMediaItem wins because it is read last.
                std::string file;
                for (const char* key : {"object", "newDisplayMediaItem"})
                    if (auto it = n.userInfo.find(key); it != n.userInfo.end())
                        if (auto* item = std::any_cast<DisplayMediaItem>(&it->second)) file = item->fileName.value_or("");
                // An entry reads as the notification's name, a colon and the file name, such as
                // Heat.1995.mkv, with ":off-main" added when it was posted from another thread.
                // Comparing entries exactly therefore checks the thread as well.
                posts.push_back(n.name + ":" + file + (MainLoop::isMainThread() ? "" : ":off-main"));
            }));
        host = std::make_unique<HeadlessHost>(UIUserInterfaceIdiom::pad, CGSize{1180, 820});
        // The screen gets the same size as the host, so code that measures either one lays out for
        // the same tablet.
        UIScreen::main()->setBounds({1180, 820});
        nav = std::make_shared<UINavigationController>(UIViewController::make());
        host->setRoot(nav);
        host->drain();
    }
    void TearDown() override {
        // The HUD and the alert are shared objects and would otherwise still be on screen for the
        // next test.
        ProgressHUD::dismiss();
        if (CXAlert::shared()->superview()) CXAlert::shared()->removeFromSuperview();
        // Work still queued runs while the controllers are alive. The host is null when SetUp
        // stopped early, since TearDown runs even then.
        if (host) host->drain();
        // The observers capture this fixture, so they must be gone before it is destroyed.
        for (auto& t : tokens) NotificationCenter::defaultCenter()->removeObserver(t);
        editor.reset();
        nav.reset();
        host.reset();
    }

    // Builds an item without storing it. It copies the ids of share, so the file source has to
    // exist first. Files that are not episodes pass -1 for season and episode.
    MediaItem file(const std::string& name, MediaType type, std::optional<std::string> title, int64_t season,
                   int64_t episode) {
        MediaItem item;
        item.fileName = name;
        item.path = "/media/" + name;
        item.realPath = item.path;
        item.fileParent = "/media";
        item.fileSourceID = share.id;
        item.fileSourceProviderID = share.providerId;
        item.fileSourceProviderType = FileSourceProviderType::SMB;
        item.type = type;
        item.tmdbSearchTitle = title;
        item.seasonNumber = season;
        item.episodeNumber = episode;
        // Each saved file adds an entry to ids, so every new item is dated 60 later than the one
        // before: the first gets 1.7e9, the second 1.7e9 + 60. This holds only if each item is
        // saved before the next is built.
        item.fileCreateDate = Date(1.7e9 + 60.0 * double(ids.size()));
        item.createDate = item.fileCreateDate;
        return item;
    }
    DisplayMediaItem save(const MediaItem& item, const std::optional<MediaItemTVInfo>& show = std::nullopt) {
        auto tile = LocalDBManager::shared().saveNewMediaItem(item, show, std::nullopt, true);
        // Two things can go wrong: the store reports an error, or it succeeds without a tile.
        // Either one fails the test and leaves the name out of both maps, so a later tiles.at for
        // it throws.
        if (!tile.ok() || !*tile) {
            ADD_FAILURE() << "save " << *item.fileName;
            return {};
        }
        ids[*item.fileName] = item.id;
        tiles[*item.fileName] = **tile;
        return **tile;
    }
    void seed() {
        auto& store = LocalDBManager::shared();
        auto provider = store.addFileSourceProvider(FileSourceProviderType::SMB, "NAS", std::string("/media"), std::nullopt);
        ASSERT_TRUE(provider);
        auto source = store.addFileSource("Media", "/media", *provider, std::string("media"));
        ASSERT_TRUE(source);
        share = *source;
        // These four episodes carry a search title but no link to the show; the pair 1, 2 gives
        // Harbor.Lights.S01E02.mkv. The fifth is saved separately below with its link.
        for (auto [s, e] : {std::pair{1, 1}, std::pair{1, 2}, std::pair{2, 1}, std::pair{3, 1}}) {
            char name[64];
            std::snprintf(name, sizeof name, "Harbor.Lights.S%02dE%02d.mkv", s, e);
            save(file(name, MediaType::TV, std::string("Harbor Lights"), s, e));
        }
        MediaItemTVInfo show;
        show.tmdbID = 71001;
        show.name = "Harbor Lights";
        auto season = MediaItemTVSeasonInfo::fromSeasonNumber(2);
        // This id and the episode's 7100202 equal what seasonAnswer and episodeJSON produce for
        // season 2, episode 2, so the stored link and the served season name the same entries.
        // Change them together.
        season.tmdbID = 710012;
        // The list is optional and has to be created before an episode can be pushed into it.
        season.episodeInfoList.emplace();
        auto ep = MediaItemTVEpisodeInfo::fromEpisodeNumber(2);
        ep.tmdbID = 7100202;
        season.episodeInfoList->push_back(ep);
        show.seasonInfoList = std::vector{season};
        save(file("Harbor.Lights.S02E02.mkv", MediaType::TV, std::string("Harbor Lights"), 2, 2), show);
        auto heat = file("Heat.1995.mkv", MediaType::Movie, std::string("Heat"), -1, -1);
        MediaItemMovieInfo movie;
        movie.tmdbID = 949;
        movie.name = "Heat";
        // A movie's match travels inside the item, while a show's is handed to save as a separate
        // argument.
        heat.movieInfo = movie;
        save(heat);
        save(file("Holiday.2019.mp4", MediaType::Video, std::string("Holiday Trip"), -1, -1));
        save(file("Pier.S01E05.mkv", MediaType::TV, std::nullopt, 1, 5));
    }

    // The editor presented over the navigation controller, as the menus present it.
    std::shared_ptr<EditMediaInfoVC> present(const std::optional<DisplayMediaItem>& item) {
        editor = std::make_shared<EditMediaInfoVC>();
        // Set before presenting, because the first search takes its query and type from the item.
        editor->displayMediaItem = item;
        nav->present(editor, false);
        host->drain();
        return editor;
    }
    // The searches sent so far.
    size_t searches() const { return proxy->requests("search").size(); }
    std::vector<ScrapperProxyFake::Request> seasonRequests(int64_t season) const {
        return proxy->requests("tv/71001/season/" + std::to_string(season));
    }
    // Waits for the HUD to go once the answer has been handled on the main queue.
    void settle(const std::function<bool()>& done) {
        // The condition may hold as soon as the request has reached the proxy, before the editor
        // has dealt with the answer. That is why the HUD's disappearance is awaited as well.
        ASSERT_TRUE(MainLoop::runUntil(done, kEditorWait));
        host->drain(); // the HUD shown before the request
        // Without the drain above, the HUD might not be up yet and this would pass before the
        // answer was handled.
        ASSERT_TRUE(MainLoop::runUntil([] { return ProgressHUD::currentForm() == ProgressHUD::Form::none; }, kEditorWait));
        host->drain();
        // A table hands out cells only for rows it has laid out, so layout is forced before tests
        // ask for them.
        editor->view()->layoutIfNeeded();
        if (auto t = editor->listTableView.lock()) t->layoutIfNeeded();
        host->drain();
    }
    void searchAnswered(size_t before) {
        // The comparison is strict: the caller must take the count before the action that
        // searches.
        settle([&] { return searches() > before; });
    }
    std::shared_ptr<UITableViewCell> row(int section, int index) {
        auto table = editor->listTableView.lock();
        // IndexPath takes the row first and the section second, the reverse of this helper's
        // arguments. The result is null when the table is gone or has no cell there.
        return table ? table->cellForRow(IndexPath(index, section)) : nullptr;
    }
    std::shared_ptr<EditInfoTVEpisodeCell> tvRow(int index) {
        // Null also when the row holds another kind of cell, so a non-null result proves that the
        // row is a show.
        return std::dynamic_pointer_cast<EditInfoTVEpisodeCell>(row(1, index));
    }
    // The position in searchResults is also the row in section 1. Only ids are compared, so the
    // first entry wins if two share one, and -1 means not found.
    int indexOf(int64_t id) const {
        for (size_t i = 0; i < editor->searchResults.size(); ++i)
            if (editor->searchResults[i].id == id) return int(i);
        return -1;
    }
    void tapRow(int section, int index) {
        auto table = editor->listTableView.lock();
        ASSERT_TRUE(table);
        // Calls the selection method directly instead of touching the screen, so the row needn't
        // be visible and the table's own highlight stays out of it.
        editor->didSelectRowAt(*table, IndexPath(index, section));
    }
    // Opens the show result and waits for its pick.
    void openShow(int64_t id = 71001) {
        const int at = indexOf(id);
        ASSERT_GE(at, 0);
        tapRow(1, at);
        // The editor gains an entry for the show once its details are in. For a show opened before
        // in the same editor the condition holds at once.
        settle([&] { return editor->infos.count(id) > 0; });
    }
    static std::vector<std::string> titles(const std::shared_ptr<UIMenu>& menu, std::string* checked = nullptr) {
        std::vector<std::string> out;
        if (!menu) return out;
        for (const auto& a : menu->children) {
            out.push_back(a->title);
            // Left untouched when no entry is on; if several are, the last one wins.
            if (checked && a->state == UIAction::State::on) *checked = a->title;
        }
        return out;
    }
    static std::shared_ptr<UIAction> entry(const std::shared_ptr<UIMenu>& menu, const std::string& title) {
        if (menu)
            for (const auto& a : menu->children)
                if (a->title == title) return a;
        ADD_FAILURE() << "no entry " << title;
        return nullptr;
    }
    std::optional<MediaItem> stored(const std::string& name) {
        // Reads the item back from the store, so tests see what was saved and not the tile they
        // presented. A failed fetch and a missing item both give nullopt.
        auto item = LocalDBManager::shared().fetchMediaItem(ids.at(name), false);
        return item.ok() ? *item : std::nullopt;
    }
    std::vector<std::string> postsNow() {
        // Returns a copy made under the lock, because an observer may append from another thread.
        std::lock_guard guard(lock);
        return posts;
    }
    // The shared alert on screen with this message.
    static bool alertShows(const std::string& title, const std::string& message) {
        auto alert = CXAlert::shared();
        // The shared alert exists even when it isn't shown, so its texts count only while it has a
        // superview.
        return alert->superview() && alert->titleLabel->text() == title && alert->messageLabel->text() == message;
    }
    // Waits for the notifications, then lets the animated dismissal run on the manual clock.
    bool closesAfter(size_t postCount) {
        // The count covers all posts since SetUp, not just new ones: a test expecting two more
        // after one has arrived passes 3.
        if (!MainLoop::runUntil([&] { return postsNow().size() >= postCount; }, kEditorWait)) return false;
        host->advance(0.6);
        host->drain();
        return editorClosed();
    }
    // Checks the presentation from both ends, so a dismissal that is only half done doesn't count
    // as closed.
    bool editorClosed() const { return !editor->presentingViewController() && !nav->presentedViewController(); }
    static std::string fmt(const char* key, int64_t value) { return ModelSupport::formatted(localized(key), {value}); }
    static std::string screenshotPath(const std::string& name) {
        const char* build = std::getenv("LUMORA_BUILD_DIR");
        return std::string(build ? build : ".") + "/screenshots/" + name + ".png";
    }

    // Not owned: it points to the proxy shared between tests.
    ScrapperProxyFake* proxy = nullptr;
    FileSource share;
    std::map<std::string, UUID> ids;
    std::map<std::string, DisplayMediaItem> tiles;
    std::unique_ptr<HeadlessHost> host;
    std::shared_ptr<UINavigationController> nav;
    std::shared_ptr<EditMediaInfoVC> editor;
    std::vector<NotificationToken> tokens;
    // Guards posts only; the other members are used without it.
    std::mutex lock;
    std::vector<std::string> posts;
};
