// The account form against the loopback peers: an SMB account on smbd and a WebDAV account on
// nginx are tested and stored (their passwords enciphered), a wrong password stores nothing,
// in reload mode the form edits the given account, reports once and pops itself; the road on
// from a stored account through its shares or folders to a stored source; and a local folder
// picked outside the container.
#include "Corvane_iOS/App/Foundation/StringCipher.h"
#include "Corvane_iOS/Files/Setup/AddFileProviderVC.h"
#include "Corvane_iOS/Files/Setup/AddFileSourceAlert.h"
#include "Corvane_iOS/Files/Setup/AddFileSourceCell.h"
#include "Corvane_iOS/Files/Setup/AddFileSourceVC.h"
#include "Corvane_iOS/Files/Setup/FileProvidersVC.h"
#include "Corvane_iOS/Files/Sources/FileSourcesVC.h"
#include "Corvane_iOS/Files/Sources/CXBookMark.h"
#include "Corvane_iOS/Files/tests/FilesBrowserTestSupport.h"
#include "Corvane_iOS/SharedUI/CXAlert.h"
#include "Corvane_iOS/SharedUI/NibLoading.h"
#include "Platform/Foundation/UUID.h"
#include "Platform/UIKit/UIBarButtonItem.h"
#include "Platform/UIKit/UIDocumentPickerViewController.h"
#include "Platform/UIKit/UIStoryboard.h"
#include "tests/support/Peers.h"
#include "tests/support/SmbPeer.h"
#include "tests/support/SmbPeerConfig.h"

