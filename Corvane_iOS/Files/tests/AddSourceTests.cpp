// Adding sources: the dialog that stores a chosen place as a source (through the real store),
// announces it and starts the scraper's walk a second later on the manual clock; the list of
// kinds with its offers; the list of configured accounts and deleting one.
#include "Corvane_iOS/Accounts/ServiceLinks.h"
#include "Corvane_iOS/App/Foundation/NotificationNames.h"
#include "Corvane_iOS/Files/Setup/AddFileProviderVC.h"
#include "Corvane_iOS/Files/FilesNC.h"
#include "Corvane_iOS/Files/Setup/AddFileSourceAlert.h"
#include "Corvane_iOS/Files/Setup/FileProvidersAddListVC.h"
#include "Corvane_iOS/Files/Setup/FileProvidersVC.h"
#include "Corvane_iOS/Files/Sources/CXBookMark.h"
#include "Corvane_iOS/Files/Sources/FileSourcesVC.h"
#include "Corvane_iOS/Files/tests/FilesBrowserTestSupport.h"
#include "Corvane_iOS/SharedUI/CXAlert.h"
#include "Corvane_iOS/SharedUI/NibLoading.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UIImage.h"
#include "Platform/UIKit/UIMenu.h"
#include "Platform/UIKit/UIStoryboard.h"
#include "tests/support/SmbPeer.h"
#include "tests/support/SmbPeerConfig.h"

namespace {

// Shared ground for the cases below: each starts with no stored accounts and both offer flags
// cleared. The real database and the real dialog are used; what leaves the app is captured
// instead, as URLs go into a vector, announcements into a counter and walks into the scraper
// watch. Time moves when a case advances the manual clock, so delays can be checked from both
// sides.
class AddSource : public BrowserTest {
protected:
    void SetUp() override {
        BrowserTest::SetUp();
        AddFileSourceAlert::registerNib();
        FileSourcesVC::registerInterfaceFile();
        UIApplication::shared().softwareKeyboardHeight = 0;
        // These two flags live in the defaults and hide the offer buttons once set. They outlast a
        // test, so they are cleared here and again in TearDown.
        for (auto key : {"hasGetYun139ZeroPurchase", "hasRegister123Drive"})
            CXDefaults::set(std::nullopt, key);
        // Accounts go into the shared database, and several cases count them or the sections built
        // from them, so leftovers are deleted first. If the fetch yields nothing, there is nothing
        // to loop over.
        if (auto all = LocalDBManager::shared().fetchFileSourceProviders(false))
            for (const auto& provider : *all)
                LocalDBManager::shared().deleteFileSourceProvider(provider.id);
        // The handler captures this fixture while the application object is shared, so TearDown
        // has to clear it before the fixture is destroyed. Returning true reports the page as
        // opened.
        UIApplication::shared().openURLHandler = [this](const URL& url) {
            opened.push_back(url.absoluteString());
            return true;
        };
        // The member is read at the moment of the call, so a case can change the answer halfway by
        // assigning canOpen.
        UIApplication::shared().canOpenURLHandler = [this](const URL&) { return canOpen; };
        auto center = NotificationCenter::defaultCenter();
        // Counts the notification whoever posts it. Both the store and the dialog can post it for
        // one save, which is why several cases check a lower bound instead of an exact number.
        changed = ObserverGuard(center, center->addObserver(kFileSourceChanged, nullptr, nullptr,
                                                            [this](const Notification&) { ++announcements; }));
    }
    void TearDown() override {
        // The observer writes to a member of this fixture, so it is removed first, before the rest
        // of the teardown can post anything.
        changed.reset();
        UIApplication::shared().openURLHandler = nullptr;
        UIApplication::shared().canOpenURLHandler = nullptr;
        // The alert is a shared object. One left on screen by a case that stopped early would
        // otherwise still be attached when the next case starts.
        if (CXAlert::shared()->superview()) CXAlert::shared()->removeFromSuperview();
        for (auto key : {"hasGetYun139ZeroPurchase", "hasRegister123Drive"})
            CXDefaults::set(std::nullopt, key);
        BrowserTest::TearDown();
    }

