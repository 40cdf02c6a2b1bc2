// Batch rename on Dropbox through its real provider against the loopback drive fake: one batch
// request with its job, a clash refused before anything is sent, and renamed folders losing
// their privacy marks.
#include "ArdoFileProvider/Drives/DropboxFileProvider.h"
#include "Corvane_iOS/Files/Browser/BatchRename/BatchRenameFileVC.h"
#include "Corvane_iOS/Files/tests/FilesBrowserTestSupport.h"
#include "Corvane_iOS/Model/PrivacyFolder.h"
#include "Corvane_iOS/SharedUI/CXAlert.h"
#include "Platform/Foundation/URLSessionTrust.h"
#include "Platform/Foundation/UserDefaults.h"
#include "tests/support/DriveFakeDropbox.h"

namespace {

// Drives the rename screen against two loopback servers, one for the API host and one for the
// content host, with a fake drive behind both. SetUp points the provider at them through two
// UserDefaults keys and stores an account and a /Films source in the database, whose ids the
// privacy marks refer to. A test fills the drive, lists it, presents the screen with the listed
// objects, sets a rule and saves. It then pumps the main loop until the changed callback has run
// or the shared alert is up.
class BatchRenameDropbox : public BrowserTest {
protected:
    void SetUp() override {
        BrowserTest::SetUp();
        ASSERT_TRUE(URLSessionTrust::trustCertificateAuthorities(DriveFake::caCertificateFile()));
        api = std::make_unique<DriveFake>();
        content = std::make_unique<DriveFake>();
        ASSERT_TRUE(api->ready() && content->ready());
        // Both hosts are set before the provider is made. The standard defaults outlive the
        // fixture, so TearDown clears both keys; otherwise a later test in the process would find
        // addresses of servers that are gone.
        UserDefaults::standard()->set(api->baseURL().c_str(), DropboxFileProvider::apiHostSettingKey);
        UserDefaults::standard()->set(content->baseURL().c_str(), DropboxFileProvider::contentHostSettingKey);
        drive = std::make_unique<DropboxFakeAPI>(*api, *content, "dropbox-token");
        provider = DropboxFileProvider::make(URLCredential(std::string(), std::string("dropbox-token")));
        provider->setJobWait({0.05, 0.2, 60});
        auto stored = LocalDBManager::shared().addFileSourceProvider(FileSourceProviderType::Dropbox, "Dropbox",
                                                                     std::nullopt, std::nullopt);
        ASSERT_TRUE(stored.ok());
        account = *stored;
        auto made = LocalDBManager::shared().addFileSource("Films", "/Films", account, std::nullopt);
        ASSERT_TRUE(made.ok());
        source = *made;
        presenter = std::make_shared<UIViewController>();
        host.setRoot(presenter);
        host.drain();
    }
    void TearDown() override {
        // The screen goes before the provider it was made with, and the drain then runs blocks
        // already queued while the fixture's other members still exist.
        screen.reset();
        provider.reset();
        MainLoop::drain();
        UserDefaults::standard()->set(std::nullopt, DropboxFileProvider::apiHostSettingKey);
        UserDefaults::standard()->set(std::nullopt, DropboxFileProvider::contentHostSettingKey);
        BrowserTest::TearDown();
    }

    FileObjects listFilms() {
        FileObjects listed;
        bool done = false;
        provider->contentsOfDirectory("/Films", [&](FileObjects items, std::optional<NSError>) {
            // The result is handed over on the main queue, which the wait below pumps, so listed
            // and done change only there. The items are copied into the block because the
            // callback's own argument is gone by the time it runs.
            DispatchQueue::main()->async([&, items] { listed = items, done = true; });
        });
        EXPECT_TRUE(MainLoop::runUntil([&] { return done; }, kWait));
        // Sorting fixes the order whatever the server returns. Capitals sort before small letters,
        // so Extras comes ahead of a.mkv, and the test below relies on that when it takes items[0]
        // as the folder.
        std::sort(listed.begin(), listed.end(), [](auto& a, auto& b) { return a->name() < b->name(); });
        return listed;
    }

