// Link files (.strm) on a WebDAV share behind Basic authentication (nginx on loopback), played
// as the file browser hands them over: through the library, the share's provider reading the
// link, and the player core opening the address it holds.

#include "ArdoFileProvider/WebDAV/WebDAVFileProvider.h"
#include "Corvane_iOS/Accounts/SharedUtils+Playback.h"
#include "Corvane_iOS/Database/LocalDBManager.h"
#include "Corvane_iOS/Model/FileSourceProvider+FileProvider.h"
#include "Corvane_iOS/PlayLauncher/tests/LauncherTestSupport.h"
#include "tests/support/HttpFake.h"
#include "tests/support/MediaFixtures.h"
#include "tests/support/Peers.h"

#include <filesystem>
#include <fstream>
#include <future>

namespace {

// Writes link files into a folder served by nginx, lists them through a WebDAV provider and starts
// them through the launcher, to check which address plays and where the share's credential goes.
// SetUp publishes the folder and its links, then builds the account, source and provider on it.
// play() finds a link in listing(), gets its access URL and hands over the request. The same video
// is also served by a second HTTP server that records requests, so links to the share's host and
// to another can be compared.
class LinkFiles : public LauncherTest {
protected:
    std::string dir;   // the share's folder in nginx's root
    std::string video; // a fixture in it
    std::optional<FileSourceProvider> account;
    std::optional<FileSource> source;
    std::shared_ptr<FileProvider> provider;
    std::unique_ptr<HttpFake> fake;

