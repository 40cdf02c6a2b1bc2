// Adding sources in the desktop window with the mouse and keys, as a new user does: the Files
// tab's own add buttons (empty and not), a WebDAV folder that holds only files chosen as the
// source itself (and an add backed out of, which leaves no account, here or in the cloud), the
// name typed into a WebDAV account's form offered for its source and the Files tab shown after
// Save, and a local folder whose name is asked once.
#include "Corvane_iOS/App/Launch/AppInterfaceFiles.h"
#include "Corvane_iOS/Files/FilesNC.h"
#include "Corvane_iOS/Files/Setup/AddFileProviderVC.h"
#include "Corvane_iOS/Files/Setup/AddFileSourceAlert.h"
#include "Corvane_iOS/Files/Setup/AddFileSourceCell.h"
#include "Corvane_iOS/Files/Setup/AddFileSourceVC.h"
#include "Corvane_iOS/Files/Setup/FileProvidersAddListVC.h"
#include "Corvane_iOS/Files/Setup/FileProvidersVC.h"
#include "Corvane_iOS/Files/Sources/CXBookMark.h"
#include "Corvane_iOS/Files/Sources/FileSourcesVC.h"
#include "Corvane_iOS/Files/tests/FilesBrowserTestSupport.h"
#include "Corvane_iOS/SharedUI/CXAlert.h"
#include "Corvane_iOS/Sync/CloudPushChannel.h"
#include "Corvane_iOS/Sync/SyncCloudPushes.h"
#include "Corvane_iOS/Sync/SyncEngine.h"
#include "Corvane_iOS/Sync/SyncRecords.h"
#include "Corvane_iOS/Sync/tests/CloudFolder.h"
#include "Corvane_iOS/Sync/tests/ZoneFetch.h"
#include "Platform/CloudKit/NSUbiquitousKeyValueStore.h"
#include "Platform/UIKit/UIBarButtonItem.h"
#include "Platform/UIKit/UIButton.h"
#include "Platform/UIKit/UIDocumentPickerViewController.h"
#include "Platform/UIKit/UILabel.h"
#include "Platform/UIKit/UIPasteboard.h"
#include "tests/support/DesktopWindow.h"
#include "tests/support/Peers.h"

#include <set>

using namespace desktop;

