// The full scan of SMB, WebDAV and Dropbox sources through their real providers: the loopback
// smbd and nginx, and the Dropbox provider against its in-process fake with a token renewal.
// Also what a scan does with an account it cannot use, and with a server that does not answer,
// and the user's own NFO files and artwork read where each kind of source keeps them.
#include "ArdoFileProvider/Drives/DropboxFileProvider.h"
#include "Corvane_iOS/App/Foundation/DateTexts.h"
#include "Corvane_iOS/App/Foundation/StringCipher.h"
#include "Corvane_iOS/Database/FileSourceProviderEntity.h"
#include "Corvane_iOS/Home/HomeVC.h"
#include "Corvane_iOS/Lists/LibraryItemActions.h"
#include "Corvane_iOS/Model/DisplayMediaItemDetail.h"
#include "Corvane_iOS/Model/CXSettings.h"
#include "Corvane_iOS/Scraper/tests/LibraryScanTestSupport.h"
#include "Corvane_iOS/Sync/CloudPushChannel.h"
#include "Corvane_iOS/Sync/SyncEngine.h"
#include "Platform/Foundation/URLSessionTrust.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/UIKit/UIImage.h"
#include "tests/support/DriveFakeDropbox.h"
#include "tests/support/Peers.h"
#include "tests/support/SmbPeer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using T = FileSourceProviderType;
using Q = MediaScrapper::ObservedQueue;

// A loopback port that nothing listens on.
int deadPort() {
    // A port is found by letting the system choose a free one and then giving it up. Since
    // listen() is not called, a later connection to it is refused.
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // sin_port is still zero from the initialisation, which asks the system to pick a free port.
    // Only getsockname below tells which one it chose.
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    close(fd);
    // The port is stored in network byte order, so it is converted before it goes into a URL or an
    // account.
    return ntohs(address.sin_port);
}

// Builds accounts and sources directly in the local store and runs the app's own scan on them. Its
// helpers accept incomplete accounts on purpose, since the tests below also scan with those.
class PeerScan : public LibraryScanTest {
protected:
    // The account as given, stored without the sign-in forms' checks.
    static FileSourceProvider insert(FileSourceProvider account) {
        auto& store = LocalDBManager::shared();
        bool ok = false;
        // The block runs to its end before the call returns, so ok can be read right after it and
        // the account is saved before a source refers to it.
        store.managedContext()->performAndWait([&] {
            store.managedContext()->insertNew<FileSourceProviderEntity>()->fill(account);
            ok = store.coreDataStack().saveContext();
        });
        EXPECT_TRUE(ok);
        return account;
    }
    // The share is given for SMB sources. The other kinds leave it empty and have only the path.
    static FileSource source(const FileSourceProvider& account, const std::string& path,
                             std::optional<std::string> share = std::nullopt) {
        auto made = LocalDBManager::shared().addFileSource("Peer", path, account, share);
        EXPECT_TRUE(made.ok());
        return *made;
    }
    static FileSourceProvider smbAccount(std::string server, std::string user, std::string password) {
        FileSourceProvider account(UUID(), "Peer share", T::SMB);
        account.server = std::move(server);
        account.username = aesEncrypted(user);
        account.password = aesEncrypted(password);
        return insert(account);
    }
    // A scan needs the scheme and the port as well as the host.
    // MissingOrUnreadableAccountDataStartsNothingSilently shows that an account lacking either
    // starts nothing.
    static FileSourceProvider webDAVAccount(std::string server, int port, std::string user,
                                            std::string password) {
        FileSourceProvider account(UUID(), "Peer dav", T::WebDAV);
        account.server = std::move(server);
        account.httpScheme = SchemaType::http;
        account.httpPort = port;
        account.username = aesEncrypted(user);
        account.password = aesEncrypted(password);
        return insert(account);
    }

    // Holds the scrapes, scans, and waits until the walk's bookkeeping is done.
    bool scanHeld(const FileSource& s) {
        // Scrapes are held before the scan starts, so the found files stay in the queues where a
        // test can read them. The caller has to release them with holdScrapes(false) before it
        // waits for the scan to finish.
        holdScrapes(true);
        MediaScrapper::shared().searchMediaFilesInSource(s.providerType, s);
        return MainLoop::runUntil([&] { return MediaScrapper::shared().hasQueueObserver(Q::movieScrape); },
                                  kScanWait);
    }
    // A library folder as a user keeps one: a movie with its NFO and poster, a show with its
    // tvshow.nfo, its poster and a season poster beside the folder of its episode (with the
    // episode's own NFO, which joins a file the scrape did not know to its show).
    static void writeLibraryFolder(const fs::path& root, const std::string& movie, const std::string& year,
                                   const std::string& show) {
        // The shade changes the pixels and with them the bytes of the file, so the movie, show and
        // season posters can be told apart.
        auto poster = [](const fs::path& path, uint8_t shade) {
            fs::create_directories(path.parent_path());
            auto image = UIImage::filledBGRA(20, 30, [shade](uint8_t* pixels, int stride) {
                for (int y = 0; y < 30; ++y)
                    for (int x = 0; x < 20; ++x) {
                        // Rows are stride bytes apart, which may be more than the 20 * 4 = 80
                        // bytes the pixels take up. With a stride of 80, the pixel at x 3, y 2
                        // starts at byte 2 * 80 + 3 * 4 = 172.
                        uint8_t* p = pixels + y * stride + x * 4;
                        p[0] = shade, p[1] = 40, p[2] = 200, p[3] = 255;
                    }
                return true;
            });
            ASSERT_TRUE(image);
            // writePNG returns an error when it fails, so an empty optional means the file was
            // written.
            ASSERT_FALSE(image->writePNG(path.string()).has_value());
        };
        // The video, its NFO and its poster share this base, which is how the side files are
        // matched to the video. "Ronin" and "1998" give Ronin.1998.mkv, Ronin.1998.nfo and
        // Ronin.1998-poster.png.
        const std::string base = movie + "." + year;
        write(root / (base + ".mkv"));
        write(root / (base + ".nfo"), "<movie><title>" + movie + "</title><premiered>" + year +
                                          "-06-01</premiered><plot>A plot.</plot></movie>");
        poster(root / (base + "-poster.png"), 10);
        write(root / show / "Season 1" / (show + ".S01E01.mkv"));
        write(root / show / "Season 1" / (show + ".S01E01.nfo"),
              "<episodedetails><title>Pilot</title><season>1</season><episode>1</episode></episodedetails>");
        // Holds only the title: season and episode come from the episode's own NFO one folder
        // further down.
        write(root / show / "tvshow.nfo", "<tvshow><title>" + show + "</title></tvshow>");
        poster(root / show / "poster.png", 90);
        poster(root / show / "season01-poster.png", 170);
    }
};