namespace {

class AccountForm : public BrowserTest {
protected:
    void SetUp() override {
        BrowserTest::SetUp();
        if (auto all = LocalDBManager::shared().fetchFileSourceProviders(false))
            for (const auto& provider : *all)
                LocalDBManager::shared().deleteFileSourceProvider(provider.id);
    }
    void TearDown() override {
        if (CXAlert::shared()->superview()) CXAlert::shared()->removeFromSuperview();
        BrowserTest::TearDown();
    }
    // The form pushed over a root screen, so that popping it can be seen.
    std::shared_ptr<AddFileProviderVC> showForm(FileSourceProviderType type,
                                                std::optional<FileSourceProvider> account = std::nullopt) {
        const bool reload = account.has_value();
        auto form = AddFileProviderVC::make(type, std::move(account), reload);
        navigation = std::make_shared<UINavigationController>(std::make_shared<UIViewController>());
        host.setRoot(navigation);
        navigation->pushViewController(form, false);
        host.drain();
        return form;
    }
    static std::vector<FileSourceProvider> stored(FileSourceProviderType type) {
        std::vector<FileSourceProvider> out;
        if (auto all = LocalDBManager::shared().fetchFileSourceProviders(false))
            for (const auto& p : *all)
                if (p.type == type) out.push_back(p);
        return out;
    }
    bool popped(const std::shared_ptr<AddFileProviderVC>& form) {
        return MainLoop::runUntil(
            [&] {
                host.advance(0.1);
                return navigation->topViewController() != form;
            },
            kWait);
    }
    bool failed() {
        return MainLoop::runUntil(
            [&] {
                host.advance(0.1);
                return CXAlert::shared()->superview() != nullptr;
            },
            kWait);
    }
    void fillSMB(AddFileProviderVC& form, const std::string& password) {
        form.nameField->setText("NAS");
        form.serverField->setText(SmbPeer::url());
        form.userField->setText(SmbPeer::user());
        form.passwordField->setText(password);
        form.pathField->setText("media");
    }
    void fillWebDAV(AddFileProviderVC& form) {
        auto base = *URL::string(Peers::nginxURL());
        form.nameField->setText(" Dav ");
        form.serverField->setText(base.host().value_or("127.0.0.1"));
        form.portField->setText(std::to_string(base.port().value_or(80)));
        form.pathField->setText(Peers::publishDirectoryURL().substr(Peers::nginxURL().size()));
    }
};

TEST_F(AccountForm, AnSMBAccountIsTestedOnTheServerAndStoredWithItsPasswordEnciphered) {
    if (!SmbPeer::available()) GTEST_SKIP() << "smbd is not running (scripts/peers)";
    auto form = showForm(FileSourceProviderType::SMB);
    EXPECT_TRUE(form->passwordField->isSecureTextEntry);
    fillSMB(*form, SmbPeer::password());
    host.drain();
    EXPECT_FALSE(host.saveSnapshot(screenshotPath("files-account-form-smb")));
    form->saveItem->action();
    ASSERT_TRUE(popped(form));
    auto accounts = stored(FileSourceProviderType::SMB);
    ASSERT_EQ(accounts.size(), 1u);
    EXPECT_EQ(accounts[0].name, "NAS");
    EXPECT_EQ(accounts[0].sharedFolder, "media");
    ASSERT_TRUE(accounts[0].password);
    EXPECT_NE(*accounts[0].password, SmbPeer::password()) << "stored enciphered";
    EXPECT_EQ(aesDecrypted(*accounts[0].password), SmbPeer::password());
}

TEST_F(AccountForm, AWrongPasswordOrAMissingShareStoresNothing) {
    if (!SmbPeer::available()) GTEST_SKIP() << "smbd is not running (scripts/peers)";
    for (auto [password, share] : {std::pair<std::string, std::string>{"wrong-password", "media"},
                                   {SmbPeer::password(), "no-such-share"}}) {
        auto form = showForm(FileSourceProviderType::SMB);
        fillSMB(*form, password);
        form->pathField->setText(share);
        form->saveItem->action();
        ASSERT_TRUE(failed()) << share;
        EXPECT_EQ(CXAlert::shared()->messageLabel->text(), localized("FileProvider.Form.ConnectFailed"));
        EXPECT_EQ(navigation->topViewController(), form);
        EXPECT_TRUE(form->saveItem->isEnabled);
        CXAlert::shared()->removeFromSuperview();
    }
    EXPECT_TRUE(stored(FileSourceProviderType::SMB).empty());
}

TEST_F(AccountForm, AWebDAVAccountIsTestedOnNginxAndStored) {
    if (!Peers::available()) GTEST_SKIP() << "nginx is not running (scripts/peers)";
    auto form = showForm(FileSourceProviderType::WebDAV);
    fillWebDAV(*form);
    host.drain();
    EXPECT_FALSE(host.saveSnapshot(screenshotPath("files-account-form-webdav")));
    form->saveItem->action();
    ASSERT_TRUE(popped(form));
    auto accounts = stored(FileSourceProviderType::WebDAV);
    ASSERT_EQ(accounts.size(), 1u);
    EXPECT_EQ(accounts[0].name, "Dav");
    EXPECT_EQ(accounts[0].httpScheme, SchemaType::http);
    EXPECT_EQ(accounts[0].httpPort, URL::string(Peers::nginxURL())->port().value_or(80));
}

TEST_F(AccountForm, ReloadModeEditsTheAccountKeepsItsPasswordReportsOnceAndPops) {
    if (!SmbPeer::available()) GTEST_SKIP() << "smbd is not running (scripts/peers)";
    auto config = smbPeerConfig("NAS", "media");
    auto account = LocalDBManager::shared().addFileSourceProvider(FileSourceProviderType::SMB, "NAS", std::nullopt,
                                                                  CloudFileConfig(config));
    ASSERT_TRUE(account.ok());
    auto form = showForm(FileSourceProviderType::SMB, *account);
    // The account is shown again, its password never.
    EXPECT_EQ(form->nameField->text(), "NAS");
    EXPECT_EQ(form->userField->text(), SmbPeer::user());
    EXPECT_EQ(form->passwordField->text().value_or(""), "");
    std::vector<std::pair<bool, std::optional<FileSourceProvider>>> reports;
    form->editAction = [&](bool ok, std::optional<FileSourceProvider> saved) { reports.emplace_back(ok, saved); };
    form->nameField->setText("NAS 2");
    form->saveItem->action();
    ASSERT_TRUE(popped(form));
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_TRUE(reports[0].first);
    ASSERT_TRUE(reports[0].second);
    EXPECT_EQ(reports[0].second->id, account->id);
    EXPECT_EQ(reports[0].second->name, "NAS 2");
    auto accounts = stored(FileSourceProviderType::SMB);
    ASSERT_EQ(accounts.size(), 1u);
    EXPECT_EQ(accounts[0].name, "NAS 2");
    EXPECT_EQ(aesDecrypted(accounts[0].password.value_or("")), SmbPeer::password());

    // A server that does not answer as the account says: false and nothing, the record kept.
    auto again = showForm(FileSourceProviderType::SMB, accounts[0]);
    reports.clear();
    again->editAction = [&](bool ok, std::optional<FileSourceProvider> saved) { reports.emplace_back(ok, saved); };
    again->passwordField->setText("wrong-password");
    again->saveItem->action();
    ASSERT_TRUE(popped(again));
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_FALSE(reports[0].first);
    EXPECT_FALSE(reports[0].second);
    EXPECT_EQ(aesDecrypted(stored(FileSourceProviderType::SMB)[0].password.value_or("")), SmbPeer::password());
}

// A WebDAV address given whole in the server field, as copied from a browser, a file manager or
// a server's own page: its scheme, port, path and account go to their fields; a path or
// account already typed is kept; a bare host or another protocol's address is left as it is.
TEST_F(AccountForm, AWebDAVAddressGivenWholeInTheServerFieldIsTakenApart) {
    struct Case {
        const char* server;
        const char* typedPath; // in the path field before
        const char* host;
        SchemaType scheme;
        const char* port;
        const char* path;
        const char* user;
        const char* password;
    };
    const Case cases[] = {
        {"http://127.0.0.1:18084/", "", "127.0.0.1", SchemaType::http, "18084", "", "", ""},
        {"https://dav.example/", "", "dav.example", SchemaType::https, "443", "", "", ""},
        {"https://dav.example:8443/remote.php/dav/files/me", "", "dav.example", SchemaType::https, "8443",
         "/remote.php/dav/files/me", "", ""},
        {"davs://me:se%20cret@dav.example/dav", "", "dav.example", SchemaType::https, "443", "/dav", "me", "se cret"},
        {"dav://nas.local:8080/Films", "/Mine", "nas.local", SchemaType::http, "8080", "/Mine", "", ""},
        {"  HTTP://Host:81  ", "", "Host", SchemaType::http, "81", "", "", ""},
        {"dav.example", "", "dav.example", SchemaType::http, "80", "", "", ""},
        {"ftp://host/films", "", "ftp://host/films", SchemaType::http, "80", "", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.server);
        auto form = showForm(FileSourceProviderType::WebDAV);
        form->nameField->setText("Dav");
        form->pathField->setText(c.typedPath);
        form->serverField->becomeFirstResponder();
        form->serverField->setText(c.server);
        // Leaving the field takes the address apart, as Tab or a click elsewhere does.
        form->portField->becomeFirstResponder();
        host.drain();
        EXPECT_EQ(form->serverField->text().value_or(""), std::string(c.host));
        EXPECT_EQ(form->scheme, c.scheme);
        EXPECT_EQ(form->schemeButton->currentTitle(), rawValue(c.scheme));
        EXPECT_EQ(form->portField->text().value_or(""), std::string(c.port));
        EXPECT_EQ(form->pathField->text().value_or(""), std::string(c.path));
        EXPECT_EQ(form->userField->text().value_or(""), std::string(c.user));
        EXPECT_EQ(form->passwordField->text().value_or(""), std::string(c.password));
    }
}

// Pasted whole and saved at once, without leaving the field: the account is tested and stored
// on the address's port, not on the form's 80.
TEST_F(AccountForm, AWebDAVAddressPastedWholeAndSavedAtOnceConnects) {
    if (!Peers::available()) GTEST_SKIP() << "nginx is not running (scripts/peers)";
    auto form = showForm(FileSourceProviderType::WebDAV);
    form->nameField->setText("Dav");
    form->serverField->becomeFirstResponder();
    form->serverField->paste(Peers::nginxURL() + "/");
    form->saveItem->action();
    ASSERT_TRUE(popped(form)) << CXAlert::shared()->messageLabel->text();
    auto accounts = stored(FileSourceProviderType::WebDAV);
    ASSERT_EQ(accounts.size(), 1u);
    EXPECT_EQ(accounts[0].server, URL::string(Peers::nginxURL())->host());
    EXPECT_EQ(accounts[0].httpPort, URL::string(Peers::nginxURL())->port().value_or(80));
}

TEST_F(AccountForm, AnIncompleteFormIsNotTested) {
    auto form = showForm(FileSourceProviderType::WebDAV);
    struct Case {
        const char* name;
        const char* server;
        const char* port;
    };
    for (auto c : {Case{"", "host", "80"}, Case{"Dav", " ", "80"}, Case{"Dav", "host", "0"},
                   Case{"Dav", "host", "70000"}, Case{"Dav", "host", "8a"}, Case{"Dav", "host", ""}}) {
        form->nameField->setText(c.name);
        form->serverField->setText(c.server);
        form->portField->setText(c.port);
        EXPECT_FALSE(form->formConfig()) << c.name << "|" << c.server << "|" << c.port;
    }
    form->nameField->setText("Dav");
    form->serverField->setText("host");
    form->portField->setText("8080");
    EXPECT_TRUE(form->formConfig());
    // https brings its port along unless the user chose another.
    form->portField->setText("80");
    form->toggleScheme();
    EXPECT_EQ(form->portField->text(), "443");
    form->portField->setText("8443");
    form->toggleScheme();
    EXPECT_EQ(form->portField->text(), "8443");

    form->portField->setText("0");
    form->saveItem->action();
    host.advance(0.5);
    EXPECT_FALSE(form->isTesting);
    EXPECT_EQ(CXAlert::shared()->messageLabel->text(), localized("FileProvider.Form.Incomplete"));
    EXPECT_TRUE(stored(FileSourceProviderType::WebDAV).empty());
}

} // namespace