namespace {

// Depth-first search: a view is tested before its children, and the first match in subview order
// wins. The root itself is not tested. The hidden flag counts just for the matching view, so a
// visible view inside a hidden container is still returned. Null when nothing matches.
std::shared_ptr<UIView> findView(UIView& root, const std::string& identifier) {
    for (const auto& view : root.subviews()) {
        if (view->accessibilityIdentifier == identifier && !view->isHidden()) return view;
        // Also reached by a hidden view that carries the identifier, so the search goes on among
        // its children and later siblings.
        if (auto inner = findView(*view, identifier)) return inner;
    }
    return nullptr;
}

// Sync on over a store file of the test's own while it lives, and what reached the store.
class CloudWatch {
public:
    // The order matters: stale tokens and engine state are dropped before the flag turns sync on,
    // the zone is created next, and the token is read last, so that everHeld() reports what
    // changed after construction.
    CloudWatch() {
        // The screens write the app's store: its changes go to sync, as after the launch.
        SyncCloudPushes::installOn(LocalDBManager::shared());
        forgetZoneDefaults();
        SyncEngine::shared().resetForTesting();
        NSUbiquitousKeyValueStore::defaultStore()->set(true, "isCloudSyncEnabled");
        auto created = SyncEngine::shared().createZone();
        // Changes are read from here on: a fetch from a token also names what was deleted since.
        auto start = fetchZone(RecordZone::others);
        since_ = start.token;
        // A constructor cannot use gtest's ASSERT macros, so the outcome is kept here for the test
        // to assert. It takes a created zone, a fetch without an error and a token; without the
        // token everHeld() would have no starting point.
        ready = created.ok() && created.value.value_or(false) && !start.error && since_;
    }
    // Pushes under way are waited for first, while sync is still on and folder_ still exists;
    // members are destroyed after this body has run.
    ~CloudWatch() {
        CloudPushChannel::shared().waitUntilIdle();
        NSUbiquitousKeyValueStore::defaultStore()->set(false, "isCloudSyncEnabled");
        SyncEngine::shared().resetForTesting();
        forgetZoneDefaults();
    }
    // Once what was handed to sync has gone: every record the zone of sources and accounts held
    // since the watch began, there now or deleted since (a deletion leaves its name behind).
    std::set<std::string> everHeld() {
        // A push still queued would be missing from the fetch, and a test that expects a name to
        // be absent would then pass for the wrong reason.
        CloudPushChannel::shared().waitUntilIdle();
        auto zone = fetchZone(RecordZone::others, since_);
        // EXPECT, because the function returns a value and ASSERT needs a void one. The message is
        // evaluated when the check fails, which is when there is an error to dereference.
        EXPECT_FALSE(zone.error) << zone.error->localizedDescription();
        std::set<std::string> names;
        for (const auto& [name, record] : zone.records) names.insert(name);
        for (const auto& [name, type] : zone.deletions) names.insert(name);
        return names;
    }
    // The name is worked out from the value passed in, without reading the database, so it can
    // still be asked for after the account's row has been deleted.
    static std::string recordName(const FileSourceProvider& account) {
        return FileSourceProviderRecord(account).CKRecordId().recordName;
    }
    static std::string recordName(const FileSource& source) { return FileSourceRecord(source).CKRecordId().recordName; }
    bool ready = false;

private:
    // Constructed before the constructor's body runs and destroyed after the destructor's, so both
    // work on the test's own store.
    ScopedCloudFolder folder_;
    std::optional<CKServerChangeToken> since_;
};

// On the real clock, as the window host runs (the headless fixtures' manual clock would hold
// every transition).
class AddingSourcesWindow : public ::testing::Test {
protected:
    // The defaults and the database are shared by the whole process, so each test starts by
    // clearing what an earlier one may have left.
    void SetUp() override {
        registerAppInterfaceFiles();
        CXDefaults::set(true, "hasShowTutorialAlert");
        CXDefaults::set(std::nullopt, "fileListDisplayType");
        forgetAccounts();
    }
    // Runs after a skipped test too, when openFilesTab() was not reached and files is still null.
    // The window is a fixture member, so it is still there while the screens are dismissed and
    // released; draining last runs blocks they left on the main loop before the next test begins.
    void TearDown() override {
        if (CXAlert::shared()->superview()) CXAlert::shared()->removeFromSuperview();
        forgetAccounts();
        CXDefaults::set(std::nullopt, "hasShowTutorialAlert");
        if (files && files->presentedViewController()) files->dismiss(false);
        files.reset();
        sources.reset();
        MainLoop::drain();
    }
    // A few turns of the host, for what must not happen meanwhile.
    void turns() {
        // A fixed number of turns, since an absence cannot be waited for: late work gets 40 turns
        // in which to show itself.
        for (int i = 0; i < 40; ++i) desk.host.runOnce(0.01);
    }
    void snapshot(const std::string& name) {
        // writePNG gives back an error or nothing, so no value means success. The picture is
        // written for people to look at and is not compared with another.
        EXPECT_FALSE(desk.ui->renderImage(1)->writePNG(screenshotPath(name)).has_value()) << name;
    }
    // A Local source on a fresh folder of Documents.
    void storeLocalSource() {
        // The UUID gives every call a folder of its own, so leftovers of an earlier run cannot get
        // in the way.
        const auto folder = fs::path(CXUtils::documentsDirectory().path()) / ("Tree-" + UUID().uuidString());
        fs::create_directories(folder);
        auto account = LocalDBManager::shared().addFileSourceProvider(
            FileSourceProviderType::Local, "Documents", CXUtils::documentsDirectory().path(), std::nullopt);
        // A failed ASSERT in a helper leaves that helper alone. The calling test carries on and
        // stops at its own next assertion.
        ASSERT_TRUE(account.ok());
        ASSERT_TRUE(LocalDBManager::shared().addFileSource("Tree", folder.string(), *account, std::nullopt).ok());
    }
    static void forgetAccounts() {
        if (auto all = LocalDBManager::shared().fetchFileSourceProviders(false))
            for (const auto& provider : *all) {
                // Bookmarks are filed under the path, which is read from the account, so this
                // comes along with the row's deletion. Accounts of other kinds have none to remove
                // here.
                if (provider.type == FileSourceProviderType::Local && provider.path)
                    CXBookMark::shared().removeBookMark(*provider.path);
                LocalDBManager::shared().deleteFileSourceProvider(provider.id);
            }
    }
    // Returns a fresh vector on every call, empty when the fetch fails. Copy an element out of it
    // before the temporary goes.
    static std::vector<FileSourceProvider> accounts(FileSourceProviderType type) {
        std::vector<FileSourceProvider> out;
        if (auto all = LocalDBManager::shared().fetchFileSourceProviders(false))
            for (const auto& p : *all)
                if (p.type == type) out.push_back(p);
        return out;
    }