TEST_F(PeerScan, AnSMBShareIsWalkedAndItsNewVideosQueued) {
    SmbPeer::require();
    SmbPeer::isolateHome();
    auto folder = SmbPeer::makeFolder();
    write(fs::path(folder.local) / "Heat.1995.mkv");
    write(fs::path(folder.local) / "Dark" / "Season 1" / "Dark.S01E03.mkv");
    // An NFO lies beside the videos, yet the queues are compared as whole lists below, so it must
    // not be queued as something to scrape.
    write(fs::path(folder.local) / "Heat.1995.nfo", "<movie/>");
    auto account = smbAccount(SmbPeer::url(), SmbPeer::user(), SmbPeer::password());
    auto share = source(account, folder.path, std::string("media"));
    ASSERT_TRUE(scanHeld(share));
    auto& scrapper = MediaScrapper::shared();
    // The names decide the queue: Heat.1995 goes to the movies, and the S01E03 in the other name
    // sends it to the shows. The scrapes are still held, so both lists can be read without a race.
    EXPECT_EQ(queuedNames(scrapper.movieScrapeQueue()), std::vector<std::string>{"Heat.1995.mkv"});
    EXPECT_EQ(queuedNames(scrapper.tvScrapeQueue()), std::vector<std::string>{"Dark.S01E03.mkv"});
    EXPECT_EQ(count(kScrapperStart), 1);
    holdScrapes(false);
    ASSERT_TRUE(waitFinished());
    EXPECT_EQ(count(kScrapperFinished), 1);
    // The scan has connected with the password by now, so this covers the lines logged while
    // connecting and walking too.
    EXPECT_EQ(logText().find(SmbPeer::password()), std::string::npos);
}

TEST_F(PeerScan, AWebDAVFolderIsWalkedAndItsNewVideosQueued) {
    Peers::requireNginx();
    const std::string name = letterName("scan");
    const fs::path local = fs::path(Peers::publishDirectory()) / name;
    write(local / "Alien.1979.mkv");
    write(local / "Show" / "Show.S02E01.mp4");
    // A failed ASSERT returns from the test at once. The destructor removes the published folder
    // on that way out as well.
    struct Cleanup {
        fs::path path;
        ~Cleanup() { fs::remove_all(path); }
    } cleanup{local};
    auto base = *URL::string(Peers::nginxURL());
    auto account = webDAVAccount(base.host().value_or("127.0.0.1"), base.port().value_or(80), "", "");
    // Cuts the server's own URL off the front of the published folder's, leaving the path on the
    // server that a WebDAV source is stored with. The scheme, host and port are kept in the
    // account.
    const std::string published = Peers::publishDirectoryURL().substr(Peers::nginxURL().size());
    auto dav = source(account, published + "/" + name);
    ASSERT_TRUE(scanHeld(dav));
    auto& scrapper = MediaScrapper::shared();
    EXPECT_EQ(queuedNames(scrapper.movieScrapeQueue()), std::vector<std::string>{"Alien.1979.mkv"});
    EXPECT_EQ(queuedNames(scrapper.tvScrapeQueue()), std::vector<std::string>{"Show.S02E01.mp4"});
    holdScrapes(false);
    ASSERT_TRUE(waitFinished());
    EXPECT_EQ(count(kScrapperStart), 1);
    EXPECT_EQ(count(kScrapperFinished), 1);
}

// No side file waits to be matched.
bool matchingDone() { return MediaScrapper::shared().matchLocalScrapperFilesQueue->operationCount() == 0; }

// The three values the side files supply, copied out of a home row's item so that a check does not
// depend on the rest of it.
struct HomeTile {
    std::string title;
    std::optional<Date> releaseDate;
    std::optional<URL> poster;
};

std::optional<HomeTile> homeTile(MediaDisplayType row, const std::string& title) {
    for (const auto& item : HomeVC::queryItems(row)) {
        // The pointer form of any_cast gives null for an item of another type, so such items are
        // passed over instead of raising an exception.
        if (auto* tile = std::any_cast<DisplayMediaItem>(&item); tile && tile->title == title)
            return HomeTile{title, tile->releaseDate, tile->posterImage};
    }
    return std::nullopt;
}

