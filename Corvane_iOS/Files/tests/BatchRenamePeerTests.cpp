// Batch renames against the loopback peers: an SMB share on smbd and a WebDAV folder on nginx.
// Moves never overwrite: a name taken by an unselected item fails and leaves both files.
#include "Corvane_iOS/Files/Browser/BatchRename/BatchRenameFileVC.h"
#include "Corvane_iOS/Files/tests/FilesBrowserTestSupport.h"
#include "Corvane_iOS/Model/CloudFileConfig.h"
#include "Corvane_iOS/SharedUI/CXAlert.h"
#include "tests/support/Peers.h"
#include "tests/support/SmbPeer.h"
#include "tests/support/SmbPeerConfig.h"

#include <set>

namespace {

std::set<std::string> onDisk(const std::string& folder) {
    std::set<std::string> out;
    for (const auto& entry : fs::directory_iterator(folder))
        out.insert(entry.path().filename().string());
    return out;
}

std::string contents(const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class BatchRenamePeers : public BrowserTest {
protected:
    void SetUp() override {
        BrowserTest::SetUp();
        CXDefaults::set(4, "fileSortType");
        CXDefaults::set(0, "fileSortOrderType");
    }
    static void fill(const std::string& local) {
        fs::create_directories(local);
        std::ofstream(local + "/a.mkv") << "a";
        std::ofstream(local + "/b.mkv") << "b";
        std::ofstream(local + "/x_b.mkv") << "taken";
    }
    // Selects a.mkv and b.mkv and renames them to x_a.mkv and x_b.mkv; x_b.mkv is taken already.
    std::shared_ptr<BatchRenameFileVC> renameTwoWithOneTaken(FilesBrowserVC& screen) {
        EXPECT_FALSE(screen.loadFailed);
        EXPECT_EQ(names(screen.fileObjects), (std::vector<std::string>{"a.mkv", "b.mkv", "x_b.mkv"}));
        screen.enterEditingMode();
        host.drain();
        screen.listTableView->selectRow(IndexPath(0, 0), false, UITableView::ScrollPosition::none);
        screen.listTableView->selectRow(IndexPath(1, 0), false, UITableView::ScrollPosition::none);
        screen.batchRenameSelected();
        host.advance(0.5);
        auto batch = std::dynamic_pointer_cast<BatchRenameFileVC>(screen.presentedViewController());
        EXPECT_TRUE(batch);
        if (!batch) return nullptr;
        batch->addText = "x_";
        batch->saveAction();
        return batch;
    }

    // The taken name fails that item; the other is renamed and the screen shows it.
    void expectTakenNameFails(FilesBrowserVC& screen, const std::string& local) {
        auto batch = renameTwoWithOneTaken(screen);
        ASSERT_TRUE(batch);
        ASSERT_TRUE(MainLoop::runUntil([&] { return CXAlert::shared()->superview() != nullptr; }, kWait));
        host.advance(0.5);
        EXPECT_EQ(onDisk(local), (std::set<std::string>{"x_a.mkv", "b.mkv", "x_b.mkv"}));
        EXPECT_EQ(contents(local + "/x_b.mkv"), "taken");
        EXPECT_EQ(names(batch->fileObjects), (std::vector<std::string>{"x_a.mkv", "b.mkv"}));
        host.tap(*CXAlert::shared()->confirmBtn);
        host.advance(0.5);
        batch->dismissAction();
        host.advance(0.5);
        // Closing after the partial rename lists the folder again.
        ASSERT_TRUE(MainLoop::runUntil(
            [&] {
                return !screen.isLoading &&
                       names(screen.fileObjects) == std::vector<std::string>{"b.mkv", "x_a.mkv", "x_b.mkv"};
            },
            kWait));
    }
};

TEST_F(BatchRenamePeers, OnAnSMBShare) {
    if (!SmbPeer::available()) GTEST_SKIP() << "smbd is not running (scripts/peers)";
    SmbPeer::isolateHome();
    auto folder = SmbPeer::makeFolder();
    fill(folder.local);
    auto config = smbPeerConfig("Peer", "media");
    auto screen = openPeerSource(FileSourceProviderType::SMB, CloudFileConfig(config), folder.path, std::string("media"));
    ASSERT_TRUE(screen);
    // The SMB provider moves onto a taken name under a free numbered one instead of failing:
    // nothing is overwritten, and the run succeeds.
    auto batch = renameTwoWithOneTaken(*screen);
    ASSERT_TRUE(batch);
    ASSERT_TRUE(MainLoop::runUntil([&] { return !screen->isInEditing; }, kWait));
    host.advance(0.5);
    EXPECT_FALSE(screen->presentedViewController());
    EXPECT_EQ(onDisk(folder.local), (std::set<std::string>{"x_a.mkv", "x_b(1).mkv", "x_b.mkv"}));
    EXPECT_EQ(contents(folder.local + "/x_b.mkv"), "taken");
    EXPECT_EQ(contents(folder.local + "/x_b(1).mkv"), "b");
    ASSERT_TRUE(MainLoop::runUntil(
        [&] {
            auto listed = names(screen->fileObjects);
            return !screen->isLoading && std::set<std::string>(listed.begin(), listed.end()) ==
                                             std::set<std::string>{"x_a.mkv", "x_b(1).mkv", "x_b.mkv"};
        },
        kWait));
}

TEST_F(BatchRenamePeers, OnAWebDAVFolder) {
    if (!Peers::available()) GTEST_SKIP() << "nginx is not running (scripts/peers)";
    const std::string name = "rename-" + UUID().uuidString();
    const std::string local = Peers::publishDirectory() + "/" + name;
    fill(local);
    struct Cleanup {
        std::string path;
        ~Cleanup() { fs::remove_all(path); }
    } cleanup{local};
    auto screen = openPeerSource(FileSourceProviderType::WebDAV, CloudFileConfig(nginxPeerConfig()), nginxPeerPath(name),
                                 std::nullopt);
    ASSERT_TRUE(screen);
    expectTakenNameFails(*screen, local);
}

} // namespace
