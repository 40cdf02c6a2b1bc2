#include "Corvane_iOS/App/Launch/AppDelegate.h"
#include "Corvane_iOS/App/Launch/AppURLRouter.h"
#include "Corvane_iOS/Settings/CXPasscodeStore.h"
#include "Corvane_iOS/Files/Sources/CXBookMark.h"
#include "Corvane_iOS/App/Foundation/CXDefaults.h"
#include "Corvane_iOS/App/Foundation/Localized.h"
#include "Platform/Foundation/FileManager.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/UIKit/UIApplication.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

// A file the user can open, in the test's container.
std::string aVideoFile() {
    std::string home = std::getenv("LUMORA_HOME");
    FileManager::defaultManager().createDirectory(home);
    std::string path = home + "/b.mkv";
    std::ofstream(path) << "video";
    return "file://" + path;
}

TEST(URLRouting, PlayRequestsAndTheirRejections) {
    struct Case {
        const char* url;
        const char* expected; // the played URL, or the start of the rejection
        std::optional<std::string> sub;
    } cases[] = {
        {"open-lumora://x-callback-url/"
         "open?url=https%3A%2F%2Fh.example%2Fa.mkv&sub=http%3A%2F%2Fs%2F1.srt&sub="
         "http%3A%2F%2Fs%2F2.srt",
         "https://h.example/a.mkv", "http://s/2.srt"},
        {"open-lumora://x-callback-url/"
         "open?url=smb%3A%2F%2Fnas%2Fshare%2Fa.mkv&on-success=other-app%3A%2F%2Fdone",
         "smb://nas/share/a.mkv", std::nullopt},
        // Another app may not make the engines read local files or run their own protocols,
        // nor have this app open files or its own links when playback ends.
        {"open-lumora://x-callback-url/open?url=file%3A%2F%2F%2Fhome%2Fu%2F.ssh%2Fid_rsa",
         "Refused play request ", std::nullopt},
        {"open-lumora://x-callback-url/open?url=lavfi%3A%2F%2Fsine", "Refused play request ", std::nullopt},
        {"open-lumora://x-callback-url/open?url=edl%3A%2F%2F%2Fetc%2Fpasswd", "Refused play request ",
         std::nullopt},
        {"open-lumora://x-callback-url/open?url=%2Fetc%2Fpasswd", "Refused play request ", std::nullopt},
        {"open-lumora://x-callback-url/open?url=https%3A%2F%2Fh%2Fa.mkv&sub=file%3A%2F%2F%2Fetc%2Fpasswd",
         "Refused play request ", std::nullopt},
        {"open-lumora://x-callback-url/"
         "open?url=https%3A%2F%2Fh%2Fa.mkv&on-success=FILE%3A%2F%2F%2Ftmp%2Fx.desktop",
         "Refused play request ", std::nullopt},
        {"open-lumora://x-callback-url/"
         "open?url=https%3A%2F%2Fh%2Fa.mkv&on-failed=lumora%3A%2F%2FshareExtension",
         "Refused play request ", std::nullopt},
        {"open-lumora://x-callback-url/"
         "open?url=https%3A%2F%2Fh%2Fa.mkv&on-failed=open-lumora%3A%2F%2Fx-callback-url",
         "Refused play request ", std::nullopt},
        {"open-lumora://x-callback-url/play?url=https%3A%2F%2Fh", "Invalid API endpoint: ", std::nullopt},
        {"open-lumora://other/open?url=x", "Invalid API endpoint: ", std::nullopt},
        {"open-lumora://x-callback-url/open?sub=a", "Bad request: ", std::nullopt},
        {"open-lumora://x-callback-url/open?url=", "Bad request: ", std::nullopt},
    };
    for (auto& c : cases) {
        std::string rejection;
        auto params = AppURLRouter::parseOpenLumoraURL(*URL::string(c.url), &rejection);
        if (params) {
            EXPECT_EQ(params->urlString, c.expected) << c.url;
            EXPECT_EQ(params->subtitleString, c.sub) << c.url;
        } else {
            EXPECT_EQ(rejection.rfind(c.expected, 0), 0u) << c.url << " gave " << rejection;
            // Logged without the query, which carries the addresses.
            EXPECT_EQ(rejection.find('?'), std::string::npos) << rejection;
        }
    }
}

