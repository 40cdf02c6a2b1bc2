/*
 * Resolves stored library items into what a player needs, such as a URL, subtitle paths, play
 * sources and drive tokens, and checks the answers for local files, an SMB share and several cloud
 * drives. Typically a test stores a provider and a source, then passes their ids and the item's
 * path to resolve, which starts the asynchronous lookup and returns a shared Outcome. The wait
 * helper polls that Outcome under its lock and hands back the answer. The far side is the
 * fixture's HTTP fake, a real SMB peer or a port that stays silent. Where a time-out matters, a
 * manual clock is put in place before the lookup starts.
 */
#include "Corvane_iOS/Accounts/tests/PlayRoadFixture.h"
#include "tests/support/ClockSteps.h"
#include "tests/support/SmbPeerConfig.h"

#include "Corvane_iOS/Model/FileSource.h"
#include "Platform/Dispatch/Clock.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using json = nlohmann::json;
using T = FileSourceProviderType;

namespace {

// A loopback port that takes connections into its backlog and never answers them.
class SilentPort {
public:
    // The zeroed address leaves the port at 0, so bind lets the system pick a free one and
    // parallel runs do not collide. As accept is never called, a client's connection completes in
    // the kernel's backlog and then no byte comes back.
    SilentPort() {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof(address));
        ::listen(fd_, 16);
        // getsockname reads the size as the room available and overwrites the address with the
        // bound one. Only after that call does sin_port hold the chosen port, in network byte
        // order, hence ntohs.
        socklen_t size = sizeof(address);
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size);
        port_ = ntohs(address.sin_port);
    }
    ~SilentPort() { ::close(fd_); }
    int port() const { return port_; }

private:
    int fd_ = -1;
    int port_ = 0;
};

class LibraryItemAccessTest : public PlayRoadTest {
protected:
    // Shared by the test and the callback, which may run on another thread, so the fields are read
    // and written under the mutex. An empty access means no answer yet, which differs from an
    // answer whose URL is empty.
    struct Outcome {
        std::mutex mutex;
        int calls = 0;
        std::optional<SharedUtils::LibraryItemAccess> access;
    };

    // Starts the lookup and returns without waiting. The callback holds its own reference to the
    // Outcome, so an answer that arrives after the test has stopped waiting still writes into live
    // memory.
    std::shared_ptr<Outcome> resolve(std::optional<UUID> source, std::optional<UUID> provider,
                                     std::optional<std::string> path,
                                     std::optional<std::string> cloudId = std::nullopt) {
        auto outcome = std::make_shared<Outcome>();
        SharedUtils::getAccessURLFor(source, provider, path, cloudId,
                                     [outcome](SharedUtils::LibraryItemAccess a) {
                                         std::lock_guard lock(outcome->mutex);
                                         ++outcome->calls;
                                         outcome->access = std::move(a);
                                     });
        return outcome;
    }
    // The condition for stepping a manual clock: it looks without waiting, so the caller can move
    // time on between two looks.
    static bool answered(const std::shared_ptr<Outcome>& outcome) {
        std::lock_guard lock(outcome->mutex);
        return outcome->access.has_value();
    }
    // Returns the answer once it is in and checks that the callback has run exactly once by then.
    // If the time runs out, the test is marked failed and an empty access is returned, so the
    // caller's own checks go on without reading an empty optional.
    SharedUtils::LibraryItemAccess wait(const std::shared_ptr<Outcome>& outcome, double seconds = 60) {
        bool done = waitUntil(
            [&] {
                std::lock_guard lock(outcome->mutex);
                return outcome->access.has_value();
            },
            seconds);
        EXPECT_TRUE(done);
        std::lock_guard lock(outcome->mutex);
        EXPECT_EQ(outcome->calls, 1);
        return outcome->access.value_or(SharedUtils::LibraryItemAccess{});
    }