// ---- From the form to a stored source --------------------------------------------------------

namespace {

class SetupRoad : public AccountForm {
protected:
    std::shared_ptr<AddFileSourceVC> browserAfter(const std::shared_ptr<AddFileProviderVC>& form) {
        form->saveItem->action();
        EXPECT_TRUE(popped(form));
        auto screen = std::dynamic_pointer_cast<AddFileSourceVC>(navigation->topViewController());
        EXPECT_TRUE(screen);
        if (screen) EXPECT_TRUE(MainLoop::runUntil([&] { return !screen->isLoading; }, kWait));
        return screen;
    }
    static size_t rowNamed(const AddFileSourceVC& screen, const std::string& name) {
        for (size_t i = 0; i < screen.rows.size(); ++i)
            if (screen.rows[i].name == name) return i;
        ADD_FAILURE() << "no row " << name;
        return screen.rows.size();
    }
    // The dialog of a row, saved with its suggested name; the stored source.
    std::optional<FileSource> save(AddFileSourceVC& screen, size_t index) {
        screen.selectRow(index);
        host.drain();
        auto alert = std::dynamic_pointer_cast<AddFileSourceAlert>(host.window()->subviews().back());
        EXPECT_TRUE(alert);
        if (!alert) return std::nullopt;
        host.tap(*alert->saveBtn.lock());
        host.advance(0.3);
        auto all = LocalDBManager::shared().fetchAllFileSources();
        if (!all) return std::nullopt;
        // Named as the account was in its form; found by its place.
        const auto& row = screen.rows[index];
        const std::string share = row.isShare ? row.name : screen.share.value_or("");
        for (const auto& source : *all)
            if (source.providerId == screen.account.id && source.path == row.path &&
                source.share.value_or("") == share) {
                EXPECT_EQ(source.name, screen.account.name);
                return source;
            }
        return std::nullopt;
    }
};

TEST_F(SetupRoad, AnSMBShareBecomesASourceFromTheAccountFormAndIsWalkedASecondLater) {
    if (!SmbPeer::available()) GTEST_SKIP() << "smbd is not running (scripts/peers)";
    SmbPeer::isolateHome();
    auto folder = SmbPeer::makeFolder();
    fs::create_directories(folder.local + "/Season 1");
    auto form = showForm(FileSourceProviderType::SMB);
    fillSMB(*form, SmbPeer::password());
    form->pathField->setText("");
    auto shares = browserAfter(form);
    ASSERT_TRUE(shares);
    ASSERT_FALSE(shares->loadError);
    const size_t media = rowNamed(*shares, "media");
    ASSERT_LT(media, shares->rows.size());
    for (const auto& row : shares->rows)
        EXPECT_NE(row.name.back(), '$') << "administrative shares are left out";
    host.drain();
    EXPECT_FALSE(host.saveSnapshot(screenshotPath("files-add-source-shares")));

    // Tapping the share connects it (its row spinning) and opens its folders.
    shares->didSelectRowAt(*shares->listTableView, IndexPath(int(media), 0));
    auto cell = std::dynamic_pointer_cast<AddFileSourceCell>(shares->listTableView->cellForRow(IndexPath(int(media), 0)));
    ASSERT_TRUE(cell);
    ASSERT_TRUE(MainLoop::runUntil(
        [&] {
            host.advance(0.1);
            return navigation->topViewController() != shares;
        },
        kWait));
    EXPECT_FALSE(cell->loadingIndicator->isAnimating());
    auto folders = std::dynamic_pointer_cast<AddFileSourceVC>(navigation->topViewController());
    ASSERT_TRUE(folders);
    ASSERT_TRUE(MainLoop::runUntil([&] { return !folders->isLoading; }, kWait));
    EXPECT_EQ(folders->share, "media");
    EXPECT_LT(rowNamed(*folders, fs::path(folder.path).filename().string()), folders->rows.size());
    navigation->popViewController(false);
    host.drain();

    // The share's own button: a source of the whole share.
    auto source = save(*shares, media);
    ASSERT_TRUE(source);
    EXPECT_EQ(source->share, "media");
    EXPECT_EQ(source->path, "/");
    EXPECT_TRUE(shares->isSource(shares->rows[media]));
    MainLoop::drain();
    EXPECT_EQ(scrapper.starts(), 0) << "the walk waits a second";
    host.advance(1);
    // The share is connected and its walk started.
    ASSERT_TRUE(MainLoop::runUntil([&] { return scrapper.starts() == 1; }, kWait));
}

TEST_F(SetupRoad, AWebDAVFolderBecomesASourceThatTheBrowserLists) {
    if (!Peers::available()) GTEST_SKIP() << "nginx is not running (scripts/peers)";
    const PublishedFolder folder("road");
    folder.file("Movies/a.mkv", "x");
    auto form = showForm(FileSourceProviderType::WebDAV);
    fillWebDAV(*form);
    form->pathField->setText(folder.path);
    auto folders = browserAfter(form);
    ASSERT_TRUE(folders);
    ASSERT_FALSE(folders->loadError);
    const size_t movies = rowNamed(*folders, "Movies");
    ASSERT_LT(movies, folders->rows.size());
    auto source = save(*folders, movies);
    ASSERT_TRUE(source);
    EXPECT_EQ(source->share.value_or(""), "");
    host.advance(1);
    // The folder is walked: its video waits for its scrape.
    ASSERT_TRUE(MainLoop::runUntil([&] { return ScrapperWatch::queued(source->id).size() == 1; }, kWait));
    EXPECT_EQ(ScrapperWatch::queued(source->id), std::vector<std::string>{"a.mkv"});
    EXPECT_EQ(scrapper.starts(), 1);

    // The stored place is one the browser can list.
    account = folders->account;
    auto browser = open(*source);
    EXPECT_FALSE(browser->loadFailed);
    EXPECT_EQ(names(browser->fileObjects), std::vector<std::string>{"a.mkv"});
}

} // namespace