    // The Files tab in a 1280x800 window, its (empty) list fetched.
    void openFilesTab() {
        // Needs a database without sources, as SetUp leaves it: the wait at the end is for the
        // empty state, which a stored source would keep from showing. Tests that want a source add
        // it afterwards.
        files = FilesNC::make();
        ASSERT_EQ(desk.open({1280, 800}, files), std::nullopt);
        // The root of the navigation stack, kept for the whole test so that its list can be
        // examined while other screens are pushed over it.
        sources = std::dynamic_pointer_cast<FileSourcesVC>(files->viewControllers().front());
        ASSERT_TRUE(sources);
        ASSERT_TRUE(desk.pump([&] { return sources->isVisible() && !sources->emptyStackView->isHidden(); }));
    }
    // Null when the top screen is of another kind, so it serves both as a question and as a way to
    // get the screen.
    template <class Screen> std::shared_ptr<Screen> top() {
        return std::dynamic_pointer_cast<Screen>(files->topViewController());
    }
    // The screen is looked up anew on every poll, because the top changes while a push or pop
    // runs. Null when the last poll found another kind of screen on top.
    template <class Screen> std::shared_ptr<Screen> waitForTop() {
        std::shared_ptr<Screen> screen;
        desk.pump([&] {
            screen = top<Screen>();
            return screen && screen->isVisible();
        });
        return screen;
    }
    void clickView(UIView& view) { pointAndClick(desk.centre(view)); }
    void clickRow(UITableView& table, const IndexPath& index) {
        std::shared_ptr<UITableViewCell> cell;
        // A table has no cell for a row that is not laid out yet or is scrolled out of view, so
        // the cell is waited for before the click needs its position.
        ASSERT_TRUE(desk.pump([&] { return (cell = table.cellForRow(index)) != nullptr; }))
            << "row " << index.row() << " of section " << index.section;
        clickView(*cell);
    }
    void clickBarItem(const std::string& title) {
        std::shared_ptr<UIView> item;
        ASSERT_TRUE(desk.pump([&] { return (item = barItemView(*files->navigationBar(), title)) != nullptr; }))
            << title;
        clickView(*item);
    }
    // The Files tab draws a row (or tile) of this name inside the window.
    bool drawnRow(const std::string& text) {
        // A hidden or faded-out view ends the search below it, so a label counts when none of its
        // ancestors within the page is hidden. The lambda is a std::function because it calls
        // itself.
        std::function<bool(UIView&)> look = [&](UIView& view) {
            if (view.isHidden() || view.alpha() < 0.01) return false;
            if (auto label = dynamic_cast<UILabel*>(&view); label && label->text() == text) {
                const CGRect frame = label->convert(label->bounds(), desk.ui.get());
                // Judged by the label's centre in window coordinates. In the 800-point-high window
                // a label from y 790 to 820 has its centre at 805 and does not count; one from 770
                // to 800 has it at 785 and does.
                return frame.width() > 0 && desk.ui->bounds().contains({frame.midX(), frame.midY()});
            }
            for (const auto& sub : view.subviews())
                if (look(*sub)) return true;
            return false;
        };
        return sources->isVisible() && look(*sources->view());
    }
    void clickBack() {
        std::shared_ptr<UIView> back;
        ASSERT_TRUE(desk.pump([&] { return (back = findView(*files->navigationBar(), "navigationbar.back")) != nullptr; }));
        clickView(*back);
    }
    // The add-source dialog over the window, once it has popped in.
    std::shared_ptr<AddFileSourceAlert> dialog() {
        std::shared_ptr<AddFileSourceAlert> found;
        desk.pump([&] {
            // The alert is a direct subview of the window, not a presented controller, so it is
            // looked for here. Should there be several, the last one, which is in front, is
            // returned. The alpha test waits for the end of the fade-in, and null means none came
            // in time.
            for (auto& view : desk.ui->subviews())
                if (auto d = std::dynamic_pointer_cast<AddFileSourceAlert>(view); d && d->alpha() > 0.99) found = d;
            return found != nullptr;
        });
        return found;
    }
    // The account list from the empty state's button, then its add row, then the kind's row.
    std::shared_ptr<AddFileProviderVC> openForm(int section, int row) {
        // Chosen by what the list shows at the moment of the call, so the same helper works before
        // and after the first source is stored. Callers wait for the Files tab first.
        auto add = sources->emptyStackView->isHidden() ? sources->addSourceButton : sources->emptyAddButton;
        clickView(*add);
        auto providers = waitForTop<FileProvidersVC>();
        EXPECT_TRUE(providers) << "the account list";
        if (!providers) return nullptr;
        auto& table = *providers->listTableView;
        const int last = providers->numberOfSections(table) - 1;
        // The add row is the last row of the last section. Counting it from the table keeps this
        // right however many accounts are listed: with three rows in that section the index is row
        // 2.
        clickRow(table, IndexPath(providers->numberOfRowsInSection(table, last) - 1, last));
        auto kinds = waitForTop<FileProvidersAddListVC>();
        EXPECT_TRUE(kinds);
        if (!kinds) return nullptr;
        // The arguments are (section, row) but IndexPath takes (row, section): openForm(1, 0), the
        // SMB form, becomes IndexPath(0, 1). Row 1 of the same section is WebDAV, and openForm(0,
        // 0) is the local folder.
        clickRow(*kinds->listTableView.lock(), IndexPath(row, section));
        return waitForTop<AddFileProviderVC>();
    }
    // Clicks into the field, empties it and types `text`.
    void typeInto(UITextField& field, const std::string& text) {
        clickView(field);
        // Keys go to the first responder, so typing before the click has taken effect would miss
        // the field.
        ASSERT_TRUE(desk.pump([&] { return field.isFirstResponder(); }));
        // One press for each byte, which is at least one for each character; presses left over
        // find an empty field. Should something remain, the comparison at the end fails.
        for (size_t i = field.text().value_or("").size(); i > 0; --i) key(SDLK_BACKSPACE);
        // An SDL text event holds up to 31 bytes.
        for (size_t at = 0; at < text.size(); at += 24) typeText(text.substr(at, 24).c_str());
        // The pieces arrive as separate events, so the whole text is waited for: 60 bytes go as
        // 24, 24 and 12. The cuts are made by bytes, so a character of several bytes must not lie
        // across one.
        ASSERT_TRUE(desk.pump([&] { return field.text() == std::optional<std::string>(text); }));
    }

