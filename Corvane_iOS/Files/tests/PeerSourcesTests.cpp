// Browsers on network sources against the loopback peers: an SMB share on smbd (connected
// before every listing; a wrong share fails), a WebDAV folder on nginx, and the Aliyun drive's
// root through its real provider against the loopback drive fake.
#include "ArdoFileProvider/Drives/AliyunDriveFileProvider.h"
#include "Corvane_iOS/Files/tests/FilesBrowserTestSupport.h"
#include "Corvane_iOS/Model/CloudFileConfig.h"
#include "Platform/Foundation/URLSessionTrust.h"
#include "Platform/Foundation/UserDefaults.h"
#include "tests/support/DriveFakeAliyun.h"
#include "tests/support/Peers.h"
#include "tests/support/SmbPeer.h"
#include "tests/support/SmbPeerConfig.h"

namespace {

// Opens real browser screens on sources served by local peers and checks the rows they load and
// the folders a tap opens. The fixture sets the sort settings, and its fill() writes one small
// tree that the SMB and WebDAV tests both serve, so both expect the same three names. The Aliyun
// test instead registers its items with a fake drive and points the provider at it through a user
// default. The peer's content has to be in place before openPeerSource, because the listing is
// checked right after it; a pushed folder is read from the navigation controller and waited on
// separately.
class PeerSources : public BrowserTest {
protected:
    // The row orders expected in the tests hold under these three values, so a change here may
    // change what the listings must equal.
    void SetUp() override {
        BrowserTest::SetUp();
        CXDefaults::set(4, "fileSortType");
        CXDefaults::set(0, "fileSortOrderType");
        CXDefaults::set(true, "sortDirectoryFirst");
    }
    // One entry for each listing rule: a folder with a file of its own, two files created out of
    // name order, and a dot file that no expected list contains.
    static void fill(const std::string& local) {
        // This also creates the local folder itself when it is missing, as in the WebDAV test; an
        // ofstream would not create it and would fail without a word.
        fs::create_directories(local + "/Season 1");
        std::ofstream(local + "/Season 1/E01.mkv") << "x";
        std::ofstream(local + "/b.mkv") << "x";
        std::ofstream(local + "/a.srt") << "x";
        std::ofstream(local + "/.hidden.mkv") << "x";
    }
};

TEST_F(PeerSources, AnSMBShareIsConnectedAndListedAndItsFoldersOpen) {
    if (!SmbPeer::available()) GTEST_SKIP() << "smbd is not running (scripts/peers)";
    SmbPeer::isolateHome();
    // The folder has two names: local is where the test writes on disk, and path is what the
    // source is given to reach it through the server.
    auto folder = SmbPeer::makeFolder();
    fill(folder.local);
    auto config = smbPeerConfig("Peer", "media");
    auto screen =
        openPeerSource(FileSourceProviderType::SMB, CloudFileConfig(config), folder.path, std::string("media"));
    ASSERT_TRUE(screen);
    ASSERT_FALSE(screen->loadFailed);
    EXPECT_EQ(names(screen->fileObjects), (std::vector<std::string>{"Season 1", "a.srt", "b.mkv"}));

    // Row 0 is the folder, as the order just checked shows.
    screen->didSelectRowAt(*screen->listTableView, IndexPath(0, 0));
    host.advance(0.5);
    auto season = std::dynamic_pointer_cast<FilesBrowserVC>(navigation->topViewController());
    // Had the tap pushed nothing, the top controller would still be the first browser and the cast
    // would succeed, so the two are compared as well.
    ASSERT_TRUE(season && season != screen);
    ASSERT_TRUE(MainLoop::runUntil([&] { return !season->isLoading; }, kWait));
    EXPECT_FALSE(season->loadFailed);
    EXPECT_EQ(names(season->fileObjects), std::vector<std::string>{"E01.mkv"});

    // A share the server does not have: the connection fails and so does the load.
    auto wrong =
        LocalDBManager::shared().addFileSource("Wrong", folder.path, account, std::string("no-such-share"));
    // Storing a source does not check its share, so this succeeds; the error appears only when a
    // browser loads it. Account and path are those of the working source, which leaves the share
    // name as the one difference.
    ASSERT_TRUE(wrong.ok());
    auto failed = open(*wrong);
    EXPECT_TRUE(failed->loadFailed);
    EXPECT_TRUE(failed->fileObjects.empty());
}

TEST_F(PeerSources, AWebDAVFolderIsListed) {
    if (!Peers::available()) GTEST_SKIP() << "nginx is not running (scripts/peers)";
    const std::string name = "browser-" + UUID().uuidString();
    const std::string local = Peers::publishDirectory() + "/" + name;
    fill(local);
    // The guard removes the published folder on every way out, including the early return of a
    // failed ASSERT.
    struct Cleanup {
        std::string path;
        ~Cleanup() { fs::remove_all(path); }
    } cleanup{local};
    auto screen = openPeerSource(FileSourceProviderType::WebDAV, CloudFileConfig(nginxPeerConfig()), nginxPeerPath(name),
                                 std::nullopt);
    ASSERT_TRUE(screen);
    ASSERT_FALSE(screen->loadFailed);
    EXPECT_EQ(names(screen->fileObjects), (std::vector<std::string>{"Season 1", "a.srt", "b.mkv"}));
}

} // namespace