// A Local folder outside Documents names the user's own files; the side files of an SMB share
// and a WebDAV folder are copied below Documents. All are read, so the home rows carry the NFOs'
// titles and years and the posters beside the videos.
TEST_F(PeerScan, SideFilesAreReadWhereTheirSourceKeepsThem) {
    Peers::requireNginx();
    SmbPeer::require();
    SmbPeer::isolateHome();
    CXSettings::setUseLocalScrapperNfoFirst(true);
    // The setting is global, and a later test asserts that it is off. The destructor turns it off
    // again even when an ASSERT ends the test early.
    struct Restore {
        ~Restore() { CXSettings::setUseLocalScrapperNfoFirst(false); }
    } restore;
    const std::string name = letterName("sidefiles");
    // Beside the container, as ~/Videos is beside ~/.local/share/lumora.
    const fs::path own = fs::path(std::getenv("LUMORA_HOME")) / "Videos" / name;
    const fs::path published = fs::path(Peers::publishDirectory()) / name;
    struct Cleanup {
        fs::path a, b;
        ~Cleanup() {
            fs::remove_all(a);
            fs::remove_all(b);
        }
    } cleanup{own, published};
    const auto share = SmbPeer::makeFolder();
    // Each source gets titles of its own, so a tile found by its title shows which source it came
    // from.
    writeLibraryFolder(own, "Ronin", "1998", "Fargo");
    writeLibraryFolder(published, "Collateral", "2004", "Deadwood");
    writeLibraryFolder(share.local, "Thief", "1981", "Luther");

    auto local = localSource(own, "Videos");
    // An empty value means that the folder is not below Documents. The later check that the poster
    // is the user's own file rests on this.
    ASSERT_FALSE(local.relativePathForDocumentsSandBox) << "the folder must lie outside Documents";
    auto base = *URL::string(Peers::nginxURL());
    auto davAccount = webDAVAccount(base.host().value_or("127.0.0.1"), base.port().value_or(80), "", "");
    auto dav = source(davAccount, Peers::publishDirectoryURL().substr(Peers::nginxURL().size()) + "/" + name);
    auto smb = source(smbAccount(SmbPeer::url(), SmbPeer::user(), SmbPeer::password()), share.path,
                      std::string("media"));
    struct Expected {
        FileSource source;
        std::string movie, year, show;
        // Tells where the posters must lie: below Documents for the two network sources, in the
        // user's own folder for the local one.
        bool copied;
    } cases[] = {{local, "Ronin", "1998", "Fargo", false},
                 {dav, "Collateral", "2004", "Deadwood", true},
                 {smb, "Thief", "1981", "Luther", true}};
    // One source after another, as a user adds them: each scan ends with its side files matched.
    for (const auto& c : cases) {
        MediaScrapper::shared().searchMediaFilesInSource(c.source.providerType, c.source);
        // Asks the home rows anew on each turn of the main loop. The poster is required as well as
        // the title, as a tile may be there before its artwork has been matched.
        auto shown = [&] {
            auto movie = homeTile(MediaDisplayType::allMovies, c.movie);
            auto show = homeTile(MediaDisplayType::allTVShows, c.show);
            return movie && movie->poster && show && show->poster;
        };
        EXPECT_TRUE(MainLoop::runUntil(shown, kScanWait))
            << c.movie << ": the home rows never showed its side files";
        // The next source is added only once this one's work has ended, so the scans do not
        // overlap.
        ASSERT_TRUE(MainLoop::runUntil([&] { return idle(); }, kScanWait));
    }
    // The closing slash makes the comparison match the folder itself and not another one whose
    // name merely begins with "Documents". A result of 0 from rfind(documents, 0) means that the
    // path starts with it.
    const std::string documents = std::string(std::getenv("LUMORA_HOME")) + "/Documents/";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.movie);
        auto movie = homeTile(MediaDisplayType::allMovies, c.movie);
        ASSERT_TRUE(movie);
        ASSERT_TRUE(movie->releaseDate);
        EXPECT_EQ(yearString(*movie->releaseDate), c.year);
        auto show = homeTile(MediaDisplayType::allTVShows, c.show);
        ASSERT_TRUE(show);
        for (const auto& poster : {movie->poster, show->poster}) {
            ASSERT_TRUE(poster);
            const std::string path = poster->path();
            // The user's own file for the folder outside Documents, the copy for the shares.
            if (c.copied)
                EXPECT_EQ(path.rfind(documents, 0), 0u) << path;
            else
                EXPECT_EQ(path.rfind(own.string() + "/", 0), 0u) << path;
            // The path alone would not show that a file is there. Reading it as an image does, for
            // the copies and for the user's own file alike.
            EXPECT_TRUE(UIImage::fromFile(path)) << path;
        }
    }
}

// A film and a show with their NFOs and posters put into a source after its first scan: the refresh
// that finds the videos also reads their side files, as the first scan did, and the home rows show
// the NFOs' titles and the posters. A folder beside the container and one inside Documents.
TEST_F(PeerScan, SideFilesAddedAfterTheFirstScanAreReadByTheRefresh) {
    CXSettings::setUseLocalScrapperNfoFirst(true);
    struct Restore {
        ~Restore() { CXSettings::setUseLocalScrapperNfoFirst(false); }
    } restore;
    // The two rounds differ in where the folder lies. Their titles differ too, so the second
    // cannot find tiles that the first one made.
    struct Case {
        bool inDocuments;
        std::string first, firstShow, later, year, laterShow;
    } cases[] = {{false, "Coherence", "Severance", "Sorcerer", "1977", "Taxi"},
                 {true, "Gattaca", "Carnivale", "Brazil", "1985", "Rome"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.later);
        const fs::path root = c.inDocuments ? tree()
                                            : fs::path(std::getenv("LUMORA_HOME")) / "Videos" /
                                                  letterName("later");
        struct Cleanup {
            fs::path path;
            ~Cleanup() { fs::remove_all(path); }
        } cleanup{root};
        writeLibraryFolder(root, c.first, "2013", c.firstShow);
        auto local = localSource(root, "Videos");
        // As the app's cloud pushes do on an add: a refresh walks only the sources listed there.
        ASSERT_TRUE(SyncEngine::shared().refreshCachedFileSources(&LocalDBManager::shared()));
        MediaScrapper::shared().searchMediaFilesInSource(local.providerType, local);
        ASSERT_TRUE(MainLoop::runUntil(
            [&] { return homeTile(MediaDisplayType::allMovies, c.first).has_value() && matchingDone(); },
            kScanWait));
        // Everything the first scan started must have ended before the later files are written.
        // Otherwise the scan itself could pick them up, and the refresh would not be what is
        // tested.
        ASSERT_TRUE(MainLoop::runUntil([&] { return idle(); }, kScanWait));

        // Beside the first ones, at the source's top.
        writeLibraryFolder(root, c.later, c.year, c.laterShow);
        // With no value for the last two arguments, the refresh covers the source as a whole.
        MediaScrapper::shared().refreshMediaItemFiles(local, std::nullopt, std::nullopt);
        auto shown = [&] {
            auto movie = homeTile(MediaDisplayType::allMovies, c.later);
            auto show = homeTile(MediaDisplayType::allTVShows, c.laterShow);
            return movie && movie->poster && show && show->poster && matchingDone();
        };
        EXPECT_TRUE(MainLoop::runUntil(shown, kScanWait)) << "the later film's side files were never read";
        auto movie = homeTile(MediaDisplayType::allMovies, c.later);
        ASSERT_TRUE(movie && movie->releaseDate);
        EXPECT_EQ(yearString(*movie->releaseDate), c.year);
        // Waits until no source is being refreshed, because the end of this round deletes the
        // folder that the refresh walks.
        ASSERT_TRUE(MainLoop::runUntil(
            [] { return MediaScrapper::shared().refreshingFileSourceTargetList->isEmpty(); }, kScanWait));
    }
}

