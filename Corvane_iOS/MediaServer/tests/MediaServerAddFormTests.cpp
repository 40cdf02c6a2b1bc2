// The add and edit form of Emby-family accounts against the loopback server fake and the real
// store: signing in before saving, the address split, every failure's alert, duplicates, edits
// and the fields kept across a screen shown on top.
#include "Corvane_iOS/MediaServer/tests/MediaServerScreenTestSupport.h"

#include "Corvane_iOS/MediaServer/MediaServerAddVC.h"
#include "Corvane_iOS/SharedUI/CXLoadingView.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/UIKit/UIStoryboard.h"
#include "tests/support/Peers.h"
#include "tests/support/MediaServerFake.h"

#include <cstdio>
#include <sqlite3.h>
#include <sys/socket.h>
#include <netinet/in.h>
#include <unistd.h>

namespace {

// A loopback port that nothing listens on while the test runs.
int closedPort() {
    // The address is zeroed, so bind gets port 0 and the system picks a free port. The socket
    // never listens and is closed at the end, so a later connection to that port finds nobody
    // there.
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    // The chosen port is known only after bind, so it is read back from the socket before close.
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    close(fd);
    // sin_port is in network byte order. The callers need the plain number to type into a field.
    return ntohs(address.sin_port);
}

class MediaServerAddForm : public MediaServerScreenTest {
protected:
    // The account must be in the fake and the interface files registered before a form is opened,
    // since the form comes from the storyboard and signs in against this user.
    void SetUp() override {
        MediaServerScreenTest::SetUp();
        registerMediaServerInterfaceFiles();
        fake = std::make_unique<MediaServerFake>();
        ASSERT_TRUE(fake->ready());
        MediaServerFake::User ann{"ann", "secret", "u1", "tok-1"};
        // This tag comes back in the avatar address that the adding test expects, as tag=tag7.
        ann.record = {{"PrimaryImageTag", "tag7"}};
        fake->addUser(ann);
        show();
    }
    // The trigger goes first, because it sits in the real store and would refuse inserts after a
    // test that ended early. The loading view is shared by the whole process, so it is hidden here
    // as well. The fake is freed only after the base has torn down the screens that talk to it.
    void TearDown() override {
        sql("DROP TRIGGER IF EXISTS refuse");
        if (fake) fake->reportProtocolFailures();
        CXLoadingView::shared()->hide();
        MediaServerScreenTest::TearDown();
        fake.reset();
    }
    // Runs one statement on the store's own database file over a second SQLite connection, past
    // the app's code. A failed ASSERT leaves only this helper, not the test that called it.
    static void sql(const char* statement) {
        const std::string path =
            LocalDBManager::shared().coreDataStack().storeContainer().persistentStoreDescriptions().front().path;
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db, statement, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
        sqlite3_close(db);
    }
    // Opens the form the way the app needs it: kind, account and edit flag are set before the
    // push, because the form fills its fields from them when it loads. Passing an account is what
    // makes it an edit; without one isEdit is false.
    std::shared_ptr<MediaServerAddVC> openForm(MediaServerType type, std::optional<MediaServer> editing = {}) {
        auto form = std::dynamic_pointer_cast<MediaServerAddVC>(
            UIStoryboard::named("MediaServer")->instantiateViewController("MediaServerAddVC"));
        EXPECT_TRUE(form);
        form->type = type;
        form->mediaServer = editing;
        form->isEdit = editing.has_value();
        nav->pushViewController(form, false);
        settle();
        return form;
    }
    // Replaces the field's text as a user would: the tap moves the focus here, the old text is
    // cleared, and the host then types the new one. The tap also takes the focus from the field
    // used before, which is what makes the address field split a whole address.
    void typeInto(const std::weak_ptr<UITextField>& weak, const std::string& text) {
        auto field = weak.lock();
        ASSERT_TRUE(field);
        ASSERT_TRUE(host->tap(*field));
        field->setText("");
        host->type(text);
        settle();
    }
    // Fills address, port, user and password of the fake's account.
    void fillAccount(MediaServerAddVC& form, const std::string& password = "secret") {
        typeInto(form.serverTextField, "127.0.0.1");
        typeInto(form.portTextField, std::to_string(fake->port()));
        typeInto(form.usernameTextField, "ann");
        typeInto(form.passwordTextField, password);
    }
    // A disabled button fails here at once. The form enables it only with an address and a user
    // name, so both must be typed before this call.
    void confirm(MediaServerAddVC& form) {
        auto button = form.confirmBtn.lock();
        ASSERT_TRUE(button && button->isEnabled());
        ASSERT_TRUE(host->tap(*button));
    }
    // True as soon as another controller is on top, which is how the form shows that the save went
    // through.
    bool popped(const std::shared_ptr<MediaServerAddVC>& form) {
        return waitFor([&] { return nav->topViewController() != form; });
    }
    // The result of the wait is not used. If no alert appears in time, an empty text is returned
    // instead of the label of an alert that is not shown, and the caller's comparison reports it.
    std::string alertMessage() {
        waitFor([] { return CXAlert::shared()->superview() != nullptr; });
        return CXAlert::shared()->superview() ? CXAlert::shared()->messageLabel->text() : "";
    }
    std::unique_ptr<MediaServerFake> fake;
};

TEST_F(MediaServerAddForm, AddingSignsInAndStoresTheAccountEncryptedWithItsAvatarAndName) {
    // An empty typedName leaves the name field untouched. serverHasName says whether the fake's
    // system info carries a ServerName.
    struct Case {
        MediaServerType type;
        std::string typedName, storedName;
        bool serverHasName;
    };
    // The rows cover the three sources of a name in their order: a typed one wins even when the
    // server has its own, then comes the server's, and with neither the name is the owner title
    // followed by the title of the kind.
    const std::vector<Case> cases = {
        {MediaServerType::Emby, "", "Fake Server", true},
        {MediaServerType::Jellyfin, "Den", "Den", true},
        {MediaServerType::FNOS, "", localized("Owner.Title") + ::title(MediaServerType::FNOS), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(rawValue(c.type));
        // Every round uses the same address and user, so the account of the round before is
        // removed. The size check below then counts this round's account alone.
        clearServers();
        if (!c.serverHasName) fake->setSystemInfo({{"Id", "fake-server"}});
        auto form = openForm(c.type);
        EXPECT_EQ(form->confirmBtn.lock()->currentTitle(), localized("FileSourceProvider.Btn.Add"));
        EXPECT_TRUE(form->passwordTextField.lock()->isSecureTextEntry);
        if (!c.typedName.empty()) typeInto(form->nameTextField, c.typedName);
        fillAccount(*form);
        // Taken with all fields filled and before confirming, since a successful confirm closes
        // the form.
        if (c.type == MediaServerType::Jellyfin)
            ASSERT_FALSE(host->saveSnapshot(screenshotPath("mediaserver-form-add-jellyfin")).has_value());
        confirm(*form);
        ASSERT_TRUE(popped(form));
        auto saved = stored();
        ASSERT_EQ(saved.size(), 1u);
        const auto& s = saved.front();
        EXPECT_EQ(s.type, c.type);
        EXPECT_EQ(s.name, c.storedName);
        EXPECT_EQ(s.server, "127.0.0.1");
        EXPECT_EQ(s.httpPort, fake->port());
        EXPECT_EQ(s.httpScheme, SchemaType::http);
        EXPECT_EQ(s.userId, "u1");
        // The stored name must differ from the typed one and decrypt back to it. The password and
        // token are checked by decrypting, the token being the one the fake gives to ann.
        EXPECT_NE(s.username, "ann");
        EXPECT_EQ(aesDecrypted(s.username.value_or("")), "ann");
        EXPECT_EQ(aesDecrypted(s.password.value_or("")), "secret");
        EXPECT_EQ(aesDecrypted(s.token.value_or("")), "tok-1");
        // Put together from the user id of the sign-in, u1, and the image tag in the user's
        // record, tag7.
        EXPECT_EQ(s.primaryImage, fake->baseURL() + "/Users/u1/Images/Primary?height=100&tag=tag7&quality=100");
        EXPECT_EQ(s.path, std::nullopt) << "no path for Emby-family kinds but Jellyfin's own field";
        // The round for FNOS took the ServerName away. It is put back after each round, so the
        // order of the cases does not matter.
        fake->setSystemInfo({{"Id", "fake-server"}, {"ServerName", "Fake Server"}});
    }
    // The fake lives through all rounds, so its requests add up: three cases with one sign-in
    // each.
    EXPECT_EQ(fake->requests("Users/AuthenticateByName").size(), 3u);
}

// The split has two triggers, tested in turn: moving to another field, and confirming while the
// address field still has the focus.
TEST_F(MediaServerAddForm, AWholeAddressSplitsIntoItsFieldsOnLeavingAndOnConfirmingAtOnce) {
    auto form = openForm(MediaServerType::Jellyfin);
    typeInto(form->serverTextField, "https://media.example:8920/jellyfin/");
    typeInto(form->usernameTextField, "ann");
    EXPECT_EQ(form->protocolPopupBtn.lock()->currentTitle(), "HTTPS");
    EXPECT_EQ(form->serverTextField.lock()->text(), "media.example");
    EXPECT_EQ(form->portTextField.lock()->text(), "8920");
    EXPECT_EQ(form->pathTextField.lock()->text(), "/jellyfin");
    // This form is closed without confirming, so the single account counted at the end is the one
    // from the second form.
    nav->popViewController(false);
    settle();

    // Typed into a Jellyfin form served under /jellyfin and confirmed without leaving the field.
    MediaServerFake jellyfin(MediaServerFake::Options{"/jellyfin", false});
    // The fixture's fake answers at the root. This one serves under /jellyfin, so a sign-in that
    // lost the path would not succeed.
    jellyfin.addUser({"ann", "secret", "u1", "tok-1"});
    form = openForm(MediaServerType::Jellyfin);
    typeInto(form->usernameTextField, "ann");
    typeInto(form->passwordTextField, "secret");
    // The address is typed last on purpose: any field filled after it would take the focus away
    // and split it before the confirm.
    typeInto(form->serverTextField, "http://127.0.0.1:" + std::to_string(jellyfin.port()) + "/jellyfin/");
    confirm(*form);
    ASSERT_TRUE(popped(form));
    auto saved = stored();
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved.front().server, "127.0.0.1");
    EXPECT_EQ(saved.front().httpPort, jellyfin.port());
    EXPECT_EQ(saved.front().httpScheme, SchemaType::http);
    EXPECT_EQ(saved.front().path, "/jellyfin");
    // TearDown reports only for the fixture's fake, so this local one has to be asked here.
    jellyfin.reportProtocolFailures();
}

TEST_F(MediaServerAddForm, EachFailureShowsItsAlertKeepsTheFormAndStoresNothing) {
    // prepare runs on the open form just before the confirm. It fills the fields and arranges the
    // failure; message is the alert text expected from it.
    struct Case {
        std::string what;
        std::function<void(MediaServerAddVC&)> prepare;
        std::string message;
    };
    // Looked up once, before the list, because the case keeps a reference to it and reads it only
    // when it runs.
    const int closed = closedPort();
    // The localized text serves as a printf format that takes the title of the kind, so the
    // expected text is built the same way before comparing.
    char notEmby[512];
    std::snprintf(notEmby, sizeof notEmby, localized("MediaServer.NotThisKind").c_str(),
                  title(MediaServerType::Emby).c_str());
    std::vector<Case> cases = {
        {"wrong password", [&](MediaServerAddVC& f) { fillAccount(f, "wrong"); },
         localized("FileBrowser.UI.error.LoginFailed")},
        {"sign-in fails", [&](MediaServerAddVC& f) {
             // A 500 at sign-in counts as a failed connection, while the wrong password above has
             // a message of its own.
             fake->injectNext("Users/AuthenticateByName", MediaServerFake::Answer::text("boom", 500));
             fillAccount(f);
         }, localized("MediaServer.ConnectedFailed")},
        {"unreachable", [&](MediaServerAddVC& f) {
             fillAccount(f);
             // Must follow fillAccount, which writes the fake's port into the same field.
             typeInto(f.portTextField, std::to_string(closed));
         }, localized("MediaServer.ConnectedFailed")},
        {"not a media server", [&](MediaServerAddVC& f) {
             // A 404 at the sign-in address means that no server of this kind is there, so the
             // message differs from the one for a 500.
             fake->injectNext("Users/AuthenticateByName", MediaServerFake::Answer::text("Not Found", 404));
             fillAccount(f);
         }, notEmby},
        {"store refuses", [&](MediaServerAddVC& f) {
             // The sign-in succeeds here and only the insert is aborted, which brings the form to
             // the failure of the save itself.
             sql("CREATE TRIGGER refuse BEFORE INSERT ON \"MediaServerEntity\" BEGIN SELECT RAISE(ABORT, 'refused'); END");
             fillAccount(f);
         }, localized("MediaServer.AddFailed")},
    };
    // A plain web server where the media server was expected.
    if (Peers::available())
        cases.push_back({"an ordinary web server", [&](MediaServerAddVC& f) {
                             fillAccount(f);
                             // The peer's port replaces the fake's. An address without a port
                             // stands for 80, the default of HTTP.
                             typeInto(f.portTextField,
                                      std::to_string(URL::string(Peers::nginxURL())->port().value_or(80)));
                         }, notEmby});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto form = openForm(MediaServerType::Emby);
        c.prepare(*form);
        // Two cases change the port in prepare, so the value is noted after it. The check below
        // can then tell that the failure left the field alone.
        const auto typedPort = form->portTextField.lock()->text();
        confirm(*form);
        EXPECT_EQ(alertMessage(), c.message);
        EXPECT_EQ(CXAlert::shared()->titleLabel->text(), title(CXAlertType::error));
        EXPECT_EQ(nav->topViewController(), form);
        EXPECT_EQ(form->usernameTextField.lock()->text(), "ann");
        EXPECT_EQ(form->portTextField.lock()->text(), typedPort);
        // The loading view may still be attached while it fades out, so it counts as shown only
        // above half opacity.
        EXPECT_FALSE(CXLoadingView::shared()->superview() && CXLoadingView::shared()->alpha() > 0.5);
        EXPECT_TRUE(stored().empty());
        // The alert is shared: left in place, it would satisfy alertMessage() in the next case
        // before that case's own alert came.
        CXAlert::shared()->removeFromSuperview();
        // Without this the trigger of one case would refuse the inserts of later ones. In the
        // other cases there is nothing to drop and the statement does nothing.
        sql("DROP TRIGGER IF EXISTS refuse");
        nav->popViewController(false);
        settle();
    }
}