TEST(URLRouting, ARefusedPlayRequestPlaysAndOpensNothing) {
    UIApplication::shared().resetForTesting();
    AppURLRouter router;
    int heard = 0;
    router.openExternalURL = [&](const URL&, const std::optional<OpenWithParams>&) { ++heard; };
    router.route(
        {*URL::string("open-lumora://x-callback-url/open?url=file%3A%2F%2F%2Fetc%2Fpasswd"),
         *URL::string(
             "open-lumora://x-callback-url/open?url=https%3A%2F%2Fh%2Fa.mkv&on-success=file%3A%2F%2F%2Fx")});
    EXPECT_EQ(heard, 0);
    router.route({*URL::string("open-lumora://x-callback-url/open?url=https%3A%2F%2Fh%2Fa.mkv")});
    EXPECT_EQ(heard, 1);
}

TEST(URLRouting, LoggedURLsCarryNoCredentialsOrQuery) {
    auto text = AppURLRouter::redactedForLog(*URL::string("lumora://me:secret@trakt-oauth/cb?code=abc#frag"));
    EXPECT_EQ(text.find("secret"), std::string::npos);
    EXPECT_EQ(text.find("abc"), std::string::npos);
    EXPECT_NE(text.find("trakt-oauth/cb"), std::string::npos);
}

TEST(URLRouting, EveryURLIsRoutedAndPlayRequestsWaitForTheLock) {
    UIApplication::shared().resetForTesting();
    auto app = std::make_shared<AppDelegate>();
    UIApplication::shared().delegate = app;
    AppURLRouter router;
    bool locked = true;
    router.isLocked = [&] { return locked; };
    std::vector<std::string> opened;
    router.openExternalURL = [&](const URL& url, const std::optional<OpenWithParams>&) {
        opened.push_back(url.absoluteString());
    };
    std::vector<std::string> callbacks;
    auto token = NotificationCenter::defaultCenter()->addObserver(
        "kYun139AuthCallback", nullptr, nullptr, [&](const Notification& n) { callbacks.push_back(n.name); });

    auto file = aVideoFile();
    router.route({*URL::string("open-lumora://x-callback-url/open?url=https%3A%2F%2Fa"), *URL::string(file),
                  *URL::string("lumora://yun139-callback?code=1")});
    NotificationCenter::defaultCenter()->removeObserver(token);
    EXPECT_TRUE(opened.empty()); // locked: nothing plays yet
    EXPECT_EQ(callbacks.size(), 1u); // sign-in callbacks are not held back
    locked = false;
    app->runPendingOperationsAfterUnlock();
    EXPECT_EQ(opened, (std::vector<std::string>{"https://a", file}));
    UIApplication::shared().resetForTesting();
}

} // namespace

#include "Corvane_iOS/App/Foundation/CXDefaults.h"

namespace {

// A URL that arrives before the scene connects is held when a lock will be put up.
TEST(URLRouting, BeforeTheSceneConnectsAPasscodeHoldsPlayRequests) {
    UIApplication::shared().resetForTesting();
    auto app = std::make_shared<AppDelegate>();
    UIApplication::shared().delegate = app;
    ASSERT_EQ(CXPasscodeStore::setPasscode("1234"), std::nullopt);
    std::vector<std::string> opened;
    app->urlRouter.openExternalURL = [&](const URL& url, const std::optional<OpenWithParams>&) {
        opened.push_back(url.absoluteString());
    };
    app->openURL(UIApplication::shared(), *URL::string("open-lumora://x-callback-url/open?url=https%3A%2F%2Fa"));
    EXPECT_TRUE(opened.empty());
    EXPECT_TRUE(app->hasPendingOperationsAfterUnlock());
    CXPasscodeStore::removePasscode();
    auto file = aVideoFile();
    app->openURL(UIApplication::shared(), *URL::string(file));
    EXPECT_EQ(opened, std::vector<std::string>{file});
    UIApplication::shared().resetForTesting();
}

} // namespace