    // Saves an account and a source under it in the shared store and returns both records, whose
    // ids are what resolve takes. The random suffix keeps account names distinct when several
    // tests store the same type. Only a local account gets the path itself; for the others the
    // path belongs to the source alone.
    static std::pair<FileSourceProvider, FileSource>
    storeSource(T type, std::optional<CloudFileConfig> config, const std::string& sourcePath,
                std::optional<std::string> share = std::nullopt) {
        auto& store = LocalDBManager::shared();
        auto provider =
            store.addFileSourceProvider(type, rawValue(type) + "-" + UUID().uuidString(),
                                        type == T::Local ? std::optional(sourcePath) : std::nullopt, config);
        EXPECT_TRUE(provider.ok());
        auto source = store.addFileSource("source", sourcePath, *provider, share);
        EXPECT_TRUE(source.ok());
        return {*provider, *source};
    }

    static SMBServerConfig smbConfig(const std::string& server) {
        return smbPeerConfig("nas", "media", server);
    }
};

} // namespace

// Absent ids and unknown ids differ. With no source id the path alone is enough and becomes a file
// URL, although the provider id given here has no record. With both ids set and neither in the
// store, the same kind of path gives no URL.
TEST_F(LibraryItemAccessTest, MissingIdsRecordsOrPathGiveThePartsEmptyValues) {
    auto bare = wait(resolve(std::nullopt, UUID(), std::string("/videos/a.mkv")));
    ASSERT_TRUE(bare.url);
    EXPECT_TRUE(bare.url->isFileURL());
    EXPECT_EQ(bare.url->path(), "/videos/a.mkv");
    EXPECT_TRUE(bare.subtitlePaths.empty() && bare.playSources.empty());

    EXPECT_FALSE(wait(resolve(std::nullopt, std::nullopt, std::nullopt)).url);
    EXPECT_FALSE(wait(resolve(UUID(), UUID(), std::nullopt)).url);
    auto unknown = wait(resolve(UUID(), UUID(), std::string("/a.mkv")));
    EXPECT_FALSE(unknown.url);
    EXPECT_FALSE(unknown.error) << "a missing record is no error";
}

TEST_F(LibraryItemAccessTest, AnSMBItemResolvesThroughTheStoreWithItsSubtitlesCopied) {
    SmbPeer::require();
    SmbPeer::isolateHome();
    auto folder = SmbPeer::makeFolder();
    writeFile(folder.local + "/Film.mkv", "video");
    writeFile(folder.local + "/Film.en.srt", "en");
    writeFile(folder.local + "/Film.fr.srt", "fr");
    // A file beside the video that is no subtitle, so the check on the names below would fail if
    // the whole folder were taken over.
    writeFile(folder.local + "/notes.txt", "not a subtitle");
    auto [account, source] =
        storeSource(T::SMB, smbConfig("127.0.0.1:" + std::to_string(SmbPeer::port())), "/", "media");
    // The setting has to be in place before the lookup starts, because the folder is listed for
    // subtitles as part of it and a setting of 0 skips the listing.
    setAutoload(2);
    auto access = wait(resolve(source.id, account.id, folder.path + "/Film.mkv"));
    ASSERT_TRUE(access.url);
    // The URL is made of the share name, then the path within the share. The source's own path is
    // "/" and adds nothing.
    EXPECT_TRUE(access.url->absoluteString().ends_with("/media" + folder.path + "/Film.mkv"));
    EXPECT_EQ(names(access.subtitlePaths), (std::vector<std::string>{"Film.en.srt", "Film.fr.srt"}));
    // Subtitles on a share are handed over as copies in a local folder. A local item, in contrast,
    // gets the paths of the files where they lie.
    for (const auto& p : access.subtitlePaths)
        EXPECT_NE(p.find("/SMB_Subs/"), std::string::npos);
    // The lookup signs in to the share, so this holds the rule that the password never gets into
    // the log.
    EXPECT_EQ(logFileText().find(SmbPeer::password()), std::string::npos);
}