TEST_F(MediaServerAddForm, ADuplicateIsRefusedButAnUnchangedEditSavesAndAnnounces) {
    auto form = openForm(MediaServerType::Emby);
    fillAccount(*form);
    confirm(*form);
    ASSERT_TRUE(popped(form));
    ASSERT_EQ(stored().size(), 1u);
    // Taken after the first account's sign-in, so any growth would come from the duplicate.
    const auto requestsBefore = fake->requests("Users/AuthenticateByName").size();

    form = openForm(MediaServerType::Emby);
    fillAccount(*form);
    confirm(*form);
    EXPECT_EQ(alertMessage(), localized("MediaServer.AlreadyExist"));
    EXPECT_EQ(fake->requests("Users/AuthenticateByName").size(), requestsBefore) << "no sign-in for a duplicate";
    EXPECT_EQ(stored().size(), 1u);
    CXAlert::shared()->removeFromSuperview();
    nav->popViewController(false);
    settle();

    int changes = 0;
    // Registered only now, so that adding the first account is not counted and the edit alone must
    // bring the number to 1.
    auto token = NotificationCenter::defaultCenter()->addObserver("kMediaServerChanged", nullptr, nullptr,
                                                                  [&](const Notification&) { ++changes; });
    auto saved = stored().front();
    // The stored account holds encrypted values, yet the form must show ann and secret in plain
    // text.
    form = openForm(MediaServerType::Emby, saved);
    EXPECT_EQ(form->confirmBtn.lock()->currentTitle(), localized("FileSourceProvider.Btn.Save"));
    EXPECT_EQ(form->usernameTextField.lock()->text(), "ann");
    EXPECT_EQ(form->passwordTextField.lock()->text(), "secret");
    EXPECT_TRUE(form->passwordTextField.lock()->isSecureTextEntry);
    ASSERT_FALSE(host->saveSnapshot(screenshotPath("mediaserver-form-edit")).has_value());
    typeInto(form->nameTextField, "Renamed");
    confirm(*form);
    ASSERT_TRUE(popped(form));
    ASSERT_TRUE(waitFor([&] { return changes == 1; }));
    auto after = stored();
    ASSERT_EQ(after.size(), 1u);
    // One account with the same id shows that the edit changed the existing entry and did not add
    // a second one.
    EXPECT_EQ(after.front().id, saved.id);
    EXPECT_EQ(after.front().name, "Renamed");
    EXPECT_EQ(aesDecrypted(after.front().token.value_or("")), "tok-1");
    // The block writes to the local variable changes, so it must not stay registered after this
    // test returns.
    NotificationCenter::defaultCenter()->removeObserver(token);
}