    ScrapperWatch scrapper;
    Window desk{30};
    // Both stay null until openFilesTab() has run, and TearDown releases them before the window
    // goes.
    std::shared_ptr<FilesNC> files;
    std::shared_ptr<FileSourcesVC> sources;
};

TEST_F(AddingSourcesWindow, TheFilesTabAddsASourceWithOneClickEmptyOrNot) {
    openFilesTab();
    EXPECT_TRUE(sources->addSourceButton->isHidden()) << "the empty state has its own";
    snapshot("files-empty-add-button");
    clickView(*sources->emptyAddButton);
    ASSERT_TRUE(waitForTop<FileProvidersVC>()) << "the empty state's button opens the account list";
    clickBack();
    ASSERT_TRUE(waitForTop<FileSourcesVC>());

    storeLocalSource();
    // storeLocalSource() writes straight to the database, past the screens that normally do it, so
    // the list has to be told to fetch again. Posting before the row exists would fetch the old
    // state.
    NotificationCenter::defaultCenter()->post(kFileSourceChanged);
    ASSERT_TRUE(desk.pump([&] { return sources->fileSourceList.size() == 1 && !sources->addSourceButton->isHidden(); }));
    EXPECT_TRUE(sources->emptyStackView->isHidden());
    snapshot("files-list-add-button");
    clickView(*sources->addSourceButton);
    ASSERT_TRUE(waitForTop<FileProvidersVC>()) << "the round button over the list opens it too";
    clickBack();
    ASSERT_TRUE(waitForTop<FileSourcesVC>());
    // Called directly, and checked without pumping: the button has to follow the mode at once, in
    // both directions.
    sources->beginEditingMode();
    EXPECT_TRUE(sources->addSourceButton->isHidden()) << "not while editing";
    sources->endEditingMode();
    EXPECT_FALSE(sources->addSourceButton->isHidden());
}

TEST_F(AddingSourcesWindow, AWebDAVFolderOfFilesIsChosenItselfAndAnAddBackedOutOfLeavesNoAccount) {
    if (!Peers::available()) GTEST_SKIP() << "nginx is not running (scripts/peers)";
    // Made before the first account, so that its token lies before everything the test adds. It
    // goes out of scope before TearDown, so the accounts removed there are deleted with sync
    // already off.
    CloudWatch cloud;
    ASSERT_TRUE(cloud.ready) << "sync on over the test's store file";
    const PublishedFolder dav("files-only");
    // Films holds a file and no folders, which makes its listing empty although the folder is not.
    dav.file("Films/clip.mkv", "not really a video");
    openFilesTab();
    auto base = *URL::string(Peers::nginxURL());
    // Used for both rounds with the same values, so the second account differs from the abandoned
    // one in its identity and not in what was typed. A server address without a port falls back to
    // 80.
    auto fillAndSave = [&](AddFileProviderVC& form) {
        typeInto(*form.nameField, "Dav");
        typeInto(*form.serverField, base.host().value_or("127.0.0.1"));
        typeInto(*form.portField, std::to_string(base.port().value_or(80)));
        typeInto(*form.pathField, dav.path + "/Films");
        clickBarItem(localized("Playlist.New.Save"));
    };
    auto listing = [&]() -> std::shared_ptr<AddFileSourceVC> {
        std::shared_ptr<AddFileSourceVC> screen;
        desk.pump([&] {
            screen = top<AddFileSourceVC>();
            // While the listing loads, an empty rows list says nothing, so the end of loading is
            // part of the condition.
            return screen && !screen->isLoading && screen->isVisible();
        });
        return screen;
    };

    // The wide form labels its fields.
    auto form = openForm(1, 1);
    ASSERT_TRUE(form);
    auto serverLabel = findView(*form->view(), "form.server.label");
    ASSERT_TRUE(serverLabel) << "a label beside the field";
    EXPECT_EQ(std::dynamic_pointer_cast<UILabel>(serverLabel)->text(), localized("FileProvider.Form.Server"));
    // Converting to nullptr gives window coordinates, which lets two views with different
    // superviews be compared.
    EXPECT_LT(serverLabel->convert(serverLabel->bounds(), nullptr).maxX(),
              form->serverField->convert(form->serverField->bounds(), nullptr).minX());
    fillAndSave(*form);
    auto browse = listing();
    ASSERT_TRUE(browse) << "the folder's listing";
    EXPECT_TRUE(browse->rows.empty()) << "a folder of files offers no folder rows";
    EXPECT_FALSE(browse->emptyLabel->isHidden());
    EXPECT_EQ(browse->emptyLabel->text(), localized("FileSource.Add.NoFolders"));
    snapshot("files-add-webdav-folder-of-files");
    ASSERT_EQ(accounts(FileSourceProviderType::WebDAV).size(), 1u) << "stored by the connection test";
    // A copy, because accounts() returns a temporary and the record's name is needed long after
    // this row is gone.
    const auto givenUp = accounts(FileSourceProviderType::WebDAV).front();

    // Backed out of: the account goes again, and never went up meanwhile.
    clickBack();
    ASSERT_TRUE(desk.pump([&] { return !top<AddFileSourceVC>() && accounts(FileSourceProviderType::WebDAV).empty(); }))
        << "an add given up keeps no account";
    // Deleted records are counted as well, so an account that went up and was taken down again
    // would be caught; reading just what the zone holds now would miss it.
    EXPECT_FALSE(cloud.everHeld().count(CloudWatch::recordName(givenUp))) << "the account given up reached the cloud";

    // Again, and the folder itself becomes the source.
    files->popToRootViewController(false);
    // Back led to the page before the listing, so the stack is emptied and the second add starts
    // from a new form.
    ASSERT_TRUE(waitForTop<FileSourcesVC>());
    form = openForm(1, 1);
    ASSERT_TRUE(form);
    fillAndSave(*form);
    browse = listing();
    ASSERT_TRUE(browse);
    clickBarItem(localized("FileSource.Add.ThisFolder"));
    auto name = dialog();
    ASSERT_TRUE(name) << "the add-source dialog for the folder itself";
    EXPECT_EQ(name->nameTextfield.lock()->text(), "Dav") << "the name typed into the form";
    clickView(*name->saveBtn.lock());
    std::optional<FileSource> stored;
    ASSERT_TRUE(desk.pump([&] {
        if (auto all = LocalDBManager::shared().fetchAllFileSources())
            for (const auto& s : *all)
                if (s.providerType == FileSourceProviderType::WebDAV) stored = s;
        return stored.has_value();
    }));
    EXPECT_EQ(stored->name, "Dav");
    // The source's path is relative to its account's. The form's path already ended in /Films, so
    // the folder itself is the account's root.
    EXPECT_EQ(stored->path, "/");
    // The account goes up with its source.
    const auto held = cloud.everHeld();
    // This also gives the earlier absence its meaning: it shows that in this set-up an account
    // that should go up does reach the zone.
    EXPECT_TRUE(held.count(CloudWatch::recordName(accounts(FileSourceProviderType::WebDAV).front())));
    EXPECT_TRUE(held.count(CloudWatch::recordName(*stored)));
    EXPECT_FALSE(held.count(CloudWatch::recordName(givenUp)));
    // The coordinator is there while a push or pop is running, so both conditions together mean
    // that the stack has come to rest.
    ASSERT_TRUE(desk.pump([&] { return top<FileSourcesVC>() && !files->transitionCoordinator(); }))
        << "saved, the add goes back to the Files tab";
    turns(); // for a removal that must not come
    EXPECT_EQ(accounts(FileSourceProviderType::WebDAV).size(), 1u) << "an account with a source stays";
    // Back on the Files tab, the new source is listed without another tab in between.
    for (int step = 0; step < 4 && !top<FileSourcesVC>(); ++step) {
        ASSERT_TRUE(desk.pump([&] { return !files->transitionCoordinator(); }));
        clickBack();
        ASSERT_TRUE(desk.pump([&] { return !files->transitionCoordinator(); }));
    }
    ASSERT_TRUE(waitForTop<FileSourcesVC>());
    EXPECT_TRUE(desk.pump([&] { return drawnRow("Dav"); })) << "the new source's row is drawn";
}

// The name typed into the form is the one the source is offered, wherever the folder is chosen
// (a folder's row, a folder itself, the server's own root), and Save goes back to the Files tab
// with the source listed.
TEST_F(AddingSourcesWindow, AWebDAVSourceIsOfferedTheFormsNameAndSavingShowsItInFiles) {
    if (!Peers::available()) GTEST_SKIP() << "nginx is not running (scripts/peers)";
    const PublishedFolder dav("named");
    dav.file("Films/clip.mkv", "not really a video");
    const auto base = *URL::string(Peers::nginxURL());
    struct Case {
        const char* what;
        std::string formPath;
        bool rowOfFolder;   // the row's select button, else the bar's Choose This Folder
        std::string stored; // the source's path
    };
    // The same folder reached in two ways shows how the path divides. An account at dav.path with
    // the Films row stores "/Films"; an account at dav.path + "/Films" chosen as a whole stores
    // "/". The last case leaves the path field alone and takes the server's root, again "/".
    const std::vector<Case> cases = {
        {"a folder's row", dav.path, true, "/Films"},
        {"the folder itself", dav.path + "/Films", false, "/"},
        {"the server's root", "", false, "/"},
    };
    openFilesTab();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Sources have to go between the cases: the second and the third both expect "My DAV" at
        // "/", so a source left from the second would satisfy the third before anything was saved.
        if (auto all = LocalDBManager::shared().fetchAllFileSources())
            for (const auto& source : *all)
                LocalDBManager::shared().deleteFileSource(source.id);
        forgetAccounts();
        files->popToRootViewController(false);
        ASSERT_TRUE(waitForTop<FileSourcesVC>());
        auto form = openForm(1, 1);
        ASSERT_TRUE(form);
        typeInto(*form->nameField, "My DAV");
        typeInto(*form->serverField, base.host().value_or("127.0.0.1"));
        typeInto(*form->portField, std::to_string(base.port().value_or(80)));
        // An empty path means that the field is not touched and the account gets whatever the form
        // makes of that.
        if (!c.formPath.empty()) typeInto(*form->pathField, c.formPath);
        clickBarItem(localized("Playlist.New.Save"));
        std::shared_ptr<AddFileSourceVC> browse;
        ASSERT_TRUE(desk.pump([&] {
            browse = top<AddFileSourceVC>();
            return browse && !browse->isLoading && browse->isVisible();
        })) << "the account's folders";
        // Checked by itself, because a listing that failed would otherwise look like a folder
        // without the expected row.
        ASSERT_FALSE(browse->loadError) << browse->loadError->localizedDescription();
        if (c.rowOfFolder) {
            // The position in rows is also the row number in the table's single section used here.
            // The iterator holds while rows is unchanged, which is why the end of loading was
            // waited for.
            const auto at = std::find_if(browse->rows.begin(), browse->rows.end(),
                                         [](const auto& row) { return row.name == "Films"; });
            ASSERT_NE(at, browse->rows.end());
            std::shared_ptr<AddFileSourceCell> cell;
            ASSERT_TRUE(desk.pump([&] {
                return (cell = std::dynamic_pointer_cast<AddFileSourceCell>(browse->listTableView->cellForRow(
                            IndexPath(int(at - browse->rows.begin()), 0)))) != nullptr;
            }));
            clickView(*cell->selectedBtn);
        } else {
            ASSERT_TRUE(browse->chooseFolderItem);
            EXPECT_TRUE(browse->chooseFolderItem->isEnabled) << "a root folder can be a source";
            clickBarItem(localized("FileSource.Add.ThisFolder"));
        }
        auto name = dialog();
        ASSERT_TRUE(name) << "the add-source dialog";
        EXPECT_EQ(name->nameTextfield.lock()->text(), "My DAV") << "the name typed into the form";
        clickView(*name->saveBtn.lock());
        // EXPECT, so that a failing case still leaves its screenshot and the remaining cases run.
        // Path and kind are compared besides the name, since the name is the same in every case.
        EXPECT_TRUE(desk.pump([&] {
            return top<FileSourcesVC>() && !files->transitionCoordinator() && sources->isVisible() &&
                   std::any_of(sources->fileSourceList.begin(), sources->fileSourceList.end(),
                               [&](const FileSource& s) {
                                   return s.name == "My DAV" && s.path == c.stored &&
                                          s.providerType == FileSourceProviderType::WebDAV;
                               });
        })) << "after Save the Files tab shows the source";
        // One suffix for each case, so no screenshot overwrites another: the row case gives "row",
        // the empty path "root" and the remaining one "folder".
        snapshot(std::string("files-add-webdav-named-") + (c.rowOfFolder        ? "row"
                                                           : c.formPath.empty() ? "root"
                                                                                : "folder"));
    }
}