TEST_F(LibraryItemAccessTest, AShareThatNeverAnswersEndsAtItsBoundAndARefusalAtOnce) {
    SmbPeer::require();
    SmbPeer::isolateHome();
    // The real server refuses a share that does not exist at once: empty values, without the
    // time-out line.
    auto [account2, source2] =
        storeSource(T::SMB, smbConfig("127.0.0.1:" + std::to_string(SmbPeer::port())), "/", "no-such-share");
    auto refused = wait(resolve(source2.id, account2.id, std::string("/Film.mkv")));
    EXPECT_FALSE(refused.url);
    // Refusal and time-out both end with an empty URL; only the absence of this log line tells
    // them apart.
    EXPECT_FALSE(loggedStarting("getAccessURLFor - Failed to connect smb share: "));

    // Declared outside the inner block so that the port stays open until the lookup has ended.
    // Closed earlier, it would reset the connection and the lookup would fail at once instead of
    // timing out.
    SilentPort silent;
    auto [account, source] =
        storeSource(T::SMB, smbConfig("127.0.0.1:" + std::to_string(silent.port())), "/", "media");
    {
        // The clock is replaced before resolve, so the time-out is measured on manual time from
        // its start. Nothing moves that clock during the next check, which is why no time-out line
        // may appear there.
        ScopedManualClock clock(100);
        auto outcome = resolve(source.id, account.id, std::string("/Film.mkv"));
        // The work item waits on the connection; only the shared clock ends it.
        EXPECT_FALSE(
            waitUntil([&] { return logged("getAccessURLFor - Failed to connect smb share: media"); }, 1));
        // Time is stepped until the answer is in, not moved once: the work item may start its wait
        // late, and an advance made before that would not count towards it.
        ASSERT_TRUE(stepClockUntil(clock, 10.5, [&] { return answered(outcome); }));
        auto access = wait(outcome);
        EXPECT_FALSE(access.url);
        EXPECT_TRUE(logged("getAccessURLFor - Failed to connect smb share: media"));
    }
}

// The container part of an absolute path can change while the part below Documents stays.
// "/var/old-container/Documents/Shelf/Old.mkv" therefore has to be found as the current documents
// folder plus "/Shelf/Old.mkv".
TEST_F(LibraryItemAccessTest, ALocalItemFromAnOlderContainerIsFoundUnderTheCurrentFolder) {
    std::string docs = FileManager::defaultManager().documentsDirectory();
    writeFile(docs + "/Shelf/Old.mkv", "video");
    writeFile(docs + "/Shelf/Old.srt", "sub");
    auto [account, source] = storeSource(T::Local, std::nullopt, docs + "/Shelf");
    // Checked first, since the source has to be known as lying inside the documents folder before
    // the stale path below can be tied to the current one.
    ASSERT_TRUE(source.relativePathForDocumentsSandBox);
    setAutoload(2);
    // The path that is still right and the outdated one have to give the same answer, so
    // rebuilding the path must not damage a good one.
    for (std::string stored :
         {docs + "/Shelf/Old.mkv", std::string("/var/old-container/Documents/Shelf/Old.mkv")}) {
        SCOPED_TRACE(stored);
        auto access = wait(resolve(source.id, account.id, stored));
        ASSERT_TRUE(access.url);
        EXPECT_EQ(access.url->path(), docs + "/Shelf/Old.mkv");
        EXPECT_EQ(access.subtitlePaths, std::vector<std::string>{docs + "/Shelf/Old.srt"})
            << "local files are not copied";
    }
}