    // Stores an account without a connection config, which is enough for cases that don't connect
    // anywhere. The returned record carries the id that sourcesOf filters by.
    FileSourceProvider storeAccount(FileSourceProviderType type, const std::string& name,
                                    std::optional<std::string> path = std::nullopt) {
        auto stored = LocalDBManager::shared().addFileSourceProvider(type, name, path, std::nullopt);
        EXPECT_TRUE(stored.ok());
        return *stored;
    }
    // Puts up a fresh root and a newly loaded dialog, with both callbacks set before it is shown.
    // The counters are not reset here, so a case that calls this twice sees running totals. Half a
    // second on the manual clock lets the dialog finish appearing and take the focus.
    std::shared_ptr<AddFileSourceAlert> showAlert(const FileSourceProvider& provider, const std::string& name,
                                                  std::optional<std::string> share, std::optional<std::string> path) {
        host.setRoot(std::make_shared<UIViewController>());
        host.drain();
        auto alert = loadFromNib<AddFileSourceAlert>();
        EXPECT_TRUE(alert);
        alert->fileSourceAdded = [this] { ++added; };
        alert->fileSourceCanceled = [this] { ++canceled; };
        alert->show(provider, name, share, path);
        host.advance(0.5);
        return alert;
    }
    // Reads all sources and keeps those whose providerId matches the account. A failed fetch gives
    // an empty vector, the same result as an account without sources.
    static std::vector<FileSource> sourcesOf(const FileSourceProvider& provider) {
        std::vector<FileSource> out;
        if (auto all = LocalDBManager::shared().fetchAllFileSources())
            for (const auto& source : *all)
                if (source.providerId == provider.id) out.push_back(source);
        return out;
    }