    void present(FileObjects objects) {
        screen = BatchRenameFileVC::make(std::move(objects), provider, account, true, source, nullptr, {});
        // Counting the calls, instead of setting a flag, lets a test tell one call from none or
        // several.
        screen->changed = [this] { ++changedCalls; };
        presenter->present(screen, false);
        host.drain();
    }

    std::unique_ptr<DriveFake> api, content;
    std::unique_ptr<DropboxFakeAPI> drive;
    std::shared_ptr<DropboxFileProvider> provider;
    FileSource source;
    std::shared_ptr<UIViewController> presenter;
    std::shared_ptr<BatchRenameFileVC> screen;
    int changedCalls = 0;
};

TEST_F(BatchRenameDropbox, TheBatchMovesEveryItemInOneJobAndDropsFolderMarks) {
    drive->addFolder("/Films");
    drive->addFile("/Films/a.mkv", "a");
    drive->addFolder("/Films/Extras");
    drive->setBatchJob(2, "complete");
    auto items = listFilms();
    ASSERT_EQ(names(items), (std::vector<std::string>{"Extras", "a.mkv"}));
    auto& db = LocalDBManager::shared();
    // The mark is stored under the folder's path before the rename. It has to be there before the
    // save, or the check for an empty list at the end would prove nothing.
    ASSERT_TRUE(db.addPrivacyFolder(items[0]->realPath(), std::nullopt, source.id, account.id,
                                    FileSourceProviderType::Dropbox, std::nullopt)
                    .ok());
    present(items);
    screen->addText = "HD ";
    screen->saveAction();
    // The job's checks are paced on the host's clock: move it on while waiting.
    ASSERT_TRUE(MainLoop::runUntil(
        [&] {
            host.advance(0.05);
            return changedCalls == 1 || CXAlert::shared()->superview() != nullptr;
        },
        kWait));
    // The wait also ends when an alert appears, so a failed run stops here and prints the alert's
    // text.
    ASSERT_EQ(changedCalls, 1) << CXAlert::shared()->messageLabel->text();
    EXPECT_EQ(api->requests("/2/files/move_batch_v2").size(), 1u);
    // At least two checks show that the screen kept asking about the job instead of taking the
    // first answer as its end.
    EXPECT_GE(api->requests("/2/files/move_batch/check_v2").size(), 2u);
    EXPECT_TRUE(drive->exists("/Films/HD a.mkv"));
    EXPECT_TRUE(drive->exists("/Films/HD Extras"));
    EXPECT_FALSE(drive->exists("/Films/a.mkv"));
    // The removal of the mark gets its own wait, so the test does not depend on its being finished
    // when changed is called.
    ASSERT_TRUE(MainLoop::runUntil(
        [&] {
            auto left = db.fetchPrivacyFoldersOfSource(source.id);
            return left.ok() && left->empty();
        },
        kWait));
    host.advance(0.5);
}

TEST_F(BatchRenameDropbox, AClashInTheBatchSendsNothing) {
    drive->addFolder("/Films");
    drive->addFile("/Films/a.mkv", "a");
    drive->addFile("/Films/b.mkv", "b");
    present(listFilms());
    // The mode is changed before the texts are set, because a mode change can empty a rule's text;
    // the screen tests see addText cleared by one.
    screen->changeMode(BatchRenameModeType::alernate, [] {});
    // The text a. occurs in a.mkv, which becomes b.mkv, but not in b.mkv, which keeps its name.
    // Two items would end up with one name, and the alert names that target.
    screen->queryText = "a.";  // a.mkv -> b.mkv, which the batch holds
    screen->replaceText = "b.";
    screen->saveAction();
    ASSERT_TRUE(MainLoop::runUntil([&] { return CXAlert::shared()->superview() != nullptr; }, kWait));
    host.advance(0.5);
    EXPECT_EQ(CXAlert::shared()->messageLabel->text(), localized("BatchRename.Alert.NameExists") + " (b.mkv)");
    EXPECT_TRUE(api->requests("/2/files/move_batch_v2").empty());
    EXPECT_TRUE(drive->exists("/Films/a.mkv"));
    EXPECT_EQ(changedCalls, 0);
    host.tap(*CXAlert::shared()->confirmBtn);
    host.advance(0.5);
}

} // namespace