// ---- A local folder -----------------------------------------------------------------------------

namespace {

std::shared_ptr<UIButton> buttonNamed(UIView& root, const std::string& identifier) {
    for (const auto& view : root.subviews()) {
        if (view->accessibilityIdentifier == identifier) return std::dynamic_pointer_cast<UIButton>(view);
        if (auto inner = buttonNamed(*view, identifier)) return inner;
    }
    return nullptr;
}

TEST_F(SetupRoad, ALocalFolderOutsideTheContainerIsPickedBookmarkedStoredAndWalked) {
    AddFileSourceAlert::registerNib();
    // A folder of the desktop's, outside the app's container, where the picker begins.
    const TemporaryHome home("lumora-desktop");
    const auto outside = home.path;
    fs::create_directories(outside / "Films" / "Extras");
    fs::create_directories(outside / ".cache");
    std::ofstream(outside / "notes.txt") << "x";
    const auto films = URL::fileURLWithPath((outside / "Films").string());

    auto form = showForm(FileSourceProviderType::Local);
    ASSERT_TRUE(form->saveItem->isEnabled);
    auto openPicker = [&] {
        form->saveItem->action();
        host.advance(0.5);
        return std::dynamic_pointer_cast<UIDocumentPickerViewController>(form->presentedViewController());
    };
    auto picker = openPicker();
    ASSERT_TRUE(picker);
    EXPECT_TRUE(picker->picksFolders());
    EXPECT_FALSE(picker->asCopy());
    EXPECT_EQ(picker->offeredFiles(), std::vector<std::string>{"Films"}) << "folders only, hidden ones left out";

    // A file is no folder: the pick is a cancel, and nothing is stored.
    picker->pick({URL::fileURLWithPath((outside / "notes.txt").string())});
    host.advance(0.5);
    EXPECT_TRUE(stored(FileSourceProviderType::Local).empty());
    EXPECT_FALSE(form->presentedViewController());

    // Into "Films" by its row, then "Open" picks the folder shown.
    picker = openPicker();
    ASSERT_TRUE(picker);
    auto row = buttonNamed(*picker->view(), "Films");
    ASSERT_TRUE(row);
    host.tap(*row);
    EXPECT_EQ(picker->directoryURL->path(), films.path());
    EXPECT_TRUE(buttonNamed(*picker->view(), "Extras"));
    host.tap(*buttonNamed(*picker->view(), "picker.open"));
    host.advance(0.5);

    auto accounts = stored(FileSourceProviderType::Local);
    ASSERT_EQ(accounts.size(), 1u);
    EXPECT_EQ(accounts[0].path, films.path());
    EXPECT_EQ(accounts[0].name, "Films");
    EXPECT_TRUE(CXBookMark::shared().currentBookMarks.count(films.path())) << "bookmarked under the account's path";
    EXPECT_TRUE(popped(form));

    auto alert = std::dynamic_pointer_cast<AddFileSourceAlert>(host.window()->subviews().back());
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->nameTextfield.lock()->text(), "Films");
    host.tap(*alert->saveBtn.lock());
    host.advance(0.3);
    std::optional<FileSource> source;
    if (auto all = LocalDBManager::shared().fetchAllFileSources())
        for (const auto& s : *all)
            if (s.providerId == accounts[0].id) source = s;
    ASSERT_TRUE(source);
    EXPECT_EQ(source->path, films.path());
    EXPECT_FALSE(source->share && !source->share->empty());
    host.advance(1);
    ASSERT_TRUE(MainLoop::runUntil([&] { return scrapper.starts() == 1; }, kWait)) << "the folder is walked";

