/*
 * Exercises SecretStore on real files: round trips, file modes, skipped writes, damage reports and
 * concurrent writers. The fixture names a fresh folder for each test, and several store objects
 * are opened on it to show that the items live on disk and not in the object. File bytes, modes
 * and inodes are read beside the store to check what its own results cannot show. A Status is
 * empty on success, so ASSERT_FALSE around a call means that it worked.
 */
#include "Platform/Security/SecretStore.h"

#include "Platform/Foundation/BackgroundURLSession.h"
#include "Platform/Foundation/FileManager.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sys/stat.h>
#include <thread>
#include <vector>

using namespace std::string_literals;

namespace {

// A file that cannot be opened reads as an empty string, with no error of its own.
std::string fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// lstat reports a symbolic link itself and not its target. The mask drops the file type but keeps
// the setuid, setgid and sticky bits, so a stray one would fail the comparison.
uint32_t modeOf(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

class SecretStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder = FileManager::defaultManager().temporaryDirectory() + "/secrets-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // Clearing before the test, not after it, also removes what an aborted run left behind.
        std::filesystem::remove_all(folder);
    }
    std::string folder;
};

TEST_F(SecretStoreTest, ItemsRoundTripSealedAndUserOnly) {
    SecretStore store(folder);
    // The s suffix keeps the bytes after the embedded zero; a plain literal would end there and
    // the binary part would go untested.
    const std::string token = "Bearer sk-7f3a\0binary"s;
    ASSERT_FALSE(store.set("drive.token", token));
    ASSERT_FALSE(store.set("server.key", "abc"));
    ASSERT_FALSE(store.set("server.key", "replaced"));

    // A second store over the same folder (another process) reads the same items.
    SecretStore again(folder);
    EXPECT_EQ(again.get("drive.token").value(), token);
    EXPECT_EQ(again.get("server.key").value(), "replaced");
    EXPECT_EQ(again.get("absent").value(), std::nullopt);
    EXPECT_EQ(again.names().value(), (std::vector<std::string>{"drive.token", "server.key"}));

    ASSERT_FALSE(again.remove("drive.token"));
    // Removing a name that was never set counts as success.
    EXPECT_FALSE(again.remove("never-set"));
    // The removal went through the other object, so this store must look at the disk again and not
    // answer from memory.
    EXPECT_EQ(store.get("drive.token").value(), std::nullopt);

    EXPECT_EQ(modeOf(folder), 0700u);
    EXPECT_EQ(modeOf(folder + "/key"), 0600u);
    EXPECT_EQ(modeOf(folder + "/secrets"), 0600u);
    EXPECT_EQ(fileBytes(folder + "/key").size(), 32u);
    std::string onDisk = fileBytes(folder + "/secrets");
    EXPECT_EQ(onDisk.find("replaced"), std::string::npos);
    EXPECT_EQ(onDisk.find("server.key"), std::string::npos) << "names are sealed too";
    // Only the two files: no temporary left behind by the atomic writes.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 2);
}

TEST_F(SecretStoreTest, SeveralAtOnceWriteOnlyWhatChanged) {
    SecretStore store(folder);
    ASSERT_FALSE(store.setAll({{"a", "1"}, {"b", "2"}}));
    // Each write is a new file renamed into place: an unchanged inode means nothing was written.
    struct stat before {};
    ASSERT_EQ(::stat((folder + "/secrets").c_str(), &before), 0);
    ASSERT_FALSE(store.setAll({{"a", "1"}, {"b", "2"}}));
    ASSERT_FALSE(store.set("b", "2"));
    // An empty map asks for no change and must not cause a write either.
    ASSERT_FALSE(store.setAll({}));
    struct stat same {};
    ASSERT_EQ(::stat((folder + "/secrets").c_str(), &same), 0);
    EXPECT_EQ(same.st_ino, before.st_ino) << "the same secrets were written again";

    // One item changes and one is new; "a" is not mentioned and has to survive the rewrite.
    ASSERT_FALSE(store.setAll({{"b", "changed"}, {"c", "3"}}));
    SecretStore again(folder);
    EXPECT_EQ(again.get("a").value(), "1");
    EXPECT_EQ(again.get("b").value(), "changed");
    EXPECT_EQ(again.get("c").value(), "3");
}

TEST_F(SecretStoreTest, ATransferSealerOutlivesTheStoreItCameFrom) {
    // A process that quits with a transfer running destroys the store before the transfer
    // threads stop sealing.
    std::optional<TransferSealer> sealer;
    {
        SecretStore store(folder);
        // The store is destroyed at the closing brace, so the sealer has to work without referring
        // back to it.
        sealer = store.transferSealer("transfer-service");
    }
    auto sealed = sealer->seal("resume data");
    ASSERT_TRUE(sealed);
    EXPECT_EQ(sealer->open(*sealed).value(), "resume data");
    // A new store on the same folder, given the same context, opens the blob: the sealer uses the
    // store's own key and format.
    EXPECT_EQ(SecretStore(folder).open(*sealed, "transfer-service").value(), "resume data");
}

