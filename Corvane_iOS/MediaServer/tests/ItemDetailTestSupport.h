/*
 * Fills the fake with a small library, opens a detail page on one item and holds the test back
 * until the page is quiet enough to be read. A test usually calls addDetailLibrary first and then
 * openAndSettle, which pushes the page, waits for its loads and lays it out. The reading helpers
 * then look straight into the page's sections, lists and labels, so the page must exist before
 * they or waitIdle are called. A Plex page uses the client a subclass has put in plex; other types
 * get one that is made on first use.
 */
#pragma once
// An item's detail page on the headless host, pushed over a placeholder screen, with its client
// made from a stored server on the loopback Emby-family fake.

#include "Corvane_iOS/MediaServer/MediaServerItemDetailVC.h"
#include "Corvane_iOS/MediaServer/tests/MediaServerHomeTestSupport.h"
#include "Corvane_iOS/SharedUI/Controls/CXProgressBar.h"
#include "Platform/UIKit/UIButton.h"
#include "Platform/UIKit/UIImageView.h"
#include "Platform/UIKit/UILabel.h"
#include "Platform/UIKit/UIStackView.h"

#include <set>

class ItemDetailTest : public MediaServerHomeTest {
protected:
    // Empty until a page is opened; a test that pushes its page by hand stores it here too, so
    // that the helpers and TearDown can reach it.
    std::shared_ptr<MediaServerItemDetailVC> page;
    // Made by the first embyClient call and kept, so a different type passed to a later call has
    // no effect.
    std::shared_ptr<MediaServerFileProvider> emby;
    // Not set in this class: ItemDetailPlex fills it in SetUp, before any page is opened.
    std::shared_ptr<PlexServerFileProvider> plex;

    void TearDown() override {
        // waitIdle reads through page, hence the check for a test that opened none. Waiting before
        // the release lets running loads end while the page and the server fake are still there.
        if (page) waitIdle();
        page.reset();
        MediaServerHomeTest::TearDown();
    }