    // The same folder picked again keeps its one account.
    form = showForm(FileSourceProviderType::Local);
    picker = openPicker();
    ASSERT_TRUE(picker);
    picker->pick({films});
    host.advance(0.5);
    EXPECT_EQ(stored(FileSourceProviderType::Local).size(), 1u);
    CXBookMark::shared().removeBookMark(films.path());
}

TEST_F(SetupRoad, ALocalAddThatDidNotCompleteLeavesNoAccountAndALeftOneCanBeFinishedOrRemoved) {
    const auto outside = fs::temp_directory_path() / ("lumora-unfinished-" + UUID().uuidString());
    fs::create_directories(outside / "Films");
    fs::create_directories(outside / "Shows");
    struct Cleanup {
        fs::path path;
        ~Cleanup() {
            std::error_code ec;
            fs::remove_all(path, ec);
        }
    } cleanup{outside};
    const auto films = URL::fileURLWithPath((outside / "Films").string());
    auto pickFolder = [&](const URL& folder) {
        auto form = showForm(FileSourceProviderType::Local);
        form->saveItem->action();
        host.advance(0.5);
        auto picker = std::dynamic_pointer_cast<UIDocumentPickerViewController>(form->presentedViewController());
        ASSERT_TRUE(picker);
        picker->pick({folder});
        host.advance(0.5);
    };
    auto dialog = [&] { return std::dynamic_pointer_cast<AddFileSourceAlert>(host.window()->subviews().back()); };

    // The dialog's interface file cannot be loaded: the error is shown, nothing is stored and
    // the app goes on.
    ensureInterfaceFilesRegistered();
    auto builder = UINib::builder(AddFileSourceAlert::className);
    ASSERT_TRUE(builder);
    UINib::registerNib(AddFileSourceAlert::className, [] { return std::vector<std::shared_ptr<UIView>>{}; });
    pickFolder(films);
    UINib::registerNib(AddFileSourceAlert::className, builder);
    EXPECT_TRUE(stored(FileSourceProviderType::Local).empty());
    EXPECT_FALSE(CXBookMark::shared().currentBookMarks.count(films.path()));
    ASSERT_EQ(CXAlert::shared()->superview(), host.window().get());
    EXPECT_NE(CXAlert::shared()->messageLabel->text().find("AddFileSourceAlert"), std::string::npos);
    CXAlert::shared()->removeFromSuperview();

    // The dialog cancelled: the account made for it goes again, with its bookmark.
    pickFolder(films);
    auto alert = dialog();
    ASSERT_TRUE(alert);
    EXPECT_EQ(stored(FileSourceProviderType::Local).size(), 1u) << "stored while the dialog is up";
    alert->cancelAction();
    host.advance(0.5);
    EXPECT_TRUE(stored(FileSourceProviderType::Local).empty());
    EXPECT_FALSE(CXBookMark::shared().currentBookMarks.count(films.path()));

    // Accounts left by aborted adds (an earlier version stored them before the dialog): the
    // accounts list says so; a tap finishes one, or removes it.
    for (const auto& folder : {films, URL::fileURLWithPath((outside / "Shows").string())})
        ASSERT_TRUE(LocalDBManager::shared()
                        .addFileSourceProvider(FileSourceProviderType::Local, folder.lastPathComponent(), folder.path(),
                                               std::nullopt)
                        .ok());
    FileSourcesVC::registerInterfaceFile();
    auto providers = std::dynamic_pointer_cast<FileProvidersVC>(
        UIStoryboard::named("Files")->instantiateViewController("FileProvidersVC"));
    ASSERT_TRUE(providers);
    navigation = std::make_shared<UINavigationController>(providers);
    host.setRoot(navigation);
    host.drain();
    auto& table = *providers->listTableView;
    ASSERT_EQ(providers->numberOfRowsInSection(table, 0), 3);
    for (int row = 0; row < 2; ++row)
        EXPECT_EQ(providers->cellForRowAt(table, IndexPath(row, 0))->contentConfiguration()->secondaryText,
                  localized("FileProvider.Incomplete"));
    EXPECT_FALSE(host.saveSnapshot(screenshotPath("files-accounts-unfinished")));
    const bool filmsFirst = providers->sections[0].providers[0].name == "Films";
    providers->didSelectRowAt(table, IndexPath(filmsFirst ? 0 : 1, 0));
    host.advance(0.5);
    ASSERT_EQ(CXAlert::shared()->confirmBtn->currentTitle(), localized("FileProvider.Incomplete.Add"));
    host.tap(*CXAlert::shared()->confirmBtn);
    host.advance(0.5);
    alert = dialog();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->nameTextfield.lock()->text(), "Films");
    host.tap(*alert->saveBtn.lock());
    host.advance(0.5);
    ASSERT_EQ(providers->numberOfRowsInSection(table, 0), 3);
    const int filmsRow = providers->sections[0].providers[0].name == "Films" ? 0 : 1;
    EXPECT_EQ(providers->cellForRowAt(table, IndexPath(filmsRow, 0))->contentConfiguration()->secondaryText,
              title(FileSourceProviderType::Local))
        << "finished";

    providers->didSelectRowAt(table, IndexPath(1 - filmsRow, 0));
    host.advance(0.5);
    ASSERT_EQ(CXAlert::shared()->cancelBtn->currentTitle(), localized("FileProvider.Incomplete.Remove"));
    host.tap(*CXAlert::shared()->cancelBtn);
    host.advance(0.5);
    auto left = stored(FileSourceProviderType::Local);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].name, "Films");
    CXBookMark::shared().removeBookMark(films.path());
}

} // namespace