    void SetUp() override {
        LauncherTest::SetUp();
        Peers::requireNginx();
        // Raw header lines are kept because the credential check searches them for the share's
        // token. The server must exist before the links are written, as some contain its address.
        fake = std::make_unique<HttpFake>(HttpFake::KeepHeaderLines{});
        FixtureSpec fixture;
        fixture.name = "launch-link";
        fixture.duration = 3;
        fixture.audio = {AudioTrackSpec()};
        fake->route("/elsewhere.mkv", HttpFake::Response::file(MediaFixtures::path(fixture)));
        dir = Peers::publishDirectory() + "/links-" + UUID().uuidString();
        std::filesystem::create_directories(dir);
        std::filesystem::copy_file(MediaFixtures::path(fixture), dir + "/video.mkv");
        std::filesystem::permissions(dir, std::filesystem::perms::all);
        // Cutting the root off the folder's path leaves the part used in URLs: with root /www, the
        // folder /www/pub/links-1 becomes /pub/links-1.
        std::string relative = dir.substr(Peers::nginxRoot().size());
        video = Peers::nginxURL() + relative + "/video.mkv";
        // Some links end in a newline and some do not. The played address is compared with the
        // bare one, so a newline that got into the URL would fail the test.
        write("nginx.strm", video + "\n");
        write("elsewhere.strm", fake->url("/elsewhere.mkv"));
        write("words.strm", "this is not an address\n");
        write("local.strm", "file:///etc/hostname");
        write("UPPER.STRM", video);
        std::string fakeAuthority = fake->baseURL().substr(std::string("http://").size());
        write("secret.strm", "http://user:s3cret@" + fakeAuthority + "/elsewhere.mkv?token=t0ken\n");

        WebDAVServerConfig config;
        config.name = "share";
        config.server = "127.0.0.1";
        config.httpPort = std::stoi(Peers::nginxURL().substr(Peers::nginxURL().rfind(':') + 1));
        // The share is browsed below /auth, while the links to nginx name the folder without that
        // prefix. The two agree in host and port but not in path.
        config.path = "/auth" + relative + "/";
        config.user = Peers::davUser();
        config.password = Peers::davPassword();
        auto& store = LocalDBManager::shared();
        auto stored =
            store.addFileSourceProvider(FileSourceProviderType::WebDAV, "share-" + UUID().uuidString(),
                                        config.path, CloudFileConfig(config));
        ASSERT_TRUE(stored.ok());
        account = *stored;
        auto added = store.addFileSource("links", "/", *account, std::nullopt);
        ASSERT_TRUE(added.ok());
        source = *added;
        provider = makeFileProvider(*account);
        ASSERT_TRUE(provider);
    }
    void TearDown() override {
        // The base class closes the player first, as it may still be reading from the fake server;
        // only then is the server destroyed.
        LauncherTest::TearDown();
        fake.reset();
    }
    void write(const std::string& name, const std::string& text) {
        std::ofstream(dir + "/" + name) << text;
        std::filesystem::permissions(
            dir + "/" + name, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                                  std::filesystem::perms::group_read | std::filesystem::perms::others_read);
    }
    // The share's listing, as the browser has it.
    std::vector<std::shared_ptr<FileObject>> listing() {
        // The callback fills a promise, and the wait polls its future with a zero timeout while
        // the main loop runs. Blocking on the future at once would stall a callback that needs the
        // main loop.
        std::promise<std::vector<std::shared_ptr<FileObject>>> listed;
        provider->contentsOfDirectory("/",
                                      [&](std::vector<std::shared_ptr<FileObject>> files,
                                          std::optional<NSError>) { listed.set_value(std::move(files)); });
        auto future = listed.get_future();
        EXPECT_TRUE(
            waitFor([&] { return future.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
        return future.get();
    }
    // Hands the link file over as the browser does: its access URL, the share's token.
    void play(const std::string& name) {
        auto files = listing();
        std::shared_ptr<FileObject> file;
        for (auto& f : files)
            if (f->name() == name) file = f;
        // An ASSERT leaves only this method, so after a missing link the calling test continues
        // and fails at its own wait.
        ASSERT_TRUE(file) << name;
        auto access =
            std::async(std::launch::async, [&] { return SharedUtils::accessURL(file, provider); }).get();
        ASSERT_TRUE(access.url) << name;
        URLPlayRequest request(*access.url);
        request.fileObjectList = files;
        // The share's token goes along with each link, whatever host the link names. The first
        // test checks that the launcher drops it when the address leads elsewhere.
        request.basicAccessToken =
            std::dynamic_pointer_cast<WebDAVFileProvider>(std::shared_ptr<FileProviderBasic>(provider))
                ->webDavBasicAccessToken();
        request.fileObject = file;
        request.fileSource = source;
        request.fileProvider = provider;
        launcher().startPlayURL(from, false, std::move(request));
    }
};

TEST_F(LinkFiles, AddressesOnTheShareAndElsewherePlay) {
    const std::pair<std::string, bool> cases[] = {
        {"nginx.strm", true}, {"elsewhere.strm", false}, {"UPPER.STRM", true}, {"secret.strm", false}};
    for (auto& [name, sameHost] : cases) {
        // Two of the links lead to /elsewhere.mkv, so the log is emptied to keep one round's
        // requests out of the next.
        fake->clearLog();
        testing::internal::CaptureStdout();
        play(name);
        auto model = waitForPlayingModel();
        // The capture ends before the first ASSERT; otherwise a failing one would leave the test
        // with standard output still redirected.
        std::string out = testing::internal::GetCapturedStdout();
        ASSERT_TRUE(model) << name;
        EXPECT_NE(out.find("[parseStrmPlayItem] parseStrmPlayItem with created file provider is http://"),
                  std::string::npos)
            << out;
        EXPECT_EQ(out.find("s3cret"), std::string::npos) << "no user information in the log";
        EXPECT_EQ(out.find("t0ken"), std::string::npos) << "no query in the log";
        // A link to the share's host must play exactly as written. For the other host only the
        // path is compared, which leaves out the login and query that secret.strm carries.
        auto played = model->url.get()->absoluteString();
        if (sameHost)
            EXPECT_EQ(played, video) << name;
        else
            EXPECT_EQ(model->url.get()->path(), "/elsewhere.mkv") << name;
        auto options = launcher().currentCXOptions.lock();
        ASSERT_TRUE(options && options->playableMediaItem);
        EXPECT_EQ(options->fileSourceProvider->id, account->id);
        // Once the player is ready it has opened the address, so the fake server's log holds
        // requests to examine.
        ASSERT_TRUE(waitFor([&] { return layerOf(model)->player()->isReadyToPlay(); })) << name;
        if (!sameHost) {
            // The share's credential stays with the share (a link's own login in its address
            // goes to the link's own host).
            const std::string shareToken =
                std::dynamic_pointer_cast<WebDAVFileProvider>(std::shared_ptr<FileProviderBasic>(provider))
                    ->webDavBasicAccessToken();
            auto requests = fake->requests("/elsewhere.mkv");
            ASSERT_FALSE(requests.empty());
            for (auto& request : requests) {
                // Without this check a request with no recorded header lines would pass the token
                // search below unexamined.
                ASSERT_FALSE(request.headerLines.empty());
                for (auto& line : request.headerLines)
                    EXPECT_EQ(line.find(shareToken), std::string::npos) << line;
            }
            EXPECT_FALSE(options->playableMediaItem->basicAccessToken);
        } else {
            EXPECT_TRUE(options->playableMediaItem->basicAccessToken) << "the share's own host gets it";
        }
        model->dismissPlayer();
        ASSERT_TRUE(waitFor([&] { return !rootNav->presentedViewController(); }));
        MainLoop::runFor(0.3);
    }
}

TEST_F(LinkFiles, LinksWithoutAWebAddressShowTheFailureAndClose) {
    for (const char* name : {"words.strm", "local.strm"}) {
        play(name);
        // Both conditions must hold together: the screen opens even for an unusable link, and the
        // failure is then shown while it is still up.
        ASSERT_TRUE(waitFor([&] {
            return coreScreenUp() && alertShowing(localized("Player.Playback.Failed"));
        })) << name;
        // The model is fetched directly because waitForPlayingModel() also waits for a published
        // url, which these links never get.
        auto model = launcher().playViewModel.lock();
        ASSERT_TRUE(model);
        EXPECT_FALSE(model->url.get()) << name;
        tap(*CXAlert::shared()->confirmBtn);
        ASSERT_TRUE(waitFor([&] { return !rootNav->presentedViewController(); })) << name;
        MainLoop::runFor(0.3);
    }
}

} // namespace