TEST_F(AddingSourcesWindow, ALocalFolderIsChosenFirstAndNamedOnce) {
    const TemporaryHome home("lumora-add-local");
    const auto desktopHome = home.path;
    // Videos has to exist before the chooser opens, because the test reaches it through the
    // chooser's list of places.
    fs::create_directories(desktopHome / "Videos" / "Films");
    openFilesTab();
    auto form = openForm(0, 0);
    ASSERT_TRUE(form);
    // Unlike the server forms, this one has no name field at all: the pointer is null and no view
    // carries the identifier. The name is asked for after the folder is known.
    EXPECT_FALSE(form->nameField) << "no name before the folder";
    EXPECT_FALSE(findView(*form->view(), "form.name"));
    EXPECT_EQ(form->saveItem->title, localized("FileProvider.Local.Choose"));
    auto choose = findView(*form->view(), "form.chooseFolder");
    ASSERT_TRUE(choose);
    snapshot("files-add-local-first-page");
    clickView(*choose);
    std::shared_ptr<UIDocumentPickerViewController> picker;
    ASSERT_TRUE(desk.pump([&] {
        picker = std::dynamic_pointer_cast<UIDocumentPickerViewController>(form->presentedViewController());
        return picker && picker->isVisible();
    }));
    std::shared_ptr<UIView> place;
    // Places are identified by "place." and the full path, folders in the listing by their bare
    // name, so the two lookups here differ.
    ASSERT_TRUE(desk.pump([&] { return (place = findView(*picker->view(), "place." + (desktopHome / "Videos").string())) != nullptr; }));
    clickView(*place);
    std::shared_ptr<UIView> films;
    ASSERT_TRUE(desk.pump([&] { return (films = findView(*picker->view(), "Films")) != nullptr; }));
    clickView(*films);
    // The click on the folder has to take effect before Open is pressed, or Open would act on the
    // folder shown before it.
    ASSERT_TRUE(desk.pump([&] { return picker->directoryURL && picker->directoryURL->lastPathComponent() == "Films"; }));
    clickView(*findView(*picker->view(), "picker.open"));

    auto name = dialog();
    ASSERT_TRUE(name) << "the one name dialog";
    EXPECT_EQ(name->nameTextfield.lock()->text(), "Films");
    typeInto(*name->nameTextfield.lock(), "My Films");
    clickView(*name->saveBtn.lock());
    std::optional<FileSource> stored;
    ASSERT_TRUE(desk.pump([&] {
        // Looked up by path and not by name, so a source stored under a wrong name fails the name
        // check below with both names shown, instead of running out the wait.
        if (auto all = LocalDBManager::shared().fetchAllFileSources())
            for (const auto& s : *all)
                if (s.providerType == FileSourceProviderType::Local && s.path == (desktopHome / "Videos" / "Films").string())
                    stored = s;
        return stored.has_value();
    }));
    EXPECT_EQ(stored->name, "My Films") << "the name typed once is the source's";
    turns();
    // The threshold is lower than in dialog(): a second alert still fading in counts from half
    // opacity, while the saved one may be in the last part of its fade-out.
    for (auto& view : desk.ui->subviews())
        EXPECT_FALSE(std::dynamic_pointer_cast<AddFileSourceAlert>(view) && view->alpha() > 0.5) << "no second dialog";

    // Saved, the Files tab shows the new source.
    EXPECT_TRUE(desk.pump([&] {
        return top<FileSourcesVC>() && !files->transitionCoordinator() && sources->isVisible() &&
               std::any_of(sources->fileSourceList.begin(), sources->fileSourceList.end(),
                           [](const FileSource& s) { return s.name == "My Films"; });
    })) << "after Save the page stays where it was";
    // And draws it, not only the page's list.
    EXPECT_TRUE(desk.pump([&] { return drawnRow("My Films"); })) << "the new source's row is drawn";

    // The account list names the account as its source was named, not after its folder.
    ASSERT_TRUE(desk.pump([&] { return top<FileSourcesVC>() && !files->transitionCoordinator(); }));
    clickView(*sources->addSourceButton);
    auto providers = waitForTop<FileProvidersVC>();
    ASSERT_TRUE(providers);
    std::shared_ptr<UITableViewCell> cell;
    // SetUp removed the other accounts, so the first row is the one just added.
    ASSERT_TRUE(desk.pump([&] { return (cell = providers->listTableView->cellForRow(IndexPath(0, 0))) != nullptr; }));
    ASSERT_TRUE(cell->contentConfiguration());
    EXPECT_EQ(cell->contentConfiguration()->text, std::optional<std::string>("My Films"));
}