    ObserverGuard changed;
    int announcements = 0;
    int added = 0;
    int canceled = 0;
    bool canOpen = true;
    std::vector<std::string> opened;
};

TEST_F(AddSource, SavingStoresTheTrimmedNameAnnouncesItAndWalksASecondLater) {
    SmbPeer::require();
    SmbPeer::isolateHome();
    auto folder = SmbPeer::makeFolder();
    // One file with a video extension gives the walk something to queue, and its name is what the
    // queue is compared with later.
    std::ofstream(folder.local + "/Heat.1995.mkv") << "video";
    auto config = smbPeerConfig("NAS");
    // Unlike storeAccount, this passes a connection config, because the walk must really reach the
    // share.
    auto stored = LocalDBManager::shared().addFileSourceProvider(FileSourceProviderType::SMB, "NAS", std::nullopt,
                                                                 CloudFileConfig(config));
    ASSERT_TRUE(stored.ok());
    auto account = *stored;
    auto alert = showAlert(account, "media", std::string("media"), folder.path);
    auto field = alert->nameTextfield.lock();
    auto save = alert->saveBtn.lock();
    EXPECT_EQ(field->text(), "media");
    EXPECT_TRUE(field->isFirstResponder());
    EXPECT_TRUE(save->isEnabled());
    EXPECT_EQ(alert->superview(), host.window().get());
    // Setting the text from code does not report an edit, so textDidChanged is called by hand.
    // Spaces and a line break count as blank, so the button must go off.
    field->setText(" \n ");
    alert->textDidChanged(*field);
    EXPECT_FALSE(save->isEnabled());
    // Trimming both ends of this text leaves "Films", which is the name the stored source is
    // checked for below.
    field->setText("  Films \n");
    alert->textDidChanged(*field);
    EXPECT_TRUE(save->isEnabled());

    host.tap(*save);
    // Long enough for the dialog to leave, and well short of the one second the walk waits.
    host.advance(0.3);
    EXPECT_FALSE(alert->superview());
    auto sources = sourcesOf(account);
    ASSERT_EQ(sources.size(), 1u);
    EXPECT_EQ(sources[0].name, "Films");
    EXPECT_EQ(sources[0].path, folder.path);
    EXPECT_EQ(sources[0].share, "media");
    EXPECT_TRUE(sources[0].isEnable);
    EXPECT_EQ(added, 1);
    // A lower bound, since the store announces a newly added source too.
    EXPECT_GE(announcements, 1);
    // Runs whatever is already waiting on the main loop, so that a walk started too early would be
    // counted by the next check.
    MainLoop::drain();
    EXPECT_EQ(scrapper.starts(), 0) << "the walk waits a second";
    // Together with the 0.3 seconds above this makes 1.1 seconds since the tap, just past the
    // delay.
    host.advance(0.8);
    // The share is connected and walked: its video waits for its scrape.
    ASSERT_TRUE(MainLoop::runUntil([&] { return ScrapperWatch::queued(sources[0].id).size() == 1; }, kWait));
    EXPECT_EQ(ScrapperWatch::queued(sources[0].id), std::vector<std::string>{"Heat.1995.mkv"});
    EXPECT_EQ(scrapper.starts(), 1);
    // Two more seconds would bring out a second scheduled walk, for example one set off by the
    // extra announcement.
    host.advance(2);
    MainLoop::drain();
    EXPECT_EQ(scrapper.starts(), 1) << "one walk per save";
}

TEST_F(AddSource, APlaceAlreadyStoredIsNotStoredTwiceButIsAnnouncedAndWalkedAgain) {
    auto account = storeAccount(FileSourceProviderType::Local, "Documents", documents);
    std::vector<int> heard;
    for (int round = 0; round < 2; ++round) {
        auto alert = showAlert(account, "Tree", std::nullopt, root.string());
        // The counter keeps running across rounds, so the share of one round is the difference
        // from this value.
        const int before = announcements;
        host.tap(*alert->saveBtn.lock());
        // Covers both the closing of the dialog and the one second delay in a single step.
        host.advance(1.5);
        heard.push_back(announcements - before);
        // A tree without videos ends its scan at once; a walk still running would refuse the next.
        ASSERT_TRUE(MainLoop::runUntil([&] { return scrapper.finishes() >= round + 1; }, kWait));
        EXPECT_EQ(scrapper.starts(), round + 1) << "each save walks the one source";
    }
    EXPECT_EQ(sourcesOf(account).size(), 1u);
    // The success callback runs for the duplicate as well, so the caller is told of both saves
    // although one source exists.
    EXPECT_EQ(added, 2);
    // The store stores nothing the second time, and so announces nothing: the dialog does.
    EXPECT_GE(heard[0], 1);
    EXPECT_EQ(heard[1], 1);
}

TEST_F(AddSource, MissingInputOrCancelClosesTheDialogWithoutStoring) {
    auto account = storeAccount(FileSourceProviderType::WebDAV, "Dav");
    struct Case {
        const char* what;
        std::optional<std::string> path;
        std::string text;
        bool cancel;
    };
    for (const auto& c : {Case{"no path", std::nullopt, "Films", false}, Case{"blank name", "/dav", "  ", false},
                          Case{"cancel", "/dav", "Films", true}}) {
        SCOPED_TRACE(c.what);
        auto alert = showAlert(account, "Films", std::nullopt, c.path);
        // The text is replaced without reporting an edit, and the action is called directly below
        // instead of tapping the button. This tests the check inside confirmAction itself, not
        // just the disabled button.
        alert->nameTextfield.lock()->setText(c.text);
        if (c.cancel)
            alert->cancelAction();
        else
            alert->confirmAction();
        // Goes past the one second delay, so the zero starts checked at the end mean that no walk
        // was scheduled, not that it was still pending.
        host.advance(1.5);
        EXPECT_FALSE(alert->superview());
    }
    EXPECT_TRUE(sourcesOf(account).empty());
    EXPECT_EQ(added, 0);
    // The one cancel comes from the third case. Confirming without a path or with a blank name
    // closes the dialog and calls neither callback.
    EXPECT_EQ(canceled, 1);
    EXPECT_EQ(announcements, 0);
    MainLoop::drain();
    EXPECT_EQ(scrapper.starts(), 0);
}

TEST_F(AddSource, AnOtherDrivesSourceIsStoredAndAnnouncedWithoutAWalk) {
    auto account = storeAccount(FileSourceProviderType::otherDrives, "Other");
    auto alert = showAlert(account, "Stuff", std::string(""), std::string("/stuff"));
    host.tap(*alert->saveBtn.lock());
    // Twice the usual delay, so a walk would have begun by now if this kind of account had one.
    host.advance(2);
    EXPECT_EQ(sourcesOf(account).size(), 1u);
    EXPECT_GE(announcements, 1);
    MainLoop::drain();
    EXPECT_EQ(scrapper.starts(), 0);
}

TEST_F(AddSource, TheDialogSitsAboveTheKeyboardAndReturnsToTheMiddle) {
    // Must be set before the dialog is shown, because its field takes the focus while appearing
    // and that brings up the keyboard.
    UIApplication::shared().softwareKeyboardHeight = 300;
    auto alert = showAlert(storeAccount(FileSourceProviderType::SMB, "NAS"), "media", std::nullopt, "/");
    // The keyboard's 300 points plus a gap of 12.
    EXPECT_DOUBLE_EQ(alert->bottomConstraint->constant(), 312);
    alert->nameTextfield.lock()->resignFirstResponder();
    // With the keyboard gone the box is centred: half the dialog's height less half the box's. A
    // dialog 800 high with a box of 200 would give 400 - 100 = 300.
    EXPECT_DOUBLE_EQ(alert->bottomConstraint->constant(),
                     alert->bounds().height() / 2 - alert->alertView->bounds().height() / 2);
    // The height belongs to the shared application object, so it is put back for whatever runs
    // next.
    UIApplication::shared().softwareKeyboardHeight = 0;
    alert->cancelAction();
}

// ---- The list of kinds ----------------------------------------------------------------------

class AddList : public AddSource {
protected:
    // Pushes the list onto a plain root, so that it has a navigation stack to push forms onto.
    // Each call builds a new controller, which lets a case check what survives from one display to
    // the next.
    std::shared_ptr<FileProvidersAddListVC> show() {
        auto screen = std::dynamic_pointer_cast<FileProvidersAddListVC>(
            UIStoryboard::named("Files")->instantiateViewController("FileProvidersAddListVC"));
        EXPECT_TRUE(screen);
        navigation = std::make_shared<UINavigationController>(std::make_shared<UIViewController>());
        host.setRoot(navigation);
        navigation->pushViewController(screen, false);
        host.drain();
        return screen;
    }
    // Asks the data source for the cell directly, so the row need not be scrolled into view.
    // IndexPath takes the item first: section 2, item 3 becomes IndexPath(3, 2).
    static std::shared_ptr<FileSourceAddItemCell> row(FileProvidersAddListVC& screen, int section, int item) {
        auto table = screen.listTableView.lock();
        return std::dynamic_pointer_cast<FileSourceAddItemCell>(screen.cellForRowAt(*table, IndexPath(item, section)));
    }
};

TEST_F(AddList, ThreeGroupsWithOffersOnlyOnThe139And123Rows) {
    auto screen = show();
    auto table = screen->listTableView.lock();
    ASSERT_TRUE(table);
    EXPECT_EQ(screen->title, localized("FileProvider.Add.Title"));
    ASSERT_EQ(screen->numberOfSections(*table), 3);
    EXPECT_EQ(screen->numberOfRowsInSection(*table, 0), 1);
    EXPECT_EQ(screen->numberOfRowsInSection(*table, 1), 2);
    EXPECT_EQ(screen->numberOfRowsInSection(*table, 2), 11);
    EXPECT_EQ(screen->titleForHeaderInSection(*table, 1), localized("FileSourceGroup.Title.Network"));
    // Filled in table order, so the comparison below fixes the order of the two offers as well as
    // which rows have one.
    std::vector<std::string> offers;
    for (int section = 0; section < 3; ++section)
        for (int item = 0; item < screen->numberOfRowsInSection(*table, section); ++item) {
            auto cell = row(*screen, section, item);
            ASSERT_TRUE(cell);
            if (!cell->getFreeBtn->isHidden()) offers.push_back(cell->accessibilityIdentifier);
        }
    EXPECT_EQ(offers, (std::vector<std::string>{rawValue(FileSourceProviderType::Yun139),
                                                rawValue(FileSourceProviderType::Drive123)}));
    EXPECT_FALSE(host.saveSnapshot(screenshotPath("files-add-source-list")));
    auto smb = row(*screen, 1, 0);
    EXPECT_EQ(smb->sourceImgView->image(), UIImage::named(iconName(FileSourceProviderType::SMB)));
    EXPECT_NE(smb->sourceNameLabel->text().find(title(FileSourceProviderType::SMB)), std::string::npos);
}

TEST_F(AddList, TheOfferButtonsCancelHidesForGoodConfirmOpensThePageOnlyWhenItCan) {
    auto screen = show();
    // 123: "already registered" hides it now and on every later display; 139 is unaffected.
    auto drive123 = row(*screen, 2, 3);
    // The question appears in the shared alert, where the cancel button stands for "already
    // registered".
    drive123->getFreeAction();
    host.advance(0.3);
    EXPECT_EQ(CXAlert::shared()->titleLabel->text(), "提示");
    host.tap(*CXAlert::shared()->cancelBtn);
    host.advance(0.3);
    EXPECT_TRUE(drive123->getFreeBtn->isHidden());
    EXPECT_TRUE(CXDefaults::boolForKey("hasRegister123Drive", false));
    EXPECT_TRUE(opened.empty());
    // A new controller with new cells: the button can be hidden here only because of the stored
    // flag, not because of what was done to the earlier cell.
    auto again = show();
    EXPECT_TRUE(row(*again, 2, 3)->getFreeBtn->isHidden());
    EXPECT_FALSE(row(*again, 2, 1)->getFreeBtn->isHidden());

    // 139: claim opens the offer page and leaves the button; a page that cannot open is skipped.
    for (bool can : {false, true}) {
        // The first pass refuses to open pages and the second allows it, with the same taps in
        // both.
        canOpen = can;
        auto yun139 = row(*again, 2, 1);
        yun139->getFreeAction();
        host.advance(0.3);
        host.tap(*CXAlert::shared()->confirmBtn);
        host.advance(0.3);
        EXPECT_FALSE(yun139->getFreeBtn->isHidden());
    }
    // Two confirmations but one URL: the pass with canOpen false added nothing.
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], ServiceLinks::yun139DataPackageURL()->absoluteString());
    // Claiming the offer does not set the flag, so the button is still there for the next display.
    EXPECT_FALSE(CXDefaults::boolForKey("hasGetYun139ZeroPurchase", false));
}