    // Series "Dark" (three seasons; the third's episodes only under its own listing, e1 and e2
    // watched so that next-up is e3), film "Arrival" with two versions, a two-part video.
    // `downloadable` episodes are videos the user may download: their versions get download links.
    void addDetailLibrary(const std::set<std::string>& downloadable = {}) {
        fake.addItem({{"Id", "s1"}, {"Name", "Dark"}, {"Type", "Series"}, {"ProductionYear", 2017},
                      {"EndDate", "2020-06-27T00:00:00.0000000Z"}, {"ChildCount", 3},
                      {"Studios", json::array({{{"Name", "Wiedemann"}, {"Id", "7"}}})},
                      {"Genres", json::array({"Drama", "Mystery"})}, {"CommunityRating", 8.74}, {"CriticRating", 61},
                      {"OfficialRating", "TV-MA"}, {"Overview", "A missing child sets four families on a hunt."},
                      {"People", json::array({{{"Name", "Ann"}, {"Id", "p1"}, {"Type", "Actor"}},
                                              {{"Name", "Bo"}, {"Id", "p2"}, {"Type", "Director"}},
                                              {{"Name", "Cy"}, {"Id", "p3"}, {"Type", "Writer"}},
                                              {{"Name", "Di"}, {"Id", "p4"}, {"Type", "Director"}}})},
                      {"BackdropImageTags", json::array({"b1"})}, {"ImageTags", {{"Logo", "l1"}, {"Primary", "p1"}}},
                      {"UserData", {{"IsFavorite", true}}}});
        // extra is merged last and wins over a key of the same name.
        auto season = [&](const char* id, const char* name, int number, json extra = json::object()) {
            json s{{"Id", id}, {"Name", name}, {"Type", "Season"}, {"SeriesId", "s1"}, {"IndexNumber", number}};
            s.update(extra);
            fake.addItem(s);
        };
        // Played and the count of 2 agree with e1 and e2 below, which are both watched.
        season("se1", "Season 1", 1, {{"UserData", {{"Played", true}}}, {"ChildCount", 2}});
        season("se2", "Season 2", 2);
        season("se3", "Season 3", 3, {{"NoEpisodes", true}});
        auto episode = [&](const char* id, const char* name, const char* seasonId, const char* seasonName, int number,
                           json extra = json::object()) {
            json e{{"Id", id}, {"Name", name}, {"Type", "Episode"}, {"SeriesId", "s1"}, {"SeriesName", "Dark"},
                   {"SeasonId", seasonId}, {"SeasonName", seasonName}, {"IndexNumber", number}};
            e.update(extra);
            // Merged after extra, and only for ids in the set: addDetailLibrary({"e3"}) makes e3
            // downloadable and leaves the other episodes without these keys.
            if (downloadable.count(id)) e.update({{"MediaType", "Video"}, {"CanDownload", true}});
            fake.addItem(e);
        };
        episode("e1", "Secrets", "se1", "Season 1", 1, {{"UserData", {{"Played", true}}}});
        episode("e2", "Lies", "se1", "Season 1", 2,
                {{"UserData", {{"Played", true}}},
                 {"MediaSources", json::array({source("e2-a", "e2.mkv", {{{"Type", "Video"}, {"DisplayTitle", "720p"}}})})}});
        // The first episode in order that is not watched. Its position of 600000000 ticks, at
        // 10000000 a second, is one minute in. It has two versions, so version choice can be
        // tested on it.
        episode("e3", "Ghosts", "se2", "Season 2", 1,
                {{"Overview", "Jonas returns."},
                 {"UserData", {{"PlaybackPositionTicks", 600000000}, {"PlayedPercentage", 25}}},
                 {"People", json::array({{{"Name", "Eve"}, {"Id", "p5"}, {"Type", "Actor"}}})},
                 {"MediaSources", json::array({source("e3-a", "e3.1080p.mkv", {{{"Type", "Video"}, {"DisplayTitle", "1080p"}}}),
                                               source("e3-b", "e3.4K.mkv", {{{"Type", "Video"}, {"DisplayTitle", "4K"}}})})}});
        // ParentId ties e4 to its season directly, which is how the season's own listing can find
        // it although se3 is marked NoEpisodes.
        episode("e4", "Beginnings", "se3", "Season 3", 1, {{"ParentId", "se3"}});
        // 6960 seconds are 1 h 56 min. The cast to int64_t comes before the multiplication because
        // 69600000000 does not fit in 32 bits. Each version has a run time of 3660 seconds
        // instead, so the film's length and a version's can be told apart.
        fake.addItem({{"Id", "m1"}, {"Name", "Arrival"}, {"Type", "Movie"}, {"ProductionYear", 2016},
                      {"RunTimeTicks", int64_t(6960) * 10000000}, {"Genres", json::array({"Sci-Fi", "Drama"})},
                      {"MediaSources", json::array({source("ms-a", "Arrival.1080p.mkv", streams(), "1080p"),
                                                    source("ms-b", "Arrival.4K.mkv", {{{"Type", "Video"}, {"DisplayTitle", "2160p HEVC"}}}, "4K")})},
                      {"MediaStreams", streams()}});
        fake.addItem({{"Id", "v1"}, {"Name", "Wedding"}, {"Type", "Video"}, {"PartCount", 2},
                      {"MediaSources", json::array({source("v1-a", "Wedding.part1.mkv", {})})}});
        // The second part is registered twice: here as a part of v1, and below as an item that can
        // be fetched by its own id.
        fake.setAdditionalParts("v1", json::array({{{"Id", "v1-2"}, {"Name", "Wedding part 2"}, {"Type", "Video"}}}));
        fake.addItem({{"Id", "v1-2"}, {"Name", "Wedding part 2"}, {"Type", "Video"}});
    }
    // Streams of every kind: the version's list drops the external, attachment and untyped ones.
    static json streams() {
        // Of these six entries three stay in a version's list: "1080p H264", "English AAC" and
        // "German PGS".
        return json::array({{{"Type", "Video"}, {"DisplayTitle", "1080p H264"}},
                            {{"Type", "Audio"}, {"DisplayTitle", "English AAC"}},
                            {{"Type", "Subtitle"}, {"DisplayTitle", "English SRT"}, {"IsExternal", true}},
                            {{"Type", "Subtitle"}, {"DisplayTitle", "German PGS"}},
                            {{"Type", "Attachment"}, {"DisplayTitle", "font.ttf"}},
                            {{"DisplayTitle", "data"}}});
    }
    // A version's path as the server lists it; it decodes to itself.
    static std::string sourcePath(const std::string& file) { return "http://nas.local:8096/media/" + file + "?token=1"; }
    // Without a name the version is called after its file, so "e3-a" shows as "e3.1080p.mkv" while
    // "ms-a" shows as "1080p". The run time is 3660 seconds, or 1 h 1 min, and the size is above
    // the signed 32-bit limit of 2147483647.
    static json source(const std::string& id, const std::string& file, json streamList, const std::string& name = "") {
        return {{"Id", id},
                {"Name", name.empty() ? file : name},
                {"Path", sourcePath(file)},
                {"RunTimeTicks", int64_t(3660) * 10000000},
                {"Size", int64_t(2500000000)},
                {"MediaStreams", streamList}};
    }