TEST_F(AddingSourcesWindow, TheAddPagesOfferBadgesSpeakEnglishAndFit) {
    // Cleared so that both offers count as not yet taken, whatever ran before; the count at the
    // end relies on it.
    for (auto offerTaken : {"hasGetYun139ZeroPurchase", "hasRegister123Drive"}) CXDefaults::set(std::nullopt, offerTaken);
    openFilesTab();
    clickView(*sources->emptyAddButton);
    auto providers = waitForTop<FileProvidersVC>();
    ASSERT_TRUE(providers);
    auto& table = *providers->listTableView;
    const int last = providers->numberOfSections(table) - 1;
    // The same way as in openForm(), but stopping at the list of kinds, which is what this test
    // examines.
    clickRow(table, IndexPath(providers->numberOfRowsInSection(table, last) - 1, last));
    auto kinds = waitForTop<FileProvidersAddListVC>();
    ASSERT_TRUE(kinds);
    auto list = kinds->listTableView.lock();
    int badges = 0;
    for (int section = 0; section < kinds->numberOfSections(*list); ++section)
        for (int row = 0; row < kinds->numberOfRowsInSection(*list, section); ++row) {
            auto frame = list->rectForRow(IndexPath(row, section));
            ASSERT_TRUE(frame);
            // Brings the row into view with 100 points above it, held within the scrollable range.
            // With 1500 points of content in a 700-point list, a row at 60 gives offset 0, one at
            // 600 gives 500 and one at 1400 gives 800 instead of 1300. Content shorter than the
            // list gives 0.
            list->setContentOffset({0, std::max(0.0, std::min(frame->minY() - 100, list->contentSize().height - list->bounds().height()))});
            std::shared_ptr<FileSourceAddItemCell> cell;
            ASSERT_TRUE(desk.pump([&] {
                return (cell = std::dynamic_pointer_cast<FileSourceAddItemCell>(list->cellForRow(IndexPath(row, section)))) != nullptr;
            }));
            auto& badge = *cell->getFreeBtn;
            if (badge.isHidden()) continue;
            ++badges;
            SCOPED_TRACE(cell->accessibilityIdentifier);
            const std::string words = badge.currentTitle().value_or("");
            EXPECT_FALSE(words.empty()) << "a badge without words";
            // In UTF-8 every byte of a character outside ASCII is 0x80 or above, so one
            // untranslated character fails this. The unsigned parameter matters: as a signed char
            // such a byte would be negative and pass.
            EXPECT_TRUE(std::all_of(words.begin(), words.end(), [](unsigned char c) { return c < 0x80; })) << words;
            EXPECT_FALSE(badge.currentImage()) << "words drawn in a picture are in no string table";
            desk.ui->layoutIfNeeded();
            // Compares the width the words need with the width the label got, after a forced
            // layout so that the bounds are current. The half point allows for rounding: 48.3
            // needed in 48 passes, 49 does not.
            EXPECT_LE(badge.titleLabel()->intrinsicContentSize().width, badge.titleLabel()->bounds().width() + 0.5)
                << "the badge cuts its words";
        }
    // Rows without a badge are skipped above, so without this count the test would pass even if no
    // badge were shown.
    EXPECT_EQ(badges, 2) << "the two drives' offers";
    snapshot("files-add-kinds-badges");
}