TEST_F(AddList, AKindPushesItsEmptyFormAndOtherDrivesOpensTheArticle) {
    auto screen = show();
    auto table = screen->listTableView.lock();
    // First row of the second group, which is SMB.
    screen->didSelectRowAt(*table, IndexPath(0, 1));
    host.advance(0.5);
    auto form = std::dynamic_pointer_cast<AddFileProviderVC>(navigation->topViewController());
    ASSERT_TRUE(form);
    EXPECT_EQ(form->type, FileSourceProviderType::SMB);
    // No account and no reload flag mean the form is for a new account, not for editing a stored
    // one.
    EXPECT_FALSE(form->fileSourceProvider);
    EXPECT_FALSE(form->isReload);
    // Brings the list back to the top, which the last check of this case relies on.
    navigation->popViewController(false);
    host.drain();

    // Item 10 is the last of the eleven rows in the third group. It leads out of the app, so no
    // form may be pushed.
    screen->didSelectRowAt(*table, IndexPath(10, 2));
    host.drain();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], ServiceLinks::otherDrivesHelpURL()->absoluteString());
    EXPECT_EQ(navigation->topViewController(), screen);
}

// ---- The configured accounts ------------------------------------------------------------------

TEST_F(AddList, TheFilesTabsAddEntryOpensTheAccountsList) {
    auto files = FilesNC::make();
    navigation = files;
    host.setRoot(files);
    host.drain();
    auto sources = std::dynamic_pointer_cast<FileSourcesVC>(files->viewControllers().front());
    ASSERT_TRUE(sources);
    // The tab's bar takes the app's colours.
    const auto& bar = files->navigationBar();
    // Both appearances must exist before the checks below follow the pointer.
    ASSERT_TRUE(bar->standardAppearance() && bar->scrollEdgeAppearance());
    EXPECT_EQ(bar->standardAppearance()->backgroundColor, UIColor::named("NaviBgColor"));
    // The equality above would also hold if the named colour were missing and both sides were
    // empty, so its presence is checked separately.
    EXPECT_TRUE(bar->standardAppearance()->backgroundColor);
    EXPECT_EQ(bar->standardAppearance()->titleColor, UIColor::named("TextColor"));
    EXPECT_EQ(bar->standardAppearance()->shadowColor, UIColor::separator());
    EXPECT_EQ(bar->backgroundColor(), UIColor::named("NaviBgColor"));
    EXPECT_EQ(bar->titleLabel()->textColor, *UIColor::named("TextColor"));
    EXPECT_EQ(bar->shadowView()->backgroundColor(), UIColor::separator());
    EXPECT_EQ(bar->tintColor(), *UIColor::named("TextColor"));

    sources->addFileSourceAction();
    host.advance(0.5);
    EXPECT_TRUE(std::dynamic_pointer_cast<FileProvidersVC>(files->topViewController()));
}