#include "Platform/Dispatch/MainLoop.h"
#include "Platform/Foundation/UserDefaults.h"

namespace {

TEST(URLRouting, TraktCallbackNeedsTheStateOfTheSignInInFlight) {
    AppURLRouter router;
    std::vector<std::string> codes;
    router.exchangeTraktCode = [&](const std::string& code, std::function<void(bool)> done) {
        codes.push_back(code);
        done(true);
    };
    int signedIn = 0;
    auto token = NotificationCenter::defaultCenter()->addObserver("TraktSignedIn", nullptr, nullptr,
                                                                  [&](const Notification&) { ++signedIn; });
    auto state = TraktSignInState::shared().begin();
    ASSERT_EQ(state.size(), 32u);
    EXPECT_NE(TraktSignInState::shared().begin(), state); // every sign-in has its own
    state = TraktSignInState::shared().begin();

    router.route({*URL::string("lumora://trakt-oauth?code=forged")});                  // no state
    router.route({*URL::string("lumora://trakt-oauth?code=forged&state=0123")});       // wrong state
    router.route({*URL::string("lumora://trakt-oauth?code=good&state=" + state)});     // the sign-in's
    router.route({*URL::string("lumora://trakt-oauth?code=replayed&state=" + state)}); // used up
    MainLoop::drain();
    NotificationCenter::defaultCenter()->removeObserver(token);
    EXPECT_EQ(codes, std::vector<std::string>{"good"});
    EXPECT_EQ(signedIn, 1);
}

// The browser may come back after the app was restarted: the state is read from the
// preferences file, still once only, and not after ten minutes.
TEST(URLRouting, TraktSignInOutlivesARestartButNotItsLifetime) {
    double now = 1'800'000'000;
    Date::setNowProvider([&] { return now; });
    // A later run reads the preferences file afresh: a copy under another suite name
    // is read from disk the same way.
    int runs = 0;
    auto restarted = [&](const std::string& suite) {
        auto defaults = UserDefaults::make(suite);
        std::string copy = "trakt-state-run-" + std::to_string(++runs);
        std::filesystem::copy_file(defaults->filePath(),
                                   std::filesystem::path(defaults->filePath()).parent_path() /
                                       (copy + ".plist"),
                                   std::filesystem::copy_options::overwrite_existing);
        return TraktSignInState(UserDefaults::make(copy));
    };
    const std::string suite = "trakt-state-test";
    TraktSignInState signIn(UserDefaults::make(suite));
    std::string state = signIn.begin();
    ASSERT_EQ(state.size(), 32u);
    auto run = restarted(suite);
    EXPECT_FALSE(run.accept("0123"));
    EXPECT_TRUE(run.accept(state));
    EXPECT_FALSE(run.accept(state));

    state = signIn.begin();
    now += TraktSignInState::lifetimeSeconds + 1;
    run = restarted(suite);
    EXPECT_FALSE(run.accept(state));
    EXPECT_FALSE(signIn.accept(state));
    Date::setNowProvider({});
}

} // namespace

#include "Corvane_iOS/App/Foundation/DirectoryConstants.h"
#include "Platform/Foundation/FileManager.h"

#include <fstream>