// Nothing here is confirmed, so the typed values exist only in the fields. A form that filled its
// fields again on each appearance would lose them.
TEST_F(MediaServerAddForm, WhatWasTypedSurvivesAScreenShownOnTop) {
    auto form = openForm(MediaServerType::Emby);
    typeInto(form->nameTextField, "Mine");
    typeInto(form->serverTextField, "10.0.0.9");
    typeInto(form->usernameTextField, "kim");
    typeInto(form->passwordTextField, "new-pass");
    // An empty controller covers the form, and popping it makes the form appear a second time.
    nav->pushViewController(std::make_shared<UIViewController>(), false);
    settle();
    nav->popViewController(false);
    settle();
    EXPECT_EQ(nav->topViewController(), form);
    EXPECT_EQ(form->nameTextField.lock()->text(), "Mine");
    EXPECT_EQ(form->serverTextField.lock()->text(), "10.0.0.9");
    EXPECT_EQ(form->usernameTextField.lock()->text(), "kim");
    EXPECT_EQ(form->passwordTextField.lock()->text(), "new-pass");
}

TEST_F(MediaServerAddForm, ProtocolMenuPortsConfirmRuleAndPasswordToggle) {
    auto form = openForm(MediaServerType::FNOS);
    auto button = form->protocolPopupBtn.lock();
    ASSERT_TRUE(button->showsMenuAsPrimaryAction && button->menu);
    ASSERT_EQ(button->menu->children.size(), 2u);
    // The port this kind starts with under HTTP.
    EXPECT_EQ(form->portTextField.lock()->text(), "8005");
    // This kind takes no path, unlike Jellyfin, whose path field is filled in the address test.
    EXPECT_TRUE(form->pathStackView.lock()->isHidden());
    // A port typed by hand does not survive a change of protocol: 1234 becomes 443 with HTTPS, and
    // going back to HTTP gives 8005 again.
    typeInto(form->portTextField, "1234");
    button->menu->children[1]->perform();
    EXPECT_EQ(button->currentTitle(), "HTTPS");
    EXPECT_EQ(form->portTextField.lock()->text(), "443");
    button->menu->children[0]->perform();
    EXPECT_EQ(form->portTextField.lock()->text(), "8005");

    auto confirmButton = form->confirmBtn.lock();
    // The button depends on the address and the user name together. The steps below add blanks,
    // then a name, then a real address, and only the last one enables it.
    EXPECT_FALSE(confirmButton->isEnabled());
    typeInto(form->serverTextField, "   ");
    typeInto(form->usernameTextField, "ann");
    EXPECT_FALSE(confirmButton->isEnabled()) << "an address of spaces does not count";
    typeInto(form->serverTextField, "nas.local");
    EXPECT_TRUE(confirmButton->isEnabled()) << "no password needed";

    auto toggle = form->toggleSecureBtn.lock();
    ASSERT_TRUE(host->tap(*toggle));
    EXPECT_FALSE(form->passwordTextField.lock()->isSecureTextEntry);
    ASSERT_TRUE(toggle->currentImage());
    EXPECT_DOUBLE_EQ(toggle->currentImage()->size().height, 16) << "20 pt at the small scale";
    EXPECT_EQ(toggle->tintColor(), *UIColor::named("AccentColor"));
    // The second tap must undo both effects of the first, the readable password and the accent
    // colour.
    ASSERT_TRUE(host->tap(*toggle));
    EXPECT_TRUE(form->passwordTextField.lock()->isSecureTextEntry);
    EXPECT_EQ(toggle->tintColor(), UIColor::placeholderText());
}

} // namespace