TEST_F(AddList, TheAccountsListShowsKindsWithTheirAccountsEachEndingInTheAddRow) {
    FileSourcesVC::registerInterfaceFile();
    auto providers = std::dynamic_pointer_cast<FileProvidersVC>(
        UIStoryboard::named("Files")->instantiateViewController("FileProvidersVC"));
    ASSERT_TRUE(providers);
    navigation = std::make_shared<UINavigationController>(providers);
    host.setRoot(navigation);
    host.drain();
    auto& table = *providers->listTableView;
    // Nothing configured: the add row alone.
    ASSERT_EQ(providers->numberOfSections(table), 1);
    EXPECT_EQ(providers->numberOfRowsInSection(table, 0), 1);

    const auto folder = root / "Picked";
    // The folder must exist on disk before a bookmark is made for it. The account below uses the
    // same path, which is the key the bookmark is found under.
    fs::create_directories(folder);
    auto local = storeAccount(FileSourceProviderType::Local, "Picked", folder.string());
    CXBookMark::shared().saveBookMarks({URL::fileURLWithPath(folder.string(), true)});
    ASSERT_TRUE(CXBookMark::shared().currentBookMarks.count(folder.string()));
    storeAccount(FileSourceProviderType::SMB, "NAS");
    storeAccount(FileSourceProviderType::WebDAV, "Dav");
    // Back from the add list: the accounts are fetched again.
    providers->viewWillAppear(false);
    // Three kinds with one account apiece give three sections, and the add row that stood alone is
    // now the last row of each.
    ASSERT_EQ(providers->numberOfSections(table), 3);
    EXPECT_EQ(providers->sections[0].type, FileSourceProviderType::Local);
    EXPECT_EQ(providers->sections[1].type, FileSourceProviderType::SMB);
    EXPECT_EQ(providers->sections[2].type, FileSourceProviderType::WebDAV);
    for (int section = 0; section < 3; ++section)
        EXPECT_EQ(providers->numberOfRowsInSection(table, section), 2);
    // Item 1 of the SMB section follows its single account, so it is the add row.
    EXPECT_EQ(providers->cellForRowAt(table, IndexPath(1, 1))->contentConfiguration()->text,
              localized("FileProvider.Add.Title"));
    EXPECT_EQ(providers->cellForRowAt(table, IndexPath(0, 0))->contentConfiguration()->text, "Picked");

    // The last row of a section opens the list of kinds.
    providers->didSelectRowAt(table, IndexPath(1, 1));
    host.advance(0.5);
    EXPECT_TRUE(std::dynamic_pointer_cast<FileProvidersAddListVC>(navigation->topViewController()));
    navigation->popViewController(false);
    host.drain();

    // Deleting the Local account takes its bookmark with it.
    auto source = LocalDBManager::shared().addFileSource("Picked", folder.string(), local, std::nullopt);
    // The account now owns a source, so the deletion below has something to remove along with it.
    ASSERT_TRUE(source.ok());
    providers->deleteProvider(local);
    EXPECT_FALSE(CXBookMark::shared().currentBookMarks.count(folder.string()));
    EXPECT_TRUE(sourcesOf(local).empty());
    EXPECT_GE(announcements, 1);
    // The count drops without another viewWillAppear, so deleteProvider refreshes the sections
    // itself. The emptied Local section disappears and SMB moves up to index 0.
    ASSERT_EQ(providers->numberOfSections(table), 2);
    EXPECT_EQ(providers->sections[0].type, FileSourceProviderType::SMB);
}

} // namespace