namespace {

std::string readFile(const std::string& path) {
    std::ifstream in(path);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

// What a share hands over: files in the inbox, then "lumora://shareExtension".
class ShareInboxTests : public ::testing::Test {
protected:
    void SetUp() override {
        UIApplication::shared().resetForTesting();
        app = std::make_shared<AppDelegate>();
        UIApplication::shared().delegate = app;
        router.isLocked = [this] { return locked; };
        router.openExternalURL = [this](const URL& url, const std::optional<OpenWithParams>& params) {
            opened.push_back(url.path());
            EXPECT_FALSE(params.has_value());
        };
        ASSERT_TRUE(DirectoryConstants::sharedInboxURL());
        inbox = DirectoryConstants::sharedInboxURL()->path();
        downloads = DirectoryConstants::downloadsFolderURL().path();
        auto& files = FileManager::defaultManager();
        files.removeItem(inbox);
        files.removeItem(downloads);
        ASSERT_EQ(files.createDirectory(inbox), std::nullopt);
        ASSERT_EQ(files.createDirectory(downloads), std::nullopt);
    }
    void TearDown() override { UIApplication::shared().resetForTesting(); }
    void share(const std::string& name, const std::string& content) {
        std::ofstream(inbox + "/" + name) << content;
    }
    std::shared_ptr<AppDelegate> app;
    AppURLRouter router;
    bool locked = false;
    std::vector<std::string> opened;
    std::string inbox, downloads;
};

TEST_F(ShareInboxTests, EveryItemMovesToTheDownloadsUnderAFreeNameAndTheLastOneOpens) {
    std::ofstream(downloads + "/b.mkv") << "already here";
    share("a.mkv", "first");
    share("b.mkv", "second");
    router.route({DirectoryConstants::shareExtensionURL()});
    EXPECT_EQ(FileManager::defaultManager().contentsOfDirectory(inbox)->size(), 0u);
    EXPECT_EQ(readFile(downloads + "/a.mkv"), "first");
    EXPECT_EQ(readFile(downloads + "/b.mkv"), "already here");
    EXPECT_EQ(readFile(downloads + "/b(1).mkv"), "second");
    EXPECT_EQ(opened, std::vector<std::string>{downloads + "/b(1).mkv"});
}

TEST_F(ShareInboxTests, AnEmptyInboxOrAnotherAppURLOpensNothing) {
    router.route({DirectoryConstants::shareExtensionURL()});
    share("a.mkv", "first");
    router.route({*URL::string("lumora://somethingElse")});
    EXPECT_TRUE(opened.empty());
    EXPECT_TRUE(FileManager::defaultManager().fileExists(inbox + "/a.mkv")); // left for the right URL
}

TEST_F(ShareInboxTests, AFailedMoveStopsTheWalkAndOpensNothing) {
    share("a.mkv", "first");
    share("b.mkv", "second");
    // A folder where the downloads folder should be makes every move fail.
    auto& files = FileManager::defaultManager();
    files.removeItem(downloads);
    std::ofstream(downloads) << "not a folder";
    router.route({DirectoryConstants::shareExtensionURL()});
    files.removeItem(downloads);
    EXPECT_TRUE(opened.empty());
    EXPECT_TRUE(files.fileExists(inbox + "/a.mkv"));
    EXPECT_TRUE(files.fileExists(inbox + "/b.mkv"));
}

TEST_F(ShareInboxTests, SharedFilesWaitForThePasscodeLock) {
    share("a.mkv", "first");
    locked = true;
    router.route({DirectoryConstants::shareExtensionURL()});
    EXPECT_TRUE(FileManager::defaultManager().fileExists(inbox + "/a.mkv"));
    EXPECT_TRUE(opened.empty());
    locked = false;
    app->runPendingOperationsAfterUnlock();
    EXPECT_EQ(opened, std::vector<std::string>{downloads + "/a.mkv"});
}

} // namespace

namespace {

TEST(URLRouting, AHandedOverFileOpensOnlyWhenItCanBeReadAndIsRemembered) {
    UIApplication::shared().resetForTesting();
    AppURLRouter router;
    std::vector<std::string> opened;
    router.openExternalURL = [&](const URL& url, const std::optional<OpenWithParams>& params) {
        opened.push_back(url.absoluteString());
        EXPECT_FALSE(params.has_value());
    };
    std::vector<std::string> told;
    router.tellUser = [&](const std::string& message) { told.push_back(message); };
    auto file = aVideoFile();
    auto& bookMarks = CXBookMark::shared();
    bookMarks.currentBookMarks.clear();
    router.route({*URL::string("file:///nowhere/gone.mkv"), *URL::string(file)});
    EXPECT_EQ(opened, std::vector<std::string>{file});
    // The missing one is said so, by its path.
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0], localized("Player.Playback.Failed.NotExist") + "\n/nowhere/gone.mkv");
    // Only the opened one is remembered, in memory and in the stored dictionary.
    auto path = URL::string(file)->path();
    EXPECT_EQ(bookMarks.currentBookMarks.size(), 1u);
    EXPECT_EQ(bookMarks.currentBookMarks.count(path), 1u);
    auto stored = CXDefaults::defaults()->dictionary(CXBookMark::kDefaultsKey);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->size(), 1u);
    EXPECT_TRUE(stored->count(path));
}

} // namespace

