// Show folders as users keep them, scanned from a Local folder and from WebDAV: a tvshow.nfo
// beside season folders or beside the episodes themselves, some episodes with their own NFO and
// some without, a Specials folder, an episode NFO that spells the show otherwise. Every episode
// belongs to the show of its folder: Home's show row holds one tile per show, as many as its
// footer counts, and the show's page lists each episode in its season at its number's place.
#include "Corvane_iOS/App/Foundation/StringCipher.h"
#include "Corvane_iOS/Database/FileSourceProviderEntity.h"
#include "Corvane_iOS/Home/HomeVC.h"
#include "Corvane_iOS/Model/CloudSyncMediaItem.h"
#include "Corvane_iOS/Model/DisplayMediaItemDetail.h"
#include "Corvane_iOS/Model/MediaItemTVInfo.h"
#include "Corvane_iOS/Model/MediaItemTVSeasonInfo.h"
#include "Corvane_iOS/Model/PlaylistRecords.h"
#include "Corvane_iOS/Scraper/tests/LibraryScanTestSupport.h"
#include "tests/support/Peers.h"

#include <map>

namespace {

// One file of a layout, below the show's folder; "" for a video.
struct Entry {
    std::string path, text;
};

struct Layout {
    const char* name;
    std::vector<Entry> files;
    // Per season, its episodes' numbers in the order the show's page lists them.
    std::map<int64_t, std::vector<int64_t>> seasons;
};

std::string episodeNFO(int season, int episode, const std::string& extra = "") {
    return "<episodedetails><title>Episode " + std::to_string(episode) + "</title>" + extra + "<season>" +
           std::to_string(season) + "</season><episode>" + std::to_string(episode) +
           "</episode></episodedetails>";
}

// The layouts, each a show whose folder and files carry its title; `tag` keeps one source's titles
// apart from another's.
std::vector<Layout> layouts(const std::string& tag) {
    auto v = [](std::string path) { return Entry{std::move(path), ""}; };
    auto n = [](std::string path, std::string text) { return Entry{std::move(path), std::move(text)}; };
    const std::string a = "Tidewater" + tag, b = "Ironbridge" + tag, c = "Saltmarsh" + tag,
                      d = "Ravenglass" + tag;
    return {
        {"season folders, the middle episode without its NFO",
         {n("tvshow.nfo", "<tvshow><title>" + a + "</title></tvshow>"), v("Season 1/" + a + ".S01E01.mkv"),
          n("Season 1/" + a + ".S01E01.nfo", episodeNFO(1, 1)), v("Season 1/" + a + ".S01E02.mkv"),
          v("Season 1/" + a + ".S01E03.mkv"), n("Season 1/" + a + ".S01E03.nfo", episodeNFO(1, 3)),
          v("Season 2/" + a + ".S02E01.mkv")},
         {{1, {1, 2, 3}}, {2, {1}}}},
        {"episodes beside the tvshow.nfo, one with its NFO",
         {n("tvshow.nfo", "<tvshow><title>" + b + "</title></tvshow>"), v(b + ".S01E01.mkv"),
          v(b + ".S01E02.mkv"), n(b + ".S01E02.nfo", episodeNFO(1, 2)), v(b + ".S01E03.mkv")},
         {{1, {1, 2, 3}}}},
        {"a Specials folder, its first special without an NFO",
         {n("tvshow.nfo", "<tvshow><title>" + c + "</title></tvshow>"), v("Season 1/" + c + ".S01E01.mkv"),
          n("Season 1/" + c + ".S01E01.nfo", episodeNFO(1, 1)), v("Season 1/" + c + ".S01E02.mkv"),
          v("Specials/" + c + ".S00E01.mkv"), v("Specials/" + c + ".S00E02.mkv"),
          n("Specials/" + c + ".S00E02.nfo", episodeNFO(0, 2))},
         {{1, {1, 2}}, {0, {1, 2}}}},
        {"an episode NFO naming the show in another spelling",
         {n("tvshow.nfo", "<tvshow><title>" + d + "</title></tvshow>"), v("Season 1/" + d + ".S01E01.mkv"),
          n("Season 1/" + d + ".S01E01.nfo", episodeNFO(1, 1, "<showtitle>The " + d + " Show</showtitle>")),
          v("Season 1/" + d + ".S01E02.mkv")},
         {{1, {1, 2}}}},
    };
}

std::string showOf(const Layout& layout) {
    const auto& nfo = layout.files.front().text; // "<tvshow><title>X</title></tvshow>"
    const auto from = nfo.find("<title>") + 7;
    return nfo.substr(from, nfo.find("</title>") - from);
}

std::vector<DisplayMediaItem> tiles(const std::vector<std::any>& items) {
    std::vector<DisplayMediaItem> out;
    for (const auto& item : items)
        if (const auto* tile = std::any_cast<DisplayMediaItem>(&item)) out.push_back(*tile);
    return out;
}

class ShowFolders : public LibraryScanTest {
protected:
    static FileSource webDAVSource(const std::string& folder) {
        auto base = *URL::string(Peers::nginxURL());
        FileSourceProvider account(UUID(), "Peer dav", FileSourceProviderType::WebDAV);
        account.server = base.host().value_or("127.0.0.1");
        account.httpScheme = SchemaType::http;
        account.httpPort = base.port().value_or(80);
        account.username = aesEncrypted("");
        account.password = aesEncrypted("");
        auto& store = LocalDBManager::shared();
        bool ok = false;
        store.managedContext()->performAndWait([&] {
            store.managedContext()->insertNew<FileSourceProviderEntity>()->fill(account);
            ok = store.coreDataStack().saveContext();
        });
        EXPECT_TRUE(ok);
        const std::string published = Peers::publishDirectoryURL().substr(Peers::nginxURL().size());
        auto made = store.addFileSource("Peer", published + "/" + folder, account, std::nullopt);
        EXPECT_TRUE(made.ok());
        return *made;
    }