TEST_F(LibraryItemAccessTest, AGoogleItemListsItsParentFolderAndCarriesItsToken) {
    GoogleDriveConfig config;
    config.name = "g";
    config.username = "gail";
    config.token = "g-access";
    config.refreshToken = "g-refresh";
    // One day ahead in seconds, so the stored token still counts as valid and the requests below
    // carry "g-access" itself, not a renewed token.
    config.tokenExpireDate = Date::now() + 86400;
    config.email = "gail@example.com";
    auto [account, source] = storeSource(T::GoogleDrive, CloudFileConfig(config), "/");
    // A Google item is stored by its Drive id; its folder is listed by the parent's id.
    auto media = [](const char* record, const char* bytes) {
        // Drive serves a file's record and its bytes at one address, and only the alt=media query
        // tells them apart. The handler has to look at the query, or the lookup would get video
        // bytes where it expects JSON.
        return [record, bytes](const DriveFake::Request& r) {
            if (r.queryItem("alt") == std::optional<std::string>("media")) return DriveFake::Response::text(bytes);
            return DriveFake::Response::json(record);
        };
    };
    fake().route("GET", "/drive/v3/files/vid-1",
                 media(R"({"id":"vid-1","name":"Show.S01E01.mkv","parents":["folder-9"],"fileExtension":"mkv"})",
                       "video"));
    // One subtitle with the video's name, one with another name and one further video: with
    // setting 1 only the first may come through.
    auto listing = json{{"files",
                         {{{"id", "sub-1"}, {"name", "Show.S01E01.srt"}, {"fileExtension", "srt"}},
                          {{"id", "sub-2"}, {"name", "Other.srt"}, {"fileExtension", "srt"}},
                          {{"id", "vid-2"}, {"name", "Show.S01E02.mkv"}, {"fileExtension", "mkv"}}}}};
    fake().route("GET", "/drive/v3/files", DriveFake::Response::json(listing.dump()));
    fake().route("GET", "/drive/v3/files/sub-1", media(R"({"id":"sub-1","name":"Show.S01E01.srt"})", "one"));
    fake().route("GET", "/drive/v3/files/sub-2", media(R"({"id":"sub-2","name":"Other.srt"})", "two"));
    setAutoload(1);
    auto access = wait(resolve(source.id, account.id, std::string("vid-1")));
    ASSERT_TRUE(access.url);
    EXPECT_EQ(access.url->absoluteString(), fake().url("/drive/v3/files/vid-1?alt=media"));
    EXPECT_EQ(access.googleToken, "g-access");
    // Counts the listing address alone. The requests for single files go to longer paths and are
    // not included, so 1 means that the folder was listed once.
    ASSERT_EQ(fake().requestCount("/drive/v3/files"), 1u);
    EXPECT_EQ(fake().requests("/drive/v3/files")[0].queryItem("q"), "trashed=false and 'folder-9' in parents")
        << "the drive's folder id, not the stored path's folder";
    EXPECT_EQ(names(access.subtitlePaths), std::vector<std::string>{"Show.S01E01.srt"})
        << "setting 1: same name only";
    // The chosen subtitle is downloaded during the lookup, with the account's token, so the player
    // receives a path and needs no sign-in of its own for it.
    auto subtitle = fake().requests("/drive/v3/files/sub-1");
    ASSERT_EQ(subtitle.size(), 1u);
    EXPECT_EQ(subtitle[0].header("Authorization"), "Bearer g-access");

    // Setting 0: no listing at all.
    fake().clearLog();
    setAutoload(0);
    auto quiet = wait(resolve(source.id, account.id, std::string("vid-1")));
    EXPECT_TRUE(quiet.url);
    EXPECT_EQ(fake().requestCount("/drive/v3/files"), 0u);

    // A listing that fails is logged; the item still plays.
    setAutoload(2);
    // Replaces the earlier answer for the listing only. The item's own record is still served, so
    // a failed subtitle search can be told from a failed item.
    fake().route("GET", "/drive/v3/files", DriveFake::Response::withStatus(500, "{}"));
    auto failed = wait(resolve(source.id, account.id, std::string("vid-1")));
    EXPECT_TRUE(failed.url);
    EXPECT_TRUE(failed.subtitlePaths.empty());
    EXPECT_TRUE(loggedStarting("Failed to get file contents for subtitles "));
}