namespace {

// An address handed over (`Lumora smb://...`) plays as a link opened in the app does, for every
// kind of server the app plays from; one it cannot play is said so, by its address without
// credentials.
TEST(URLRouting, AHandedOverAddressPlaysOrIsSaidToBeUnplayable) {
    UIApplication::shared().resetForTesting();
    struct Case {
        const char* address;
        bool plays;
        const char* told; // the address as the message names it
    };
    const Case cases[] = {
        {"http://127.0.0.1:8080/films/a.mkv", true, nullptr},
        {"https://h.example/b.mp4", true, nullptr},
        {"smb://host/share/film.mkv", true, nullptr},
        {"smb://guest:pw@host/share/film.mkv", true, nullptr},
        {"ftp://host/films/c.mkv", true, nullptr},
        {"ftps://host/films/d.mkv", true, nullptr},
        {"rtsp://user:secret@cam.example/live", false, "rtsp://cam.example/live"},
        {"nfs://host/export/film.mkv", false, "nfs://host/export/film.mkv"},
        {"smb:///no-server/film.mkv", false, "smb:///no-server/film.mkv"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        AppURLRouter router;
        std::vector<std::string> opened, told;
        router.openExternalURL = [&](const URL& url, const std::optional<OpenWithParams>&) {
            opened.push_back(url.absoluteString());
        };
        router.tellUser = [&](const std::string& message) { told.push_back(message); };
        router.route({*URL::string(c.address)});
        if (c.plays) {
            EXPECT_EQ(opened, std::vector<std::string>{c.address});
            EXPECT_TRUE(told.empty());
            continue;
        }
        EXPECT_TRUE(opened.empty());
        ASSERT_EQ(told.size(), 1u) << "nothing plays and nothing says why";
        EXPECT_EQ(told[0], localized("URLRouter.Unplayable") + "\n" + c.told);
    }
}

} // namespace

namespace {

// `Lumora Films/` plays the folder's first video in the Files list's name order; a folder with
// none says so. Before, the folder itself went to the player, which played it under the
// folder's name.
TEST(URLRouting, AHandedOverFolderPlaysItsFirstVideo) {
    UIApplication::shared().resetForTesting();
    AppURLRouter router;
    std::vector<std::string> opened, told;
    router.openExternalURL = [&](const URL& url, const std::optional<OpenWithParams>&) {
        opened.push_back(url.path());
    };
    router.tellUser = [&](const std::string& message) { told.push_back(message); };
    const std::string root = std::string(std::getenv("LUMORA_HOME")) + "/Handed Folders";
    struct Case {
        std::string folder;
        std::vector<std::string> files; // a trailing "/" makes a folder
        std::optional<std::string> played;
    };
    const Case cases[] = {
        {"Holiday Trip", {"notes.txt", "beach 10.mkv", "Beach 9.mp4", "cover.jpg"}, "Beach 9.mp4"},
        // Hidden files and folders named like videos are not played.
        {"Hidden First", {".aaa.mkv", "aaa.mkv/", "zz.avi"}, "zz.avi"},
        {"No Videos", {"notes.txt", "poster.jpg", "inner/"}, std::nullopt},
        {"Empty", {}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        opened.clear();
        told.clear();
        const std::string folder = root + "/" + c.folder;
        std::filesystem::create_directories(folder);
        for (const auto& name : c.files) {
            if (name.back() == '/') std::filesystem::create_directories(folder + "/" + name);
            else std::ofstream(folder + "/" + name) << "video";
        }
        router.route({URL::fileURLWithPath(folder)});
        if (c.played) {
            EXPECT_EQ(opened, std::vector<std::string>{folder + "/" + *c.played});
            EXPECT_TRUE(told.empty());
        } else {
            EXPECT_TRUE(opened.empty());
            EXPECT_EQ(told, std::vector<std::string>{localized("Player.Playback.Failed.NoVideoInFolder") + "\n" +
                                                     folder});
        }
    }
}

} // namespace