    // Scans the source and waits until its videos and side files are stored and every side file
    // is matched, its matching done. A side file left unmatched (today a tvshow.nfo beside the
    // episodes) ends the wait at its bound; the checks then tell what is wrong.
    void scan(const FileSource& source, size_t videos, size_t sideFiles) {
        MediaScrapper::shared().searchMediaFilesInSource(source.providerType, source);
        auto& store = LocalDBManager::shared();
        auto settled = [&] {
            if (!idle() || MediaScrapper::shared().matchLocalScrapperFilesQueue->operationCount() != 0)
                return false;
            auto items = store.getMediaItemIdWithPathBy(source.id, "/");
            auto recorded = store.fetchLocalScrapperFileInfoWithPaths(source.id, std::nullopt, std::nullopt);
            auto unmatched = store.fetchUnmatchedLocalScrapperFileInfos(source.id);
            return items && items->size() == videos && recorded && recorded->size() == sideFiles &&
                   unmatched && unmatched->empty();
        };
        EXPECT_TRUE(MainLoop::runUntil(settled, kScanWait)) << "a side file was never matched";
        // Whatever is left, the scan itself is over before the checks.
        ASSERT_TRUE(MainLoop::runUntil(
            [] {
                return idle() && MediaScrapper::shared().matchLocalScrapperFilesQueue->operationCount() == 0;
            },
            kScanWait));
    }

    // Home's show row and its footer tell one number; the full list behind the row too.
    static void expectRowAndFooterAgree() {
        const int64_t footer = LocalDBManager::shared().getDisplayMediaItemCount().at(MediaType::TV);
        auto row = tiles(HomeVC::queryItems(MediaDisplayType::allTVShows));
        EXPECT_EQ(int64_t(row.size()), std::min(footer, HomeVC::displayItemCountForEachSection));
        auto all = LocalDBManager::shared().fetchTVShowDisplayItems(-1, true, MediaSortType::resourceName,
                                                                    MediaSortOrderType::ascending);
        EXPECT_EQ(int64_t(all.size()), footer);
        for (const auto& tile : all)
            EXPECT_EQ(tile.type, MediaType::TV) << tile.title.value_or("(no title)");
    }