TEST_F(LibraryItemAccessTest, ABaiduItemIsFoundByItsFileIdAndCarriesItsPlaySources) {
    BaiduDriveConfig config;
    config.name = "pan";
    config.username = "pan-user";
    config.token = "tok";
    config.refreshToken = "r";
    config.tokenExpireDate = Date::now() + 86400;
    auto [account, source] = storeSource(T::BaiduDrive, CloudFileConfig(config), "/");
    const std::string path = "/Shows/library item.mkv";
    auto file = baiduFile(path);
    baiduAPI().setDownload(path, "https://d.example/library-item");
    auto playlist = DriveFake::Response::text("#EXTM3U\n#EXT-X-ENDLIST\n");
    playlist.contentType = "application/x-mpegURL";
    baiduAPI().setStreaming(path, "M3U8_AUTO_720", playlist);
    // The 1080 stream is registered after the 720 one yet expected first, so the order of the
    // result does not follow the order in which they were set up.
    baiduAPI().setStreaming(path, "M3U8_AUTO_1080", playlist);
    setAutoload(0);
    // The file id is the fourth argument of resolve. Besides the path this drive needs it: the
    // test for missing fields leaves it out and gets no URL.
    auto id = *file->resourceIdentifier();
    auto access = wait(resolve(source.id, account.id, path, id));
    ASSERT_TRUE(access.url);
    // This drive's token travels in the link's query, not in a header, so it has to be part of the
    // URL that goes to the player.
    EXPECT_TRUE(access.url->absoluteString().ends_with("&access_token=tok"));
    std::vector<std::string> ids;
    for (const auto& s : access.playSources)
        ids.push_back(s.id);
    EXPECT_EQ(ids, (std::vector<std::string>{"M3U8_AUTO_1080", "M3U8_AUTO_720"}));
    auto details = fake().requests(BaiduDriveFakeAPI::multimediaPath);
    // An empty list would let the loop below pass without checking anything. The expected query is
    // the id in brackets: an id of 42 would be sent as "[42]".
    ASSERT_FALSE(details.empty());
    for (const auto& request : details)
        EXPECT_EQ(request.queryItem("fsids"), "[" + id + "]") << "the item is looked up by its file id";
}