    std::shared_ptr<MediaServerFileProvider> embyClient(MediaServerType type = MediaServerType::Emby) {
        if (!emby) emby = std::dynamic_pointer_cast<MediaServerFileProvider>(addFakeServer(type).makeFileProvider());
        // An EXPECT, as a function that returns a value cannot use ASSERT; after a failure the
        // caller gets null.
        EXPECT_TRUE(emby);
        return emby;
    }

    // The page pushed over a plain screen, as the home pushes it.
    void open(MediaServerItem item, MediaServerType type = MediaServerType::Emby) {
        // The interface files must be registered before the storyboard is looked up by name.
        registerMediaServerInterfaceFiles();
        auto& h = hostOrPhone();
        auto board = UIStoryboard::named("MediaServer");
        page = std::dynamic_pointer_cast<MediaServerItemDetailVC>(board->instantiateViewController("MediaServerItemDetailVC"));
        ASSERT_TRUE(page);
        // The type, the client and the item are all in place before the push, since showing the
        // page is what starts its loading.
        page->mediaServerType = type;
        if (type == MediaServerType::Plex) page->plexServerFileProvider = plex;
        else page->mediaServerFileProvider = embyClient(type);
        page->mediaServerItem = std::move(item);
        page->hidesBottomBarWhenPushed = true;
        // Gives the page a screen to go back to.
        auto below = std::make_shared<UIViewController>();
        nav = std::make_shared<UINavigationController>(below);
        nav->setNavigationBarHidden(true, false);
        h.setRoot(nav);
        nav->pushViewController(page, false);
        h.drain();
    }
    // Until no load or version refresh is running and every redraw they queued has run.
    bool waitIdle() {
        return waitFor([&] {
            // The drain comes first: finished loads hand over their results on the main queue, and
            // that work may start another load which the count must then include.
            hostOrPhone().drain();
            return page->runningLoadCount() == 0;
        });
    }
    void openAndSettle(MediaServerItem item, MediaServerType type = MediaServerType::Emby) {
        open(std::move(item), type);
        ASSERT_TRUE(waitIdle());
        settleLayout();
    }
    // The first drain runs queued redraws so that layout sees the new content; the last one runs
    // whatever layout itself has queued. The collection view is held weakly and is skipped if it
    // is not there.
    void settleLayout() {
        hostOrPhone().drain();
        hostOrPhone().window()->layoutIfNeeded();
        if (auto c = page->contentCollectionView.lock()) c->layoutIfNeeded();
        hostOrPhone().drain();
    }
    static MediaServerItem item(const std::string& id, MediaServerItemType type, const std::string& seriesId = {},
                                const std::string& seasonId = {}) {
        MediaServerItem i;
        i.id = id;
        i.type = type;
        // Empty ids leave the fields unset rather than set to an empty string: item("110",
        // T::Season, "100") has a series id and no season id.
        if (!seriesId.empty()) i.seriesId = seriesId;
        if (!seasonId.empty()) i.seasonId = seasonId;
        return i;
    }

    std::vector<MediaDetailType> sectionKinds() const {
        std::vector<MediaDetailType> out;
        // Kept in the page's order, so a test can check the sequence of sections as well as their
        // presence.
        for (const auto& s : page->detailTypeSections->allElements()) out.push_back(s.displayType);
        return out;
    }
    // T must be exactly the type stored in the section, otherwise any_cast throws
    // std::bad_any_cast. A kind that is not on the page gives an empty list.
    template <typename T> std::vector<T> sectionItems(MediaDetailType kind) const {
        std::vector<T> out;
        for (const auto& s : page->detailTypeSections->allElements())
            if (s.displayType == kind)
                for (const auto& i : s.items) out.push_back(std::any_cast<T>(i));
        return out;
    }
    // The detail page's requests, as the fake's route names, in order; artwork left out.
    std::vector<std::string> detailRoutes(size_t from = 0) const {
        std::vector<std::string> out;
        // A copy of the log, so requests that arrive during the loop do not change it. Pass the
        // log's earlier size as from to see just what came after that point.
        auto log = fake.requests();
        for (size_t i = from; i < log.size(); ++i)
            if (log[i].route.find("/Images/") == std::string::npos) out.push_back(log[i].route);
        return out;
    }
    static std::string text(const std::weak_ptr<UILabel>& label) {
        auto l = label.lock();
        // A label that no longer exists reads as empty text, the same as a label with nothing in
        // it.
        return l ? l->text() : std::string();
    }
    template <typename V> static bool shown(const std::weak_ptr<V>& view) {
        auto v = view.lock();
        // Looks at the view's own hidden flag, not at its superviews; a view that is gone counts
        // as not shown.
        return v && !v->isHidden();
    }
    std::vector<std::string> episodeIds() const {
        std::vector<std::string> out;
        for (const auto& e : page->episodesList) out.push_back(e.id);
        return out;
    }
};