// Returns the whole item where homeTile copies out three of its fields. The store and the rescan
// action need the item itself.
std::optional<DisplayMediaItem> movieTile(const std::string& title) {
    for (const auto& item : HomeVC::queryItems(MediaDisplayType::allMovies))
        if (auto* tile = std::any_cast<DisplayMediaItem>(&item); tile && tile->title == title) return *tile;
    return std::nullopt;
}

// A file that cannot be opened gives an empty string, so comparing it with a real poster's bytes
// fails without raising an error.
std::string fileBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Films whose side files are edited in their source while the app runs, in a Local folder, a
// WebDAV folder and an SMB share: an NFO rewritten in place with the same size and a newer date,
// one rewritten with another size, a poster replaced. The source's refresh and then the film's own
// refresh read each changed file again, and the films show the new plot and poster with their
// position and watched mark kept; a film whose side files did not change is not read again.
TEST_F(PeerScan, SideFilesChangedInTheirSourceAreReadAgainByTheRefreshes) {
    Peers::requireNginx();
    SmbPeer::require();
    SmbPeer::isolateHome();
    CXSettings::setUseLocalScrapperNfoFirst(true);
    struct Restore {
        ~Restore() { CXSettings::setUseLocalScrapperNfoFirst(false); }
    } restore;
    const std::string name = letterName("changed");
    const fs::path own = fs::path(std::getenv("LUMORA_HOME")) / "Videos" / name;
    const fs::path published = fs::path(Peers::publishDirectory()) / name;
    struct Cleanup {
        fs::path a, b;
        ~Cleanup() {
            fs::remove_all(a);
            fs::remove_all(b);
        }
    } cleanup{own, published};
    const auto share = SmbPeer::makeFolder();
    auto base = *URL::string(Peers::nginxURL());
    auto davAccount = webDAVAccount(base.host().value_or("127.0.0.1"), base.port().value_or(80), "", "");
    // Only the plot changes between two versions of one film's NFO, so the file keeps its size
    // exactly when the plots are equally long.
    auto nfo = [](const std::string& title, const std::string& year, const std::string& plot) {
        return "<movie><title>" + title + "</title><premiered>" + year + "-06-01</premiered><plot>" + plot +
               "</plot></movie>";
    };
    auto poster = [](const fs::path& path, uint8_t shade) {
        auto image = UIImage::filledBGRA(20, 30, [shade](uint8_t* pixels, int stride) {
            for (int y = 0; y < 30; ++y)
                for (int x = 0; x < 20; ++x) {
                    uint8_t* p = pixels + y * stride + x * 4;
                    p[0] = shade, p[1] = 40, p[2] = 200, p[3] = 255;
                }
            return true;
        });
        ASSERT_TRUE(image);
        ASSERT_FALSE(image->writePNG(path.string()).has_value());
    };
    // Rewrites the file with a date two minutes after the one it had: whole seconds apart, as
    // WebDAV's dates are, however fast the rounds follow one another.
    auto rewrite = [](const fs::path& path, const std::function<void()>& writeNew) {
        // The old date has to be read before the new content is written, since writing sets the
        // date to the present. The new date is counted from the old one, so the first round moves
        // a file by 120 seconds and the second by 240 in all.
        const auto was = fs::last_write_time(path);
        writeNew();
        fs::last_write_time(path, was + std::chrono::seconds(120));
    };
    struct Case {
        const char* kind;
        fs::path root; // where the test writes the source's files
        // A function, not a finished source, because the source is to be added only after its
        // films have been written.
        std::function<FileSource()> add;
    } cases[] = {
        {"local", own, [&] { return localSource(own, "Videos"); }},
        {"webdav", published,
         [&] {
             return source(davAccount, Peers::publishDirectoryURL().substr(Peers::nginxURL().size()) + "/" + name);
         }},
        {"smb", share.local,
         [&] {
             return source(smbAccount(SmbPeer::url(), SmbPeer::user(), SmbPeer::password()), share.path,
                           std::string("media"));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        // The four films share one folder. In the second round the edited film's own refresh is
        // therefore expected to bring in the changes to its neighbours as well.
        const fs::path films = c.root / "Films";
        fs::create_directories(films);
        // Titles of this run only: the home rows hold every earlier run's films too.
        const std::string suffix = std::string(" ") + c.kind + " " + letterName("").substr(1, 6);
        const std::string edited = "Edited" + suffix, rewritten = "Rewritten" + suffix,
                          reposter = "Reposter" + suffix, kept = "Kept" + suffix;
        for (const auto& [title, year] : {std::pair{edited, "2001"}, {rewritten, "2002"}, {reposter, "2003"},
                                          {kept, "2004"}}) {
            // Each video holds its own title, so no two films have the same content.
            write(films / (title + "." + year + ".mkv"), "video of " + title);
            write(films / (title + "." + year + ".nfo"), nfo(title, year, "Plot one."));
        }
        poster(films / (reposter + ".2003-poster.png"), 10);
        poster(films / (kept + ".2004-poster.png"), 60);
        auto library = c.add();
        // As the app's cloud pushes do on an add: a refresh walks only the sources listed there.
        ASSERT_TRUE(SyncEngine::shared().refreshCachedFileSources(&LocalDBManager::shared()));
        MediaScrapper::shared().searchMediaFilesInSource(library.providerType, library);
        // Posters are required only for the two films that were given one. The other two have an
        // NFO alone and would never meet that condition.
        auto listed = [&] {
            for (const auto& title : {edited, rewritten})
                if (!movieTile(title)) return false;
            for (const auto& title : {reposter, kept})
                if (auto tile = homeTile(MediaDisplayType::allMovies, title); !tile || !tile->poster) return false;
            return matchingDone();
        };
        // The text after the assertion is put together only if it fails. It then lists each film
        // as having a poster, having none, or missing altogether, which shows how far the scan
        // came.
        ASSERT_TRUE(MainLoop::runUntil(listed, kScanWait)) << "the first scan never read the side files:" << [&] {
            std::string seen;
            for (const auto& title : {edited, rewritten, reposter, kept}) {
                auto tile = homeTile(MediaDisplayType::allMovies, title);
                seen += " " + title + (tile ? (tile->poster ? " (poster)" : " (no poster)") : " (none)");
            }
            return seen + (matchingDone() ? "" : ", matching");
        }();
        ASSERT_TRUE(MainLoop::runUntil([&] { return idle(); }, kScanWait));

        auto& store = LocalDBManager::shared();
        // The items as they are before any edit. Their IDs are looked up again after each refresh,
        // which shows that the items were updated and not replaced by new ones without play state.
        const auto editedTile = *movieTile(edited), rewrittenTile = *movieTile(rewritten);
        ASSERT_TRUE(store.updateMediaItemsProgress({editedTile.mediaItemID}, 0.62));
        ASSERT_TRUE(store.setWatched(rewrittenTile, true));
        // Reads the plot afresh from the store on each call, so it can be polled. When a step
        // finds nothing, the bracketed text cannot equal a real plot, and it says in the failure
        // message which step that was.
        auto plotOf = [&](const std::string& title) -> std::string {
            auto tile = movieTile(title);
            if (!tile) return "(no tile)";
            auto detail = store.fetchDisplayMediaItemDetail(*tile);
            if (!detail.movieMediaItem || !detail.movieMediaItem->movieInfo) return "(no record)";
            return detail.movieMediaItem->movieInfo->overview.value_or("(no plot)");
        };
        ASSERT_EQ(plotOf(edited), "Plot one.");
        // The kept film's side files as recorded: a file read again would be recorded anew.
        auto recordOf = [&](const std::string& file) {
            auto all = store.fetchLocalScrapperFileInfoWithPaths(library.id, std::nullopt, std::nullopt);
            EXPECT_TRUE(all.ok());
            for (const auto& light : all.ok() ? *all : std::vector<LocalScrapperFileInfoWithPath>{})
                if (fs::path(light.realPath).filename() == file) {
                    auto row = store.fetchLocalScrapperFileInfo(library.id, light.path);
                    if (row.ok() && *row) return **row;
                }
            ADD_FAILURE() << file << " is not recorded";
            return LocalScrapperFileInfo{};
        };
        const auto keptNFO = recordOf(kept + ".2004.nfo"), keptPoster = recordOf(kept + ".2004-poster.png");
        // The number of side files recorded before any edit. A changed file must update its own
        // record, so this number has to be the same after each round.
        const size_t recordCount =
            store.fetchLocalScrapperFileInfoWithPaths(library.id, std::nullopt, std::nullopt)->size();

        struct Round {
            const char* refresh;
            bool wholeSource; // else the film's own
            // The first text has nine characters in both rounds, like "Plot one.", so that NFO
            // keeps its size. Each round's texts also differ from those before, so the round
            // cannot be satisfied by what was already shown.
            std::string samePlot, longerPlot;
            uint8_t shade;
        } rounds[] = {{"the source's refresh", true, "Plot two.", "A longer plot, read on the first refresh.", 140},
                      {"the film's refresh", false, "Plot six.", "Longer again: the plot read on the film's refresh.",
                       220}};
        for (const auto& round : rounds) {
            SCOPED_TRACE(round.refresh);
            // In place: the same number of bytes, only the date tells.
            const fs::path sameSize = films / (edited + ".2001.nfo");
            const auto before = fs::file_size(sameSize);
            rewrite(sameSize, [&] { write(sameSize, nfo(edited, "2001", round.samePlot)); });
            // If the size changed as well, the refresh could notice the edit by that, and the case
            // of a newer date alone would go untested.
            ASSERT_EQ(fs::file_size(sameSize), before);
            const fs::path longer = films / (rewritten + ".2002.nfo");
            rewrite(longer, [&] { write(longer, nfo(rewritten, "2002", round.longerPlot)); });
            const fs::path art = films / (reposter + ".2003-poster.png");
            rewrite(art, [&] { poster(art, round.shade); });
            // Read after the rewrite, so these are the bytes that the film's shown poster must
            // have once the refresh is done.
            const std::string newArt = fileBytes(art);

            if (round.wholeSource)
                MediaScrapper::shared().refreshMediaItemFiles(library, std::nullopt, std::nullopt);
            else
                LibraryItemActions::rescanFolders(*movieTile(edited));
            // The poster is compared by content and not by path, since a replaced poster may well
            // be shown from the same path as before.
            auto followed = [&] {
                auto shown = homeTile(MediaDisplayType::allMovies, reposter);
                return plotOf(edited) == round.samePlot && plotOf(rewritten) == round.longerPlot && shown &&
                       shown->poster && fileBytes(shown->poster->path()) == newArt && matchingDone();
            };
            EXPECT_TRUE(MainLoop::runUntil(followed, kScanWait))
                << "plots: \"" << plotOf(edited) << "\", \"" << plotOf(rewritten) << "\"";
            // The checks below say that some things did not change, and such checks would also
            // hold while work was still waiting. So the scan, the refresh list and the matching
            // must all have come to rest first.
            ASSERT_TRUE(MainLoop::runUntil(
                [&] { return idle() && MediaScrapper::shared().refreshingFileSourceTargetList->isEmpty() &&
                             matchingDone(); },
                kScanWait));

            // The same items, their play state as it was.
            auto first = store.fetchMediaItem(editedTile.mediaItemID, false);
            ASSERT_TRUE(first.ok() && *first) << "the edited film's item went";
            // The progress was set to 0.62 before the first round and not touched since, so
            // reading the NFO anew must have left it alone.
            EXPECT_DOUBLE_EQ((*first)->progress, 0.62);
            auto second = store.fetchMediaItem(rewrittenTile.mediaItemID, false);
            ASSERT_TRUE(second.ok() && *second) << "the rewritten film's item went";
            EXPECT_TRUE((*second)->watched);
            EXPECT_EQ(plotOf(kept), "Plot one.");
            for (const auto& [was, file] : {std::pair{&keptNFO, kept + ".2004.nfo"},
                                            {&keptPoster, kept + ".2004-poster.png"}}) {
                auto now = recordOf(file);
                // The same ID and the same update date together mean that the record was neither
                // replaced nor written again.
                EXPECT_EQ(now.id, was->id) << file;
                EXPECT_EQ(now.updateDate, was->updateDate) << file << " was read again unchanged";
            }
            EXPECT_EQ(store.fetchLocalScrapperFileInfoWithPaths(library.id, std::nullopt, std::nullopt)->size(),
                      recordCount)
                << "a changed file recorded twice";
        }
    }
}

// "Prefer local NFO files" off (its default) chooses the online record where both exist; where the
// side files gave the only record, the item shows it, not its file name.
TEST_F(PeerScan, WithTheSettingOffTheSideFileRecordIsShownWhereItIsTheOnlyOne) {
    // The test depends on the default, so it stops here if another test left the setting on.
    ASSERT_FALSE(CXSettings::useLocalScrapperNfoFirst());
    const fs::path own = fs::path(std::getenv("LUMORA_HOME")) / "Videos" / letterName("only");
    struct Cleanup {
        fs::path path;
        ~Cleanup() { fs::remove_all(path); }
    } cleanup{own};
    writeLibraryFolder(own, "Primer", "2004", "Utopia");
    // The proxy knows this one (as Heat); its own NFO calls it otherwise.
    sharedScrapperProxy().serveFile("scrape/movie", "Manhunter.1986", ScrapperProxyFake::movieMatch());
    write(own / "Manhunter.1986.mkv");
    write(own / "Manhunter.1986.nfo", "<movie><title>Manhunter</title><premiered>1986-08-15</premiered></movie>");
    auto local = localSource(own, "Videos");
    MediaScrapper::shared().searchMediaFilesInSource(local.providerType, local);
    // Waits for both kinds of result: Primer and Utopia, which only their side files describe, and
    // Heat, which comes from the proxy.
    auto shown = [] {
        auto movie = homeTile(MediaDisplayType::allMovies, "Primer");
        auto show = homeTile(MediaDisplayType::allTVShows, "Utopia");
        return movie && movie->poster && show && show->poster && homeTile(MediaDisplayType::allMovies, "Heat") &&
               matchingDone();
    };
    EXPECT_TRUE(MainLoop::runUntil(shown, kScanWait)) << "the side files' records were not shown";
    ASSERT_TRUE(MainLoop::runUntil([&] { return idle(); }, kScanWait));
    auto movie = homeTile(MediaDisplayType::allMovies, "Primer");
    ASSERT_TRUE(movie && movie->releaseDate);
    EXPECT_EQ(yearString(*movie->releaseDate), "2004");
    // Checked only after the scan has come to rest, because before that the title could be absent
    // merely for not having been read yet.
    EXPECT_FALSE(homeTile(MediaDisplayType::allMovies, "Manhunter")) << "the setting chose the online record";
    for (const auto& name : {"Primer.2004", "Utopia.S01E01", "Manhunter.1986"})
        EXPECT_FALSE(homeTile(MediaDisplayType::others, name)) << name << " listed by its file name";
}

// Extends the peer tests with a Dropbox fake made of two servers, one for the API and one for file
// content. The provider finds them through two settings, which exist only while a test of this
// class runs.
class DropboxScan : public PeerScan {
protected:
    void SetUp() override {
        PeerScan::SetUp();
        ASSERT_TRUE(URLSessionTrust::trustCertificateAuthorities(DriveFake::caCertificateFile()));
        ASSERT_TRUE(api.ready() && content.ready());
        UserDefaults::standard()->set(api.baseURL().c_str(), DropboxFileProvider::apiHostSettingKey);
        UserDefaults::standard()->set(content.baseURL().c_str(), DropboxFileProvider::contentHostSettingKey);
        // The token endpoint shares the API host.
        api.route("POST", "/oauth2/token", [](const DriveFake::Request& r) {
            // Accepts only the refresh token that dropboxAccount stores. A renewal thus succeeds
            // only if the token was deciphered and sent correctly; anything else gets a 400.
            if (r.formField("refresh_token").value_or("") != "dropbox-refresh")
                return DriveFake::Response::json(R"({"error":"invalid_grant"})", 400);
            // The renewed token is the one the fake drive was constructed to accept, so a scan
            // that went on with the stored token would be refused. The lifetime of 14400 seconds
            // is four hours.
            return DriveFake::Response::json(
                R"({"access_token":"dropbox-renewed","refresh_token":"dropbox-refresh","expires_in":14400})");
        });
    }
    void TearDown() override {
        UserDefaults::standard()->set(std::nullopt, DropboxFileProvider::apiHostSettingKey);
        UserDefaults::standard()->set(std::nullopt, DropboxFileProvider::contentHostSettingKey);
        PeerScan::TearDown();
    }
    // Without expiresIn the account has no expiry date and its token counts as due, so a scan
    // renews it first. With 1e6 seconds, about eleven and a half days, the stored token is used as
    // it is.
    static FileSourceProvider dropboxAccount(std::optional<double> expiresIn,
                                             std::string token = "dropbox-stored") {
        FileSourceProvider account(UUID(), "Dana's box", T::Dropbox);
        account.username = "Dana Box";
        account.email = "dana@example.com";
        account.token = aesEncrypted(token);
        account.refreshToken = aesEncrypted("dropbox-refresh");
        if (expiresIn) account.tokenExpireDate = Date::now() + *expiresIn;
        return insert(account);
    }

    // The servers are declared before the drive because it is constructed from them, and members
    // are initialised in the order of their declaration.
    DriveFake api, content;
    DropboxFakeAPI drive{api, content, "dropbox-renewed"};
};

TEST_F(DropboxScan, ADueTokenIsRenewedAndTheDrivesContentHashesGoWithTheScrapes) {
    drive.addFolder("/Films");
    drive.addFile("/Films/Heat.1995.mkv", "heat bytes");
    drive.addFolder("/Films/Dark");
    drive.addFile("/Films/Dark/Dark.S01E01.mkv", "episode bytes");
    auto account = dropboxAccount(std::nullopt); // no expiry: due
    auto films = source(account, "/Films");
    ASSERT_TRUE(scanHeld(films));
    // One request, although the scan lists more than one folder: the token is renewed once and
    // then used for the rest of the walk.
    EXPECT_EQ(api.requests("/oauth2/token").size(), 1u);
    auto& scrapper = MediaScrapper::shared();
    EXPECT_EQ(queuedNames(scrapper.movieScrapeQueue()), std::vector<std::string>{"Heat.1995.mkv"});
    EXPECT_EQ(queuedNames(scrapper.tvScrapeQueue()), std::vector<std::string>{"Dark.S01E01.mkv"});
    for (auto queue : {scrapper.movieScrapeQueue(), scrapper.tvScrapeQueue()})
        for (const auto& scrape : queued(queue)) {
            SCOPED_TRACE(scrape->fileObject->name());
            ASSERT_TRUE(scrape->hashScrapeInfo);
            // The hash travelling with the scrape must be the one the drive listed for that very
            // file, so both queues are gone through, not just the first file.
            EXPECT_EQ(scrape->hashScrapeInfo->contentHash, scrape->fileObject->contentHash().value_or(""));
            EXPECT_EQ(scrape->hashScrapeInfo->providerType, 2);
        }
    // Fetched again from the store, since the account held by the test still has the old token.
    // Without the stored renewal the next scan would have to renew once more.
    auto stored = LocalDBManager::shared().fetchFileSourceProvider(account.id);
    ASSERT_TRUE(stored.ok() && *stored);
    EXPECT_EQ(aesDecrypted((*stored)->token.value_or("")), "dropbox-renewed") << "the renewal is stored";
    holdScrapes(false);
    ASSERT_TRUE(waitFinished());
    auto log = logText();
    for (const char* secret : {"dropbox-renewed", "dropbox-refresh", "dropbox-stored"})
        EXPECT_EQ(log.find(secret), std::string::npos) << secret;
}

// Accounts a scan cannot use: nothing starts, nothing is logged.
TEST_F(DropboxScan, MissingOrUnreadableAccountDataStartsNothingSilently) {
    struct Case {
        const char* name;
        // Each source is made inside the loop, so whatever its setup logs is written before the
        // lines are counted.
        std::function<FileSource()> make;
    };
    const double later = 1e6; // not due: no renewal is sent
    const std::vector<Case> cases = {
        {"an SMB source without an account",
         [] {
             // This account is not inserted, so the source refers to one that the store does not
             // hold.
             FileSourceProvider gone(UUID(), "gone", T::SMB);
             return source(gone, "/x", std::string("media"));
         }},
        {"an SMB account without a server",
         [] {
             FileSourceProvider account(UUID(), "no server", T::SMB);
             return source(insert(account), "/x", std::string("media"));
         }},
        {"an SMB source without a share",
         [] { return source(smbAccount("smb://127.0.0.1", "u", "p"), "/x"); }},
        {"a WebDAV account without a port",
         [] {
             FileSourceProvider account(UUID(), "no port", T::WebDAV);
             account.server = "127.0.0.1";
             account.httpScheme = SchemaType::http;
             return source(insert(account), "/x");
         }},
        {"a WebDAV account without a scheme",
         [] {
             FileSourceProvider account(UUID(), "no scheme", T::WebDAV);
             account.server = "127.0.0.1";
             account.httpPort = 80;
             return source(insert(account), "/x");
         }},
        {"a drive token that does not decipher",
         [&] {
             FileSourceProvider account(UUID(), "bad token", T::Dropbox);
             account.username = "Dana";
             account.email = "dana@example.com";
             // Plain text where cipher text belongs. With an expiry date well ahead, no renewal
             // could replace the unreadable token and hide the case.
             account.token = "not a cipher text";
             account.refreshToken = aesEncrypted("dropbox-refresh");
             account.tokenExpireDate = Date::now() + later;
             return source(insert(account), "/Films");
         }},
        {"a Dropbox account without its e-mail",
         [&] {
             FileSourceProvider account(UUID(), "no mail", T::Dropbox);
             account.username = "Dana";
             account.token = aesEncrypted("t");
             account.refreshToken = aesEncrypted("r");
             account.tokenExpireDate = Date::now() + later;
             return source(insert(account), "/Films");
         }},
        {"a Baidu account without its refresh token",
         [&] {
             FileSourceProvider account(UUID(), "no refresh", T::BaiduDrive);
             account.username = "bai";
             account.token = aesEncrypted("t");
             account.tokenExpireDate = Date::now() + later;
             return source(insert(account), "/");
         }},
        {"a drive source whose account is of another kind",
         [&] {
             FileSourceProvider account(UUID(), "other", T::OneDrive);
             account.username = "Olly";
             account.email = "olly@example.com";
             account.token = aesEncrypted("t");
             account.refreshToken = aesEncrypted("r");
             account.tokenExpireDate = Date::now() + later;
             FileSource s = source(insert(account), "/");
             // The kind is changed on the finished source, so it says Dropbox while its stored
             // account is a OneDrive one.
             s.providerType = T::Dropbox;
             return s;
         }},
    };
    auto& scrapper = MediaScrapper::shared();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto s = c.make();
        // Lines the case's own setup logged (the first store write makes the sync engine, its
        // pushes log their outcome) are written by other threads: count from after them.
        CloudPushChannel::shared().waitUntilIdle();
        CXLogger::flush();
        const size_t lines = systemLog->lines().size();
        scrapper.searchMediaFilesInSource(s.providerType, s);
        // The empty block runs after the work the scan has put on this queue, and the main loop is
        // then drained for what that work posted there. Without both steps the zero below could
        // simply be read too early.
        scrapper.searchAllMediaItemFilesQueue->sync([] {});
        MainLoop::drain();
        EXPECT_EQ(count(kScrapperStart), 0);
        EXPECT_FALSE(scrapper.isScrapping);
        CXLogger::flush();
        // The number of lines must be the same as before the scan, so any new line fails the case,
        // whatever its text. The whole log is printed in that event.
        EXPECT_EQ(systemLog->lines().size(), lines) << logText();
    }
}

TEST_F(DropboxScan, AConnectionThatFailsLogsItsLineAndStartsNothing) {
    SmbPeer::require();
    SmbPeer::isolateHome();
    Peers::requireNginx();
    // A fresh UUID makes the password unique to this run, so finding it in the log could not be a
    // coincidence.
    const std::string password = "pass-" + UUID().uuidString();
    struct Case {
        const char* name;
        std::function<FileSource()> make;
        std::string line;
    };
    const std::vector<Case> cases = {
        {"an SMB share the server does not have",
         [] {
             // Server, user and password are valid here and only the share is missing, so the
             // failure comes after the sign-in and not from it.
             return source(smbAccount(SmbPeer::url(), SmbPeer::user(), SmbPeer::password()), "/",
                           std::string("no-such-share"));
         },
         "Failed to scrape smb folder: "},
        {"an SMB server that does not answer",
         [&] {
             return source(smbAccount("smb://127.0.0.1:" + std::to_string(deadPort()), "someone", password),
                           "/", std::string("media"));
         },
         "Failed to scrape smb folder: "},
        {"a WebDAV server that does not answer",
         [&] { return source(webDAVAccount("127.0.0.1", deadPort(), "someone", password), "/"); },
         "Failed to scrape web dav folder: "},
        {"a Dropbox token the drive refuses",
         [] { return source(dropboxAccount(1e6, "dropbox-revoked"), "/Films"); },
         "Failed to scrape dropbox folder: "},
    };
    auto& scrapper = MediaScrapper::shared();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto s = c.make();
        // Counts the lines that contain this case's text, each match adding one. The caller
        // flushes first, so that lines still on their way are included.
        auto before = [&] {
            size_t n = 0;
            for (const auto& line : systemLog->lines())
                n += line.find(c.line) != std::string::npos;
            return n;
        };
        CXLogger::flush();
        // Two cases log the same SMB text, so the second would find the first one's line already
        // there. Waiting for one more than this number ties the line to the present case.
        const size_t seen = before();
        scrapper.searchMediaFilesInSource(s.providerType, s);
        ASSERT_TRUE(MainLoop::runUntil(
            [&] {
                CXLogger::flush();
                return before() == seen + 1;
            },
            kScanWait))
            << logText();
        // The failure line may appear before the queue's block has returned. Waiting for the queue
        // makes sure that the checks below see the state the failed scan left behind.
        scrapper.searchAllMediaItemFilesQueue->sync([] {});
        EXPECT_EQ(count(kScrapperStart), 0);
        EXPECT_FALSE(scrapper.isScrapping);
    }
    auto log = logText();
    // A failed connection's message may quote an address or a request, so the log is searched for
    // each of the credentials used in these cases.
    EXPECT_EQ(log.find(password), std::string::npos);
    EXPECT_EQ(log.find(SmbPeer::password()), std::string::npos);
    EXPECT_EQ(log.find("dropbox-revoked"), std::string::npos);
}

} // namespace