TEST_F(SecretStoreTest, DefaultFolderIsInApplicationSupportAndRecreated) {
    // With no folder given, this store uses the container's default one and not the fixture's.
    SecretStore store;
    std::string expected = FileManager::defaultManager().applicationSupportDirectory() + "/lumora-secrets";
    ASSERT_FALSE(store.set("a", "1"));
    EXPECT_TRUE(std::filesystem::exists(expected + "/secrets"));
    // This takes the key and the items away together, so the next read finds an empty store and
    // not a damaged one, and the next set starts afresh.
    std::filesystem::remove_all(expected);
    EXPECT_EQ(store.get("a").value(), std::nullopt);
    ASSERT_FALSE(store.set("a", "2"));
    EXPECT_EQ(store.get("a").value(), "2");
    EXPECT_EQ(modeOf(expected), 0700u);
}

TEST_F(SecretStoreTest, AlteredDataOrAnotherKeyIsReportedNotReplaced) {
    SecretStore store(folder);
    auto sealed = store.seal("GET https://host/file?token=secret", "transfer-request");
    ASSERT_TRUE(sealed.ok());
    EXPECT_EQ(sealed->find("token=secret"), std::string::npos);
    EXPECT_EQ(store.open(*sealed, "transfer-request").value(), "GET https://host/file?token=secret");
    // Two seals of one text differ (fresh nonce).
    EXPECT_NE(store.seal("x", "c").value(), store.seal("x", "c").value());

    struct Case {
        const char* what;
        std::string blob;
        std::string context;
    };
    std::string flipped = *sealed;
    // XOR changes the byte whatever it holds; writing a fixed value could by chance leave the
    // random data as it was.
    flipped[flipped.size() / 2] ^= 0x01;
    std::string badTag = *sealed;
    badTag.back() ^= 0x80;
    // Each case must end in the same Damaged code. The "other context" row passes an intact blob,
    // so only the binding to the context can make it fail.
    for (const auto& c : std::vector<Case>{{"flipped body bit", flipped, "transfer-request"},
                                           {"altered tag", badTag, "transfer-request"},
                                           {"truncated", sealed->substr(0, 20), "transfer-request"},
                                           {"other context", *sealed, "secrets"},
                                           {"empty", "", "transfer-request"}}) {
        auto opened = store.open(c.blob, c.context);
        ASSERT_FALSE(opened.ok()) << c.what;
        EXPECT_EQ(opened.error().domain, SecretStoreErrorDomain) << c.what;
        EXPECT_EQ(opened.error().code, SecretStoreErrorDamaged) << c.what;
    }

    // A key file replaced by another: the items are damaged, and a read does not overwrite them.
    ASSERT_FALSE(store.set("kept", "value"));
    // Kept so that the file can be compared byte for byte after the failed read and the failed
    // write.
    std::string items = fileBytes(folder + "/secrets");
    std::filesystem::remove(folder + "/key");
    // The items are still sealed under the deleted key. An error is required here, because nullopt
    // would look like an item that was never set.
    auto read = store.get("kept");
    ASSERT_FALSE(read.ok());
    EXPECT_EQ(read.error().code, SecretStoreErrorDamaged);
    EXPECT_EQ(fileBytes(folder + "/secrets"), items);
    // A filled Status is an error, which is the wanted result this time.
    EXPECT_TRUE(store.set("other", "v").has_value()) << "a write must not drop the items it cannot read";
    EXPECT_EQ(fileBytes(folder + "/secrets"), items);
}

TEST_F(SecretStoreTest, ConcurrentWritersLoseNoItemAndShareOneKey) {
    // Separate store objects stand for separate processes: only the folder lock orders them.
    constexpr int writers = 4, perWriter = 12;
    std::vector<std::thread> threads;
    // w is captured by value because the loop goes on changing it while the threads start. The
    // folder starts out empty, so the writers also race to create the key; items sealed under two
    // different keys could not all be read back.
    for (int w = 0; w < writers; ++w)
        threads.emplace_back([&, w] {
            SecretStore store(folder);
            for (int i = 0; i < perWriter; ++i)
                EXPECT_FALSE(store.set("item-" + std::to_string(w) + "-" + std::to_string(i), std::to_string(i)));
        });
    for (auto& t : threads) t.join();
    auto names = SecretStore(folder).names();
    ASSERT_TRUE(names.ok()) << names.error().localizedDescription();
    // 4 writers with 12 distinct names each make 48 items. If two writers read the same old list,
    // the later write would drop the other's item and the count would fall short.
    EXPECT_EQ(names->size(), size_t(writers * perWriter));
}

} // namespace
