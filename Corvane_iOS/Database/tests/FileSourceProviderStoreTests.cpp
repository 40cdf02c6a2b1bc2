// The provider store on a real database: the duplicate check of each kind, a drive account
// signed in again, encrypted credentials, deletes with the provider's sources, the legacy
// batch insert, and nothing handed on after a failed write.
#include "Corvane_iOS/App/Foundation/StringCipher.h"
#include "Corvane_iOS/Database/FileSourceProviderEntity.h"
#include "Corvane_iOS/Database/LocalDBManager.h"
#include "Corvane_iOS/Database/MediaItemEntity.h"
#include "Corvane_iOS/Database/tests/StoreFixture.h"
#include "Corvane_iOS/Model/CloudFileConfig.h"
#include "Corvane_iOS/Model/FileSource.h"
#include "Corvane_iOS/Model/FileSourceProvider.h"
#include "Platform/Foundation/NotificationCenter.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <unistd.h>

namespace {

// Gives each test its own LocalDBManager on a store path made from the test's name, with the cloud
// pushes going to a log and "kFileProviderChanged" counted. The log runs on across tests, so the
// checks read it only from logStart onwards. A test moves logStart forward when pushes from its
// own preparation must not count.
class ProviderStore : public ::testing::Test {
protected:
    void SetUp() override {
        storePath = freshStorePath(::testing::UnitTest::GetInstance()->current_test_info()->name());
        manager = std::make_unique<LocalDBManager>(std::make_unique<CoreDataStack>("Corvane", storePath));
        SyncCloudPushes::installOn(*manager);
        // The callback holds a bare pointer to the fixture, so TearDown has to remove the observer
        // before the fixture is destroyed. Otherwise a later notification would write to a dead
        // object.
        observer = NotificationCenter::defaultCenter()->addObserver(
            "kFileProviderChanged", nullptr, nullptr, [this](const Notification&) { ++changes; });
        // Taken last, so that anything pushed while setting up isn't counted as the test's own.
        logStart = pushesSoFar();
    }
    void TearDown() override { NotificationCenter::defaultCenter()->removeObserver(observer); }

    std::vector<std::string> calls() { return syncCallsSince(logStart); }
    // Compares the whole entry, which is the push's name, a space and the record's UUID string.
    bool called(const std::string& call) {
        auto c = calls();
        return std::find(c.begin(), c.end(), call) != c.end();
    }
    int64_t count(const char* entity) { return *manager->countRecords(NSFetchRequest(entity), "count "); }
    // Makes SQLite itself reject the given kind of write on provider rows through a trigger, so
    // that the store meets a real save error. The trigger stays until a test drops it by its name,
    // such as refuse_DELETE.
    void refuse(const char* what) { ASSERT_TRUE(refuseOnStore(storePath, what, "FileSourceProviderEntity")); }
    // Uses EXPECT because ASSERT can't be used in a function that returns a value. After a failed
    // add the test goes on with an empty provider and is already marked as failed. Each account
    // gets the same name, so names can't tell the duplicates apart.
    FileSourceProvider add(FileSourceProviderType type, const CloudFileConfig& config) {
        auto added = manager->addFileSourceProvider(type, "account", std::nullopt, config);
        EXPECT_TRUE(added.ok());
        return added.ok() ? *added : FileSourceProvider{};
    }
    // User and password are fixed, so two of these configs differ only in server and share.
    static SMBServerConfig smb(const std::string& server, const std::string& share) {
        SMBServerConfig c;
        c.server = server;
        c.user = "kim";
        c.password = "secret";
        c.share = share;
        return c;
    }
    // The refresh token is derived from the token, so a second sign-in with the same e-mail
    // changes both while the account stays the same.
    static DropboxConfig dropbox(const std::string& email, const std::string& token) {
        DropboxConfig c;
        c.email = email;
        c.token = token;
        c.refreshToken = "refresh-" + token;
        return c;
    }