    // The show's one tile in the row, its page per season, and no file of it listed apart.
    static void expectShow(const Layout& layout) {
        SCOPED_TRACE(layout.name);
        const std::string show = showOf(layout);
        std::vector<DisplayMediaItem> own;
        for (const auto& tile : tiles(HomeVC::queryItems(MediaDisplayType::allTVShows)))
            if (tile.title.value_or("").find(show) != std::string::npos) own.push_back(tile);
        ASSERT_EQ(own.size(), 1u) << "the show's files make " << own.size() << " tiles";
        EXPECT_EQ(own.front().title, show);
        EXPECT_EQ(own.front().type, MediaType::TV);
        for (const auto& tile : tiles(HomeVC::queryItems(MediaDisplayType::others)))
            EXPECT_EQ(tile.title.value_or("").find(show), std::string::npos)
                << tile.title.value_or("") << " is listed as a plain video";

        std::vector<int64_t> seasonOrder;
        for (const auto& [number, episodes] : layout.seasons)
            if (number != 0) seasonOrder.push_back(number);
        if (layout.seasons.count(0)) seasonOrder.push_back(0);
        auto page = LocalDBManager::shared().fetchDisplayMediaItemDetail(own.front());
        EXPECT_EQ(page.seasonNumberList, seasonOrder);
        for (const auto& [number, episodes] : layout.seasons) {
            SCOPED_TRACE("season " + std::to_string(number));
            DisplayMediaItem inSeason = own.front();
            inSeason.seasonNumber = number;
            auto detail = LocalDBManager::shared().fetchDisplayMediaItemDetail(inSeason);
            ASSERT_TRUE(detail.tvInfo && detail.tvInfo->seasonInfoList);
            std::vector<int64_t> listed;
            for (const auto& season : *detail.tvInfo->seasonInfoList) {
                if (season.seasonNumber != number || !season.episodeInfoList) continue;
                for (const auto& episode : *season.episodeInfoList) {
                    listed.push_back(episode.episodeNumber);
                    EXPECT_TRUE(episode.mediaItem) << "episode " << episode.episodeNumber << " has no file";
                }
            }
            EXPECT_EQ(listed, episodes);
        }

        // The show put into a playlist: every file, in season and episode order.
        std::vector<std::pair<int64_t, int64_t>> expected, queued;
        for (const auto& [number, episodes] : layout.seasons)
            for (int64_t episode : episodes)
                expected.emplace_back(number, episode);
        auto& store = LocalDBManager::shared();
        auto list = store.addPlaylist(show);
        ASSERT_TRUE(list.ok() && *list);
        ASSERT_TRUE(store.addToPlaylist({own.front()}, **list));
        auto stored = store.fetchPlaylist((*list)->id);
        ASSERT_TRUE(stored.ok() && *stored);
        for (const auto& entry : (*stored)->mediaItems.value_or(std::vector<PlaylistMediaItem>{})) {
            auto item = store.fetchMediaItem(entry.mediaItemId, false);
            ASSERT_TRUE(item.ok() && *item);
            queued.emplace_back((*item)->seasonNumber, (*item)->episodeNumber);
        }
        EXPECT_EQ(queued, expected);
    }

    static void writeLayouts(const fs::path& root, const std::vector<Layout>& all, size_t& videos,
                             size_t& sideFiles) {
        for (const auto& layout : all)
            for (const auto& file : layout.files) {
                write(root / showOf(layout) / file.path, file.text.empty() ? "video" : file.text);
                (file.text.empty() ? videos : sideFiles) += 1;
            }
    }
};

TEST_F(ShowFolders, EveryEpisodeBelongsToTheShowOfItsFolder) {
    Peers::requireNginx();
    struct Source {
        const char* kind;
        std::string tag;
    } sources[] = {{"a Local folder", "Local"}, {"a WebDAV folder", "Dav"}};
    const std::string name = letterName("showfolders");
    const fs::path published = fs::path(Peers::publishDirectory()) / name;
    struct Cleanup {
        fs::path path;
        ~Cleanup() { fs::remove_all(path); }
    } cleanup{published};
    for (const auto& s : sources) {
        SCOPED_TRACE(s.kind);
        const auto all = layouts(s.tag);
        size_t videos = 0, sideFiles = 0;
        const bool dav = s.tag == "Dav";
        const fs::path root = dav ? published : tree();
        writeLayouts(root, all, videos, sideFiles);
        const FileSource source = dav ? webDAVSource(name) : localSource(root);
        scan(source, videos, sideFiles);
        if (HasFatalFailure()) return;
        expectRowAndFooterAgree();
        for (const auto& layout : all)
            expectShow(layout);
    }
}

} // namespace