TEST_F(AddingSourcesWindow, TabAndShiftTabWalkTheFormsFieldsInOrder) {
    openFilesTab();
    auto form = openForm(1, 0);
    ASSERT_TRUE(form) << "the SMB form";
    // The order of this list is the Tab order the test expects. A new field in the form has to be
    // added here at its place.
    const std::vector<std::pair<std::shared_ptr<UITextField>, std::string>> typed = {
        {form->nameField, "Box"},   {form->serverField, "127.0.0.1"}, {form->userField, "guest"},
        {form->passwordField, "pw"}, {form->domainField, "WORKGROUP"}, {form->pathField, "films"}};
    for (const auto& [field, text] : typed) ASSERT_TRUE(field);
    clickView(*form->nameField);
    ASSERT_TRUE(desk.pump([&] { return form->nameField->isFirstResponder(); }));
    // Just the first field is emptied. Later ones are typed into as Tab leaves them, and the text
    // comparison fails if one kept other text.
    form->nameField->setText(std::string());
    // Typed by keyboard alone: each text, then Tab to the next field.
    for (size_t i = 0; i < typed.size(); ++i) {
        const auto& [field, text] = typed[i];
        ASSERT_TRUE(desk.pump([&] { return field->isFirstResponder(); })) << field->accessibilityIdentifier << " has not the keys";
        // Sent in one event, without the splitting of typeInto(): the longest text here has 9
        // bytes.
        typeText(text.c_str());
        ASSERT_TRUE(desk.pump([&] { return field->text() == std::optional<std::string>(text); }))
            << field->accessibilityIdentifier << " reads " << field->text().value_or("");
        if (i + 1 < typed.size()) key(SDLK_TAB);
    }
    // Read again after the last field, so a key that strayed into a field already checked is
    // noticed.
    for (const auto& [field, text] : typed) EXPECT_EQ(field->text(), std::optional<std::string>(text)) << field->accessibilityIdentifier;
    // Tab from the last field goes round to the first; Shift+Tab goes back, round from the first.
    key(SDLK_TAB);
    EXPECT_TRUE(desk.pump([&] { return form->nameField->isFirstResponder(); })) << "Tab from the last field";
    key(SDLK_TAB, KMOD_SHIFT);
    EXPECT_TRUE(desk.pump([&] { return form->pathField->isFirstResponder(); })) << "Shift+Tab from the first field";
    key(SDLK_TAB, KMOD_SHIFT);
    EXPECT_TRUE(desk.pump([&] { return form->domainField->isFirstResponder(); })) << "Shift+Tab";
    // The letter lands after the existing text, giving WORKGROUPX: coming back with Shift+Tab
    // neither selects the text nor moves the caret to its start. The unchanged path field below
    // shows that the key went to one field.
    typeText("X");
    EXPECT_TRUE(desk.pump([&] { return form->domainField->text() == std::optional<std::string>("WORKGROUPX"); }));
    EXPECT_EQ(form->pathField->text(), std::optional<std::string>("films"));
}