    std::string storePath;
    std::unique_ptr<LocalDBManager> manager;
    std::atomic<int> changes{0};
    NotificationToken observer;
    size_t logStart = 0;
};

TEST_F(ProviderStore, EachKindIsStoredOncePerAccount) {
    auto nas = add(FileSourceProviderType::SMB, smb("nas.local", "media"));
    // The share and the user are the same, so the two spellings of the server name must lead to
    // the stored row's id.
    EXPECT_EQ(add(FileSourceProviderType::SMB, smb("NAS.Local", "media")).id, nas.id) << "servers ignore case";
    EXPECT_NE(add(FileSourceProviderType::SMB, smb("nas.local", "backup")).id, nas.id);

    WebDAVServerConfig dav;
    dav.server = "dav.local";
    dav.httpPort = 80;
    auto first = add(FileSourceProviderType::WebDAV, dav);
    // Only the port changes, and that alone makes a second WebDAV provider.
    dav.httpPort = 8080;
    EXPECT_NE(add(FileSourceProviderType::WebDAV, dav).id, first.id);

    Drive115Config unnamed;
    unnamed.token = "a";
    auto one = add(FileSourceProviderType::Drive115, unnamed);
    unnamed.token = "b";
    EXPECT_NE(add(FileSourceProviderType::Drive115, unnamed).id, one.id)
        << "two sign-ins without a user name are two accounts";
    Drive115Config named;
    named.username = "lee";
    named.token = "c";
    auto lee = add(FileSourceProviderType::Drive115, named);
    named.token = "d";
    // The token went from "c" to "d", yet the id is the same: the user name identifies the account
    // and the token doesn't.
    EXPECT_EQ(add(FileSourceProviderType::Drive115, named).id, lee.id);

    Drive189Config a, b;
    a.username = b.username = "same name";
    a.userCode = "1";
    b.userCode = "2";
    EXPECT_NE(add(FileSourceProviderType::Drive189, a).id, add(FileSourceProviderType::Drive189, b).id)
        << "the drive's own account ids tell them apart";

    // Eleven adds leave nine rows: two SMB shares, two WebDAV ports, two unnamed and one named
    // Drive115 account, and two Drive189 accounts. The repeated server and the repeated "lee" add
    // none.
    EXPECT_EQ(count("FileSourceProviderEntity"), 9);
    auto all = manager->fetchFileSourceProviders(false);
    ASSERT_TRUE(all.ok());
    // The first provider added comes last. Adding it a second time didn't make it newer.
    EXPECT_EQ(all->back().id, nas.id) << "newest first";
}

TEST_F(ProviderStore, SigningInAgainRefreshesTokensAndKeepsTheAccountsState) {
    auto first = add(FileSourceProviderType::Dropbox, dropbox("kim@example.org", "old"));
    auto disabled = first;
    disabled.isEnable = false;
    ASSERT_TRUE(manager->updateFileSourceProvider(disabled));
    // Disabling the account has already pushed an update for the same id. Without moving the mark,
    // the check below would find that push and prove nothing about the second sign-in.
    logStart = pushesSoFar();

    auto again = add(FileSourceProviderType::Dropbox, dropbox("kim@example.org", "new"));
    EXPECT_EQ(again.id, first.id);
    // The returned provider carries the token in its encrypted form, so it has to be decrypted
    // before it is compared.
    EXPECT_EQ(aesDecrypted(*again.token), "new");
    EXPECT_FALSE(again.isEnable) << "a disabled account is not re-enabled by a sign-in";
    EXPECT_EQ(again.createDate->timeIntervalSince1970(), first.createDate->timeIntervalSince1970());
    EXPECT_TRUE(called("updateFileSourceProviderToCloud " + first.id.uuidString()));

    EXPECT_NE(add(FileSourceProviderType::Dropbox, dropbox("other@example.org", "x")).id, first.id);
}

TEST_F(ProviderStore, CredentialsAreStoredEncryptedAndServersInLowerCase) {
    auto nas = add(FileSourceProviderType::SMB, smb("NAS.local", "media"));
    auto stored = manager->fetchFileSourceProvider(nas.id);
    ASSERT_TRUE(stored.ok() && *stored);
    EXPECT_EQ((*stored)->server, "nas.local");
    ASSERT_TRUE((*stored)->password);
    // Two checks are needed: this one shows that the plain text isn't what is stored, the next
    // that the stored value still decrypts to it.
    EXPECT_NE(*(*stored)->password, "secret");
    EXPECT_EQ(aesDecrypted(*(*stored)->password), "secret");
    EXPECT_EQ(aesDecrypted(*(*stored)->username), "kim");

    SMBServerConfig guest;
    guest.server = "guest.local";
    auto open = add(FileSourceProviderType::SMB, guest);
    EXPECT_FALSE(open.password) << "an absent password stays absent";

    auto renamed = **stored;
    renamed.server = "NAS.Example";
    // The update path must lower the server name as the add path does. The duplicate check treats
    // names as equal whatever their case, so both ways of writing a row have to keep the same
    // form.
    ASSERT_TRUE(manager->updateFileSourceProvider(renamed));
    EXPECT_EQ((*manager->fetchFileSourceProvider(nas.id))->server, "nas.example");
}

TEST_F(ProviderStore, LocalProvidersAreNotPushedButTheirDeleteIs) {
    auto local = manager->addFileSourceProvider(FileSourceProviderType::Local, "Documents", "/tmp/somewhere", std::nullopt);
    ASSERT_TRUE(local.ok());
    EXPECT_EQ(local->path, "/tmp/somewhere");
    EXPECT_TRUE(calls().empty());
    auto available = manager->getAllAvailableFileSourcesProviders();
    ASSERT_TRUE(available.ok());
    EXPECT_TRUE(available->empty()) << "its folder does not exist";
    // The delete is pushed for a Local provider although its add was not, so the two directions
    // aren't symmetric.
    manager->deleteFileSourceProvider(local->id);
    EXPECT_TRUE(called("deleteFileSourceProviderToCloud " + local->id.uuidString()));
}

TEST_F(ProviderStore, DeleteTakesTheProvidersSourcesAlongAndStopsWhenTheRowStays) {
    auto nas = add(FileSourceProviderType::SMB, smb("nas.local", "media"));
    auto other = add(FileSourceProviderType::SMB, smb("other.local", "media"));
    // Both sources have the same name, path and share. Only the provider tells them apart, so a
    // cascade that matched on anything else would take the kept one too.
    auto source = manager->addFileSource("Movies", "/Movies", nas, "media");
    auto kept = manager->addFileSource("Movies", "/Movies", other, "media");
    ASSERT_TRUE(source.ok() && kept.ok());
    auto ctx = manager->managedContext();
    ctx->performAndWait([&] { ctx->insertNew<MediaItemEntity>()->setFileSourceID(source->id); });
    ASSERT_TRUE(manager->coreDataStack().saveContext());

    // The trigger guards provider rows only, so SQLite would still let the source rows go. That
    // the source survives shows that its delete depends on the provider's.
    refuse("DELETE");
    manager->deleteFileSourceProvider(nas.id);
    EXPECT_TRUE(*manager->fetchFileSourceProvider(nas.id));
    EXPECT_TRUE(*manager->fetchFileSource(source->id)) << "a provider that stays keeps its sources";
    // The two adds above haven't raised this counter either, so the 0 here and the 1 further down
    // both speak for the deletes.
    EXPECT_EQ(changes, 0);

    ASSERT_TRUE(execOnStore(storePath, "DROP TRIGGER refuse_DELETE"));
    manager->deleteFileSourceProvider(nas.id);
    EXPECT_FALSE(*manager->fetchFileSourceProvider(nas.id));
    EXPECT_FALSE(*manager->fetchFileSource(source->id));
    EXPECT_TRUE(*manager->fetchFileSource(kept->id));
    // The item hangs on the source and not on the provider, so the cascade has to run through two
    // levels to reach it.
    EXPECT_EQ(count("MediaItemEntity"), 0);
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(called("deleteFileSourceToCloud " + source->id.uuidString()));
}

TEST_F(ProviderStore, AFailedSaveIsReportedAndNotPushed) {
    auto nas = add(FileSourceProviderType::SMB, smb("nas.local", "media"));
    refuse("INSERT");
    refuse("UPDATE");
    // Leaves out the push of the first add, which succeeded before the triggers were in place.
    logStart = pushesSoFar();
    EXPECT_FALSE(manager->addFileSourceProvider(FileSourceProviderType::SMB, "x", std::nullopt, smb("b.local", "m")).ok());
    auto renamed = nas;
    renamed.name = "renamed";
    EXPECT_FALSE(manager->updateFileSourceProvider(renamed));
    EXPECT_TRUE(calls().empty());
    // A rename left pending in the context after the failed save would read back as "renamed"
    // here.
    EXPECT_EQ((*manager->fetchFileSourceProvider(nas.id))->name, "account");
}

// Every write of SQLite's file layer fails as on a full disk (ENOSPC), without a mount: SQLite's
// unix files take their system calls from a table that may be swapped, as its own tests do.
class FullDisk {
public:
    FullDisk() : vfs_(sqlite3_vfs_find(nullptr)) {
        swap("write", reinterpret_cast<sqlite3_syscall_ptr>(&full));
        swap("pwrite", reinterpret_cast<sqlite3_syscall_ptr>(&fullAt));
        swap("pwrite64", reinterpret_cast<sqlite3_syscall_ptr>(&fullAt64));
    }
    // Puts the real calls back, also when a failed ASSERT leaves the scope early. Without this,
    // later tests in the process would still be unable to write.
    ~FullDisk() {
        for (auto& [name, original] : saved_)
            vfs_->xSetSystemCall(vfs_, name, original);
    }
    // False when no call could be replaced. The test asserts it first, because otherwise the save
    // would run against a working disk.
    bool active() const { return !saved_.empty(); }

private:
    // Fails as the system call does, with -1 and errno set. SQLite reads errno to tell a full disk
    // from other write errors, so the value must be set before returning.
    static ssize_t full(int, const void*, size_t) {
        errno = ENOSPC;
        return -1;
    }
    static ssize_t fullAt(int, const void*, size_t, off_t) {
        errno = ENOSPC;
        return -1;
    }
    static ssize_t fullAt64(int, const void*, size_t, off64_t) {
        errno = ENOSPC;
        return -1;
    }
    void swap(const char* name, sqlite3_syscall_ptr replacement) {
        // The system-call methods exist in a VFS only from interface version 3 on; with an older
        // one the pointers mustn't be touched.
        if (!vfs_ || vfs_->iVersion < 3) return;
        sqlite3_syscall_ptr original = vfs_->xGetSystemCall(vfs_, name);
        // A call is remembered only once its replacement is in place, so the destructor restores
        // just what was really changed. A name this build doesn't know gives null and is skipped.
        if (!original || vfs_->xSetSystemCall(vfs_, name, replacement) != SQLITE_OK) return;
        saved_.emplace_back(name, original);
    }
    sqlite3_vfs* vfs_;
    // Holds bare name pointers, which is enough because the names passed in are string literals.
    std::vector<std::pair<const char*, sqlite3_syscall_ptr>> saved_;
};

TEST_F(ProviderStore, ASaveOnAFullDiskSaysSo) {
    // Lives outside the block, so that the message is checked and the account saved again only
    // after the real write calls are back.
    std::optional<NSError> error;
    {
        FullDisk full;
        ASSERT_TRUE(full.active());
        auto added = manager->addFileSourceProvider(FileSourceProviderType::SMB, "x", std::nullopt,
                                                    smb("b.local", "m"));
        ASSERT_FALSE(added.ok());
        error = added.error();
    }
    EXPECT_EQ(error->localizedDescription(), "The provider could not be saved: No space left on device.");
    EXPECT_TRUE(calls().empty());
    // Nothing half-saved stays behind: with room again the same account is saved whole.
    auto again =
        manager->addFileSourceProvider(FileSourceProviderType::SMB, "x", std::nullopt, smb("b.local", "m"));
    ASSERT_TRUE(again.ok()) << again.error().localizedDescription();
    // Exactly one row: the failed attempt left neither a second row nor a pending object for the
    // next save to write.
    EXPECT_EQ(count("FileSourceProviderEntity"), 1);
}

TEST_F(ProviderStore, LegacyProvidersAreInsertedOnceWithEncryptedCredentials) {
    auto stored = add(FileSourceProviderType::SMB, smb("nas.local", "media"));
    // Carries the same server, user and share as the stored row but a new id and plain-text
    // credentials. The match therefore has to work although the stored user name is encrypted.
    FileSourceProvider sameNas(UUID(), "nas", FileSourceProviderType::SMB);
    sameNas.server = "nas.local";
    sameNas.username = "kim";
    sameNas.password = "secret";
    sameNas.sharedFolder = "media";
    FileSourceProvider drive(UUID(), "139", FileSourceProviderType::Yun139);
    drive.username = "lee";
    drive.token = "plain-token";
    drive.deviceId = "device-7";
    // A copy of the drive account under another id. Neither is stored when the batch starts, so
    // the second must be recognised against the first within the same call.
    auto driveAgain = drive;
    driveAgain.id = UUID();

    manager->batchInsertFileSourceProviders({sameNas, drive, driveAgain});
    EXPECT_EQ(count("FileSourceProviderEntity"), 2) << "the stored server and one drive account";
    auto inserted = manager->fetchFileSourceProvider(drive.id);
    ASSERT_TRUE(inserted.ok() && *inserted);
    // The batch is given plain values and encrypts them itself, so the stored token has to be
    // decrypted before the comparison.
    EXPECT_EQ(aesDecrypted(*(*inserted)->token), "plain-token");
    EXPECT_EQ((*inserted)->deviceId, "device-7");
    EXPECT_FALSE((*inserted)->httpPort) << "no port reads back as none, not 0";
    EXPECT_TRUE(*manager->fetchFileSourceProvider(stored.id));
}

} // namespace