TEST_F(LibraryItemAccessTest, ABaseLevel115AccountGetsTheUpgradeSourceAndTheMembershipLink) {
    UserDriveConfig base;
    base.name = "115";
    base.username = "u115";
    base.token = "t115";
    base.refreshToken = "r115";
    base.tokenExpireDate = Date::now() + 86400;
    Drive115Config config;
    // Assigning through a reference to the base class copies just the fields common to user drives
    // and leaves those of the 115 type at their defaults.
    static_cast<UserDriveConfig&>(config) = base;
    auto [account, source] = storeSource(T::Drive115, CloudFileConfig(config), "/");
    // The drive's own answers: the item's details, its link keyed by its id, a base-level
    // account and the membership page.
    fake().route("GET", "/open/folder/get_info",
                 DriveFake::Response::json(
                     R"({"code":0,"data":{"file_id":"f-1","file_name":"a.mkv","pick_code":"pc-1","file_category":"1"}})"));
    // The link answer is an object keyed by file id, so "f-1" here has to equal the file_id in the
    // details above; under another key the link would not be found.
    fake().route("POST", "/open/ufile/downurl",
                 DriveFake::Response::json(R"({"code":0,"data":{"f-1":{"url":{"url":"https://cdn.example/115.mkv"}}}})"));
    nlohmann::json detail{{"size", 1}, {"size_format", "1B"}};
    fake().route("GET", "/open/user/info",
                 DriveFake::Response::json(
                     nlohmann::json{{"code", 0},
                                    {"data",
                                     {{"user_id", 1}, {"user_name", "u"}, {"user_face_s", ""}, {"user_face_m", ""},
                                      {"user_face_l", ""},
                                      {"rt_space_info", {{"all_total", detail}, {"all_remain", detail}, {"all_use", detail}}},
                                      {"vip_info", {{"level_name", "原石会员"}, {"expire", 0}}}}}}
                         .dump()));
    fake().route("GET", "/open/vip/qr_url",
                 DriveFake::Response::json(R"({"code":0,"data":{"qrcode_url":"https://115.example/vip"}})"));
    setAutoload(0);
    auto access = wait(resolve(source.id, account.id, std::string("/a.mkv")));
    // For a base-level account one entry stands in place of the real qualities. That is also why
    // the play address must not have been asked at all.
    ASSERT_EQ(access.playSources.size(), 1u);
    EXPECT_EQ(access.playSources[0].id, "Upgrade");
    EXPECT_EQ(access.playSources[0].name, "升级115网盘VIP服务\n解锁播放更多分辨率");
    EXPECT_EQ(access.drive115VipLink, "https://115.example/vip");
    ASSERT_TRUE(access.drive115UserInfo);
    EXPECT_EQ(access.drive115UserInfo->vipInfo.levelName, "原石会员");
    auto asks = fake().requests("/open/vip/qr_url");
    ASSERT_EQ(asks.size(), 1u);
    EXPECT_EQ(asks[0].queryItem("default_product_id"), "1");
    auto info = fake().requests("/open/user/info");
    ASSERT_FALSE(info.empty());
    // Measured from the last account request to the link request. The limit is 950 ms, not 1000,
    // which leaves room for small timing differences.
    EXPECT_GE(asks[0].time - info.back().time, std::chrono::milliseconds(950))
        << "the link is asked 1 s later";
    EXPECT_EQ(fake().requestCount("/open/video/play"), 0u);
    EXPECT_TRUE(access.url);
}

TEST_F(LibraryItemAccessTest, RequiredFieldsMissingGiveEmptyValuesWithoutRequests) {
    BaiduDriveConfig baidu;
    baidu.name = "b";
    baidu.username = "b";
    baidu.token = "t";
    baidu.refreshToken = "r";
    baidu.tokenExpireDate = Date::now() + 86400;
    auto [bAccount, bSource] = storeSource(T::BaiduDrive, CloudFileConfig(baidu), "/");
    // No file id is passed, so resolving has to stop before the network: an empty URL and an
    // untouched request log.
    auto noId = wait(resolve(bSource.id, bAccount.id, std::string("/a.mkv")));
    EXPECT_FALSE(noId.url);
    EXPECT_TRUE(fake().requests().empty()) << "no play-source request without the drive's file id";

    // An e-mail drive whose record lost its address.
    DropboxConfig box;
    box.name = "d";
    box.username = "d";
    box.token = "t";
    box.refreshToken = "r";
    box.tokenExpireDate = Date::now() + 86400;
    box.email = "d@example.com";
    auto [dAccount, dSource] = storeSource(T::Dropbox, CloudFileConfig(box), "/");
    // The account is first stored complete, then its address is cleared on the fetched record and
    // written back. This gives a record in the store that lacks a field its drive type needs.
    auto record = *LocalDBManager::shared().fetchFileSourceProvider(dAccount.id);
    record->email.reset();
    ASSERT_TRUE(LocalDBManager::shared().updateFileSourceProvider(*record));
    EXPECT_FALSE(wait(resolve(dSource.id, dAccount.id, std::string("/a.mkv"))).url);
    // The log has not been cleared since the test began, so this covers both accounts.
    EXPECT_TRUE(fake().requests().empty());
}

TEST_F(LibraryItemAccessTest, SilentPlaySourcesAreBoundedSoLaterItemsStillResolve) {
    AliyunDriveConfig config;
    config.name = "ali";
    config.username = "ali";
    config.token = "tok";
    config.refreshToken = "r";
    config.tokenExpireDate = Date::now() + 86400;
    auto [account, source] = storeSource(T::AliyunDrive, CloudFileConfig(config), "/");
    // The item's link is available at once and only its play sources stall, so the test can tell
    // the loss of the sources from the loss of the item.
    aliyunFile("silent-sources", "a.mkv", std::nullopt, {{"url", "https://cdn.example/a.mkv"}});
    fake().script("POST", AliyunDriveFakeAPI::playInfoPath, {DriveFake::Response::stalled()});
    setAutoload(0);
    ScopedManualClock clock(500);
    auto first = resolve(source.id, account.id, std::string("silent-sources@d1"));
    // Needs neither records nor network, so if it has no answer yet, the only thing holding it up
    // is the item before it.
    auto second = resolve(std::nullopt, std::nullopt, std::string("/after.mkv"));
    // The request shows that the first item is now stuck on its sources. Looking at the second
    // item before this point would prove nothing, as neither might have begun.
    ASSERT_TRUE(fake().waitForRequests(AliyunDriveFakeAPI::playInfoPath, 1, std::chrono::seconds(30)));
    {
        std::lock_guard lock(second->mutex);
        EXPECT_FALSE(second->access) << "items resolve one at a time";
    }
    ASSERT_TRUE(stepClockUntil(clock, 10.5, [&] { return answered(first); }));
    auto access = wait(first);
    EXPECT_TRUE(access.url) << "the item still plays without its sources";
    EXPECT_TRUE(access.playSources.empty());
    // The second item has no fault of its own; it gets its turn only because the first one gave
    // up.
    EXPECT_TRUE(wait(second).url);
}

TEST_F(LibraryItemAccessTest, ARenewalThatHangsIsLeftAfterTenSecondsByTheItemButEndsTheProviderLookup) {
    DropboxConfig box;
    box.name = "d";
    box.username = "d";
    box.token = "stored-access";
    box.refreshToken = "stored-refresh";
    // Expired a minute ago, so a renewal is tried before the drive is asked for anything, and that
    // renewal is what hangs.
    box.tokenExpireDate = Date::now() - 60;
    box.email = "d@example.com";
    auto [account, source] = storeSource(T::Dropbox, CloudFileConfig(box), "/");
    fake().route("POST", "/oauth2/token", DriveFake::Response::stalled());
    fake().route("POST", "/2/files/get_metadata",
                 DriveFake::Response::json(R"({".tag":"file","name":"a.mkv","path_display":"/a.mkv"})"));
    fake().route("POST", "/2/files/get_temporary_link",
                 DriveFake::Response::json(R"({"link":"https://cdn.example/d.mkv"})"));
    setAutoload(0);
    ScopedManualClock clock(700);
    auto outcome = resolve(source.id, account.id, std::string("/a.mkv"));
    struct Provided {
        std::mutex mutex;
        // A separate flag is needed because a null provider is the expected answer here and would
        // otherwise look the same as no answer yet.
        bool called = false;
        std::shared_ptr<FileProvider> provider;
    };
    auto provided = std::make_shared<Provided>();
    SharedUtils::getFileProvider(source.id, account.id, [provided](std::shared_ptr<FileProvider> p) {
        std::lock_guard lock(provided->mutex);
        provided->called = true;
        provided->provider = std::move(p);
    });

    // The renewal has to be under way before time moves. An advance made earlier would be over
    // before its wait began, and the wait would then never end.
    ASSERT_TRUE(fake().waitForRequests("/oauth2/token", 1, std::chrono::seconds(30)));
    clock->advance(10.5);
    auto access = wait(outcome);
    ASSERT_TRUE(access.url) << "the item goes on with the stored account";
    EXPECT_EQ(access.url->absoluteString(), "https://cdn.example/d.mkv");
    // The newest link request carries the old token: after a failed renewal the item is tried with
    // what is stored, even though that has expired.
    EXPECT_EQ(fake().requests("/2/files/get_temporary_link").back().header("Authorization"),
              "Bearer stored-access");
    EXPECT_TRUE(logged("getAccessURLFor - Failed to refreshCloudDriverToken"));

    // Counts are cumulative, so 2 means that the provider lookup has now sent its own renewal. It
    // needs a second advance, as the first one was spent on the item.
    ASSERT_TRUE(fake().waitForRequests("/oauth2/token", 2, std::chrono::seconds(30)));
    clock->advance(10.5);
    ASSERT_TRUE(waitUntil([&] {
        std::lock_guard lock(provided->mutex);
        return provided->called;
    }));
    std::lock_guard lock(provided->mutex);
    EXPECT_FALSE(provided->provider) << "the provider lookup ends with nothing";
}