namespace {

TEST_F(PeerSources, TheAliyunRootShowsItsTwoDisksAndADiskListsItsFiles) {
    ASSERT_TRUE(URLSessionTrust::trustCertificateAuthorities(DriveFake::caCertificateFile()));
    DriveFake fake;
    ASSERT_TRUE(fake.ready());
    UserDefaults::standard()->set(fake.baseURL().c_str(), AliyunDriveFileProvider::hostSettingKey);
    // Declared after the fake, so it is destroyed first: the setting is cleared while the fake
    // still exists, and no later test is pointed at a fake that has gone.
    struct Reset {
        ~Reset() { UserDefaults::standard()->set(std::nullopt, AliyunDriveFileProvider::hostSettingKey); }
    } reset;
    AliyunDriveFakeAPI api(fake, "aliyun-token");
    // Three entries but two disks: d2 is both the default and the backup drive, and d1 is the
    // resource drive.
    api.setDriveInfo({{"default_drive_id", "d2"}, {"backup_drive_id", "d2"}, {"resource_drive_id", "d1"}});
    api.add({{"file_id", "f1"},
             {"drive_id", "d1"},
             {"parent_file_id", "root"},
             {"name", "b.mkv"},
             {"type", "file"},
             {"file_extension", "mkv"}});
    // Added after b.mkv, yet expected before it in the disk's listing, so the order there cannot
    // simply be the order of adding.
    api.add({{"file_id", "f2"},
             {"drive_id", "d1"},
             {"parent_file_id", "root"},
             {"name", "a.mkv"},
             {"type", "file"},
             {"file_extension", "mkv"}});
    AliyunDriveConfig config;
    config.name = "Aliyun";
    config.username = "aliyun-user";
    config.token = "aliyun-token";
    auto screen = openPeerSource(FileSourceProviderType::AliyunDrive, CloudFileConfig(config), "/", std::nullopt);
    ASSERT_TRUE(screen);
    ASSERT_FALSE(screen->loadFailed);
    // The disks in the drive's order, named by their kind; no sorting applies.
    ASSERT_EQ(screen->fileObjects.size(), 2u);
    EXPECT_EQ(screen->fileObjects[0]->driveDisk()->id, "d2"); // the backup drive first, as the drive lists
    EXPECT_EQ(screen->fileObjects[1]->driveDisk()->id, "d1");
    for (const auto& disk : screen->fileObjects) {
        EXPECT_TRUE(disk->isDirectory());
        EXPECT_EQ(disk->name(), localized(disk->driveDisk()->type == AliyunDriveType::BackUp
                                              ? "Aliyun.DriveDisk.Backup"
                                              : "Aliyun.DriveDisk.Resource"));
    }
    // Only d1, the resource disk, was given files. With the backup disk in row 0 this gives 1.
    const size_t resource = screen->fileObjects[0]->driveDisk()->type == AliyunDriveType::Resource ? 0 : 1;
    screen->didSelectRowAt(*screen->listTableView, IndexPath(int(resource), 0));
    host.advance(0.5);
    auto disk = std::dynamic_pointer_cast<FilesBrowserVC>(navigation->topViewController());
    ASSERT_TRUE(disk && disk != screen);
    ASSERT_TRUE(MainLoop::runUntil([&] { return !disk->isLoading; }, kWait));
    ASSERT_FALSE(disk->loadFailed);
    EXPECT_EQ(names(disk->fileObjects), (std::vector<std::string>{"a.mkv", "b.mkv"}));
    // A drive addressed by id keys its items by name path, without the disk.
    EXPECT_EQ(disk->namePath(*disk->fileObjects[0]), "/a.mkv");
}

} // namespace