TEST_F(AddingSourcesWindow, TheFolderChooserTakesATypedPathAndRemembersTheLastFolder) {
    const TemporaryHome home("lumora-add-typed");
    fs::create_directories(home.path / "Videos" / "Films");
    fs::create_directories(home.path / "Other");
    const std::string films = (home.path / "Videos" / "Films").string();
    openFilesTab();
    // Waits until the chooser is first responder as well as visible, because the test goes on with
    // keys, which would otherwise reach something else.
    auto openChooser = [&]() -> std::shared_ptr<UIDocumentPickerViewController> {
        auto form = openForm(0, 0);
        EXPECT_TRUE(form);
        if (!form) return nullptr;
        auto choose = findView(*form->view(), "form.chooseFolder");
        EXPECT_TRUE(choose);
        if (!choose) return nullptr;
        clickView(*choose);
        std::shared_ptr<UIDocumentPickerViewController> picker;
        desk.pump([&] {
            picker = std::dynamic_pointer_cast<UIDocumentPickerViewController>(form->presentedViewController());
            return picker && picker->isVisible() && picker->isFirstResponder();
        });
        return picker;
    };
    auto picker = openChooser();
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->currentPath(), home.path.string()) << "nothing chosen yet: the home";
    auto pathLine = std::dynamic_pointer_cast<UILabel>(findView(*picker->view(), "picker.path"));
    ASSERT_TRUE(pathLine);

    // Ctrl+L, a path that is not there: said so, and the chooser stays where it was.
    key(SDLK_l, KMOD_CTRL);
    std::shared_ptr<UITextField> location;
    ASSERT_TRUE(desk.pump([&] {
        location = std::dynamic_pointer_cast<UITextField>(findView(*picker->view(), "picker.location"));
        return location && location->isFirstResponder();
    })) << "Ctrl+L gives no path field";
    // The field opens with the current folder's path. The text typed next replaces it without
    // clearing, which shows that it was selected.
    EXPECT_EQ(location->text(), std::optional<std::string>(home.path.string()));
    typeText("~/Nowhere");
    ASSERT_TRUE(desk.pump([&] { return location->text() == std::optional<std::string>("~/Nowhere"); }))
        << "typing did not replace the path shown";
    key(SDLK_RETURN);
    // The message takes the place of the path in the label; it is compared by its beginning
    // because the typed path follows.
    EXPECT_TRUE(desk.pump([&] { return pathLine->text().find("No folder or file at") == 0; })) << pathLine->text();
    EXPECT_EQ(picker->currentPath(), home.path.string());
    EXPECT_TRUE(location->isFirstResponder()) << "the field keeps the path to mend";

    // A path pasted over it: the chooser goes there.
    UIPasteboard::general().setString("~/Videos/Films");
    // The rejected path is still in the field, so it is selected first; the paste would otherwise
    // be added to it.
    key(SDLK_a, KMOD_CTRL);
    key(SDLK_v, KMOD_CTRL);
    ASSERT_TRUE(desk.pump([&] { return location->text() == std::optional<std::string>("~/Videos/Films"); }));
    key(SDLK_RETURN);
    // The tilde stands for the temporary home, so the typed short form and the full path in films
    // name the same folder.
    ASSERT_TRUE(desk.pump([&] { return picker->currentPath() == films && location->isHidden(); }));
    EXPECT_EQ(pathLine->text(), films);
    // Enter takes the folder shown, as Open does.
    ASSERT_TRUE(desk.pump([&] { return picker->isFirstResponder(); })) << "the chooser lost the keys";
    key(SDLK_RETURN);
    auto name = dialog();
    ASSERT_TRUE(name);
    EXPECT_EQ(name->nameTextfield.lock()->text(), "Films");
    clickView(*name->saveBtn.lock());
    ASSERT_TRUE(desk.pump([&] { return top<FileSourcesVC>() && !files->transitionCoordinator(); }));

    // The next chooser opens on the folder chosen last.
    picker = openChooser();
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->currentPath(), films);
    clickView(*findView(*picker->view(), "picker.cancel"));
    // Waits for the dismissal to finish, so that the test does not end with the chooser still over
    // the form.
    ASSERT_TRUE(desk.pump([&] { return !picker->presentingViewController(); }));
}

} // namespace
