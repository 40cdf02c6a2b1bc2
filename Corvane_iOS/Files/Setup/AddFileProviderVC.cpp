/*
 * Runs the form that adds a file source account or signs in to an existing one again. viewDidLoad
 * builds the controls for the type, and saveAction then takes one of three paths: a folder chooser
 * for Local, a sign-in for the cloud drives, or a connection test for SMB and WebDAV whose success
 * stores the account. The last two end in finish(), which reports an edit, opens the folder
 * browser or closes the form, while a chosen folder goes through addLocalFolder. Callbacks hold
 * the form weakly and return to the main queue before touching it, so an answer that comes after
 * the form has gone does nothing.
 */
#include "Corvane_iOS/Files/Setup/AddFileProviderVC.h"

#include "ArdoFileProvider/Core/FileObject.h"
#include "ArdoFileProvider/Core/FileProvider.h"
#include "ArdoFileProvider/SMB/SMBFileProvider.h"
#include "Corvane_iOS/App/Foundation/CXLogger.h"
#include "Corvane_iOS/App/Foundation/Localized.h"
#include "Corvane_iOS/App/Foundation/StringCipher.h"
#include "Corvane_iOS/Database/FileSourceMatching.h"
#include "Corvane_iOS/Database/LocalDBManager.h"
#include "Corvane_iOS/Files/Setup/AddFileSourceAlert.h"
#include "Corvane_iOS/Files/Setup/AddFileSourceVC.h"
#include "Corvane_iOS/Files/Setup/FileProvidersVC.h"
#include "Corvane_iOS/Files/Sources/CXBookMark.h"
#include "Corvane_iOS/Model/FileSourceProvider+FileProvider.h"
#include "Corvane_iOS/Model/SMBServerConfig+FileProvider.h"
#include "Corvane_iOS/SharedUI/CXAlert.h"
#include "Corvane_iOS/SharedUI/NibLoading.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Foundation/URLBookmark.h"
#include "Platform/UIKit/UIBarButtonItem.h"
#include "Platform/UIKit/UILabel.h"
#include "Platform/UIKit/UINavigationController.h"
#include "Platform/UIKit/UITableViewCell.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>

namespace {

// Missing text and text of blanks alone both come back as an empty string, so callers have one
// case to test.
std::string trimmed(const std::optional<std::string>& text) {
    const std::string s = text.value_or("");
    const char* blank = " \t\n\r\v\f";
    auto first = s.find_first_not_of(blank);
    if (first == std::string::npos) return {};
    return s.substr(first, s.find_last_not_of(blank) - first + 1);
}

// Turns a blank entry into an absent value, so a config carries no empty user, domain, share or
// path.
std::optional<std::string> nonEmpty(const std::string& s) {
    return s.empty() ? std::nullopt : std::optional<std::string>(s);
}

std::shared_ptr<UITextField> field(const std::string& placeholderKey, const std::string& identifier) {
    auto f = UITextField::make({});
    f->borderStyle = UITextField::BorderStyle::roundedRect;
    f->font = UIFont::systemFont(15);
    f->placeholder = localized(placeholderKey);
    f->accessibilityIdentifier = identifier;
    return f;
}

} // namespace

AddFileProviderVC::AddFileProviderVC(FileSourceProviderType type, std::optional<FileSourceProvider> provider,
                                     bool isReload)
    : type(type), fileSourceProvider(std::move(provider)), isReload(isReload) {}

std::shared_ptr<AddFileProviderVC> AddFileProviderVC::make(FileSourceProviderType type,
                                                           std::optional<FileSourceProvider> fileSourceProvider,
                                                           bool isReload) {
    return std::shared_ptr<AddFileProviderVC>(new AddFileProviderVC(type, std::move(fileSourceProvider), isReload));
}

// Needs the form to be owned by a shared pointer already, as make() arranges, so it can't be used
// from the constructor.
std::weak_ptr<AddFileProviderVC> AddFileProviderVC::weakSelf() {
    return std::static_pointer_cast<AddFileProviderVC>(shared_from_this());
}

// The order here is the order on screen, and hasChanges matches shownTexts_ to it by index. Fields
// the type doesn't use stay null and are left out: WebDAV has seven, SMB six without the port, a
// cloud drive just the name.
std::vector<std::shared_ptr<UITextField>> AddFileProviderVC::fields() const {
    std::vector<std::shared_ptr<UITextField>> all;
    for (const auto& f : {nameField, serverField, portField, userField, passwordField, domainField, pathField})
        if (f) all.push_back(f);
    return all;
}

void AddFileProviderVC::viewDidLoad() {
    UIViewController::viewDidLoad();
    char text[256];
    // The localized title is a format string that takes the type's title. A result longer than 255
    // bytes is cut to fit the buffer.
    std::snprintf(text, sizeof text, localized("FileSourceProvider.Add.Title").c_str(), ::title(type).c_str());
    // An existing account is signed in to again, not added.
    title = isReload && fileSourceProvider ? localized("FileSourceProvider.Readd") : std::string(text);
    auto weak = weakSelf();
    saveItem = UIBarButtonItem::make(localized("Playlist.New.Save"), nullptr, nullptr);
    // The form owns the item and the item owns this action, so a strong capture would keep both
    // alive for good.
    saveItem->action = [weak] {
        if (auto self = weak.lock()) self->saveAction();
    };
    navigationItem.rightBarButtonItems = {saveItem};
    if (type == FileSourceProviderType::Local) {
        // The folder comes first; the add-source dialog then asks for the one name, the
        // folder's own suggested.
        saveItem->title = localized("FileProvider.Local.Choose");
        localHint_ = UILabel::make();
        localHint_->accessibilityIdentifier = "form.localHint";
        localHint_->setText(localized("FileProvider.Local.Hint"));
        localHint_->setNumberOfLines(0);
        localHint_->textColor = UIColor::secondaryLabel();
        view()->addSubview(localHint_);
        chooseFolderButton_ = UIButton::make();
        chooseFolderButton_->accessibilityIdentifier = "form.chooseFolder";
        chooseFolderButton_->setTitle(localized("FileProvider.Local.Choose"));
        chooseFolderButton_->addTarget(
            [weak](UIControl&) {
                if (auto self = weak.lock()) self->saveAction();
            },
            UIControlEvents::touchUpInside);
        view()->addSubview(chooseFolderButton_);
        return;
    }
    // Cloud drives need no server details: the name is optional, and the type's title is
    // suggested.
    if (type != FileSourceProviderType::SMB && type != FileSourceProviderType::WebDAV) {
        nameField = field("FileProvider.Form.Name", "form.name");
        nameField->setText(::title(type));
        view()->addSubview(nameField);
        return;
    }
    nameField = field("FileProvider.Form.Name", "form.name");
    serverField = field("FileProvider.Form.Server", "form.server");
    serverField->keyboardType = UITextField::KeyboardType::url;
    userField = field("FileProvider.Form.User", "form.user");
    passwordField = field("FileProvider.Form.Password", "form.password");
    passwordField->isSecureTextEntry = true;
    domainField = field("FileProvider.Form.Domain", "form.domain");
    if (type == FileSourceProviderType::SMB) {
        pathField = field("FileProvider.Form.Share", "form.share");
        // A new SMB account can be picked from servers found on the network. When signing in again
        // the server is already known, so no search is started.
        if (!isReload) startDiscovery();
    } else {
        portField = field("FileProvider.Form.Port", "form.port");
        portField->keyboardType = UITextField::KeyboardType::numberPad;
        portField->setText("80");
        pathField = field("FileProvider.Form.Path", "form.path");
        schemeButton = UIButton::make();
        schemeButton->accessibilityIdentifier = "form.scheme";
        schemeButton->setTitle(rawValue(scheme));
        schemeButton->addTarget(
            [weak](UIControl&) {
                if (auto self = weak.lock()) self->toggleScheme();
            },
            UIControlEvents::touchUpInside);
        view()->addSubview(schemeButton);
        // A full address pasted here is split over the other fields as soon as the field loses
        // focus.
        serverField->addTarget(
            [weak](UIControl&) {
                if (auto self = weak.lock()) self->takeAddressFromServerField();
            },
            UIControlEvents::editingDidEnd);
    }
    for (const auto& f : fields()) {
        view()->addSubview(f);
        // Shown beside the field where the form is wide; the placeholder says it otherwise.
        auto label = UILabel::make();
        label->setText(f->placeholder);
        label->accessibilityIdentifier = f->accessibilityIdentifier + ".label";
        label->setFont(UIFont::systemFont(15));
        view()->addSubview(label);
        // Keyed by the field's raw pointer, which works because the form keeps its fields for as
        // long as the map.
        fieldLabels_[f.get()] = label;
    }
    // Must come after the labels have copied the placeholders, since it replaces the password's
    // placeholder, and before the texts are recorded below, so that the account's own values don't
    // count as changes.
    if (isReload) fillFromAccount();
    for (const auto& f : fields()) shownTexts_.push_back(f->text());
    shownScheme_ = scheme;
}

// Compares the form with what it showed when it was loaded. Text typed and then deleted again
// counts as unchanged, and so does a missing text against an empty one.
bool AddFileProviderVC::hasChanges() const {
    const auto all = fields();
    // Cloud drives leave viewDidLoad before any text is recorded, so one field stands against none
    // and the form counts as unchanged. Leaving it then asks nothing.
    if (all.size() != shownTexts_.size()) return false;
    for (size_t i = 0; i < all.size(); ++i)
        if (all[i]->text().value_or("") != shownTexts_[i].value_or("")) return true;
    return scheme != shownScheme_;
}

std::vector<UIKeyCommand> AddFileProviderVC::keyCommands() const {
    // In a const method shared_from_this() gives a pointer to const, but the key's action has to
    // call a method that changes the form.
    std::weak_ptr<AddFileProviderVC> weak =
        std::static_pointer_cast<AddFileProviderVC>(const_cast<AddFileProviderVC*>(this)->shared_from_this());
    UIKeyCommand escape;
    escape.input = UIKeyInputEscape;
    // Before the field or the focus take the key: what the form holds is its to keep or drop.
    escape.wantsPriorityOverSystemBehavior = true;
    escape.action = [weak] {
        if (auto self = weak.lock()) self->leaveOrAskFirst();
    };
    return {escape};
}

// Closes the form, asking first when something was changed. It does nothing unless the form is on
// top with a screen below it to go back to.
void AddFileProviderVC::leaveOrAskFirst() {
    auto* navigation = navigationController();
    if (!navigation || navigation->topViewController().get() != this || navigation->viewControllers().size() < 2)
        return;
    auto weak = weakSelf();
    // Runs at once or after the user has answered the alert, when the stack may have changed, so
    // the form's place on top is checked again.
    auto leave = [weak] {
        auto self = weak.lock();
        auto* navigation = self ? self->navigationController() : nullptr;
        if (!navigation || navigation->topViewController() != self) return;
        navigation->popViewController(true);
        // Key commands travel through the responder chain, so the screen now shown has to become
        // first responder for its own keys to work.
        if (auto below = navigation->topViewController(); below && below->canBecomeFirstResponder())
            below->becomeFirstResponder();
    };
    if (!hasChanges()) return leave();
    auto alert = CXAlert::show(std::nullopt, localized("FileProvider.Form.DiscardChanges"), CXAlertType::warning,
                               localized("FileProvider.Form.Discard"), localized("FileProvider.Form.KeepEditing"),
                               std::nullopt, true, leave);
    // A second Escape keeps what was typed: dropping it needs its own press.
    alert->escapeDismissesOnly = true;
}

// Splits a full address typed as the server into scheme, port, host, path, user and password. With
// scheme davs, no port and path /files the form gets https, port 443 and /files. A bare host name
// has no "://" and stays as typed. Scheme, port and server are overwritten, while path, user and
// password fill empty fields only.
void AddFileProviderVC::takeAddressFromServerField() {
    if (type != FileSourceProviderType::WebDAV || !serverField) return;
    const std::string text = trimmed(serverField->text());
    if (text.find("://") == std::string::npos) return;
    auto url = URL::string(text);
    if (!url || !url->scheme() || !url->host()) return;
    std::string given = *url->scheme();
    std::transform(given.begin(), given.end(), given.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    // The desktop's file managers write WebDAV addresses as dav:// and davs://.
    SchemaType taken;
    if (given == "http" || given == "dav") taken = SchemaType::http;
    else if (given == "https" || given == "davs") taken = SchemaType::https;
    else return;
    // Set before the port, because the default port depends on the new scheme.
    scheme = taken;
    schemeButton->setTitle(rawValue(scheme));
    portField->setText(std::to_string(url->port().value_or(scheme == SchemaType::https ? 443 : 80)));
    // With just the host left in the field a second call finds no "://" and changes nothing, so
    // losing focus and then pressing Save does no harm.
    serverField->setText(*url->host());
    const std::string path = url->path();
    if (path != "/" && !path.empty() && trimmed(pathField->text()).empty()) pathField->setText(path);
    if (auto user = url->user(); user && !user->empty() && trimmed(userField->text()).empty()) userField->setText(*user);
    if (auto password = url->password(); password && !password->empty() && passwordField->text().value_or("").empty())
        passwordField->setText(*password);
}

AddFileProviderVC::~AddFileProviderVC() {
    // The table exists only if startDiscovery ran, so a form that began no search leaves a
    // detector that others may be using alone.
    if (foundDevicesTableView && networkDetector) networkDetector->stopSearch();
}

// Tells whether servers nearby can be looked for: on Wi-Fi or wired Ethernet, not on a cellular
// connection. A networkStatus function set on the form takes precedence over the stored status.
bool AddFileProviderVC::onLocalNetwork() const {
    const auto status = networkStatus ? networkStatus() : NetworkInfoDetector::shared().storedStatusType();
    return status == NetworkStatusType::wifi || status == NetworkStatusType::wiredEthernet;
}

// Sets up the table of found servers and starts the search. It relies on shared_from_this() and on
// a loaded view, hence the call from viewDidLoad.
void AddFileProviderVC::startDiscovery() {
    // A detector set beforehand is kept; otherwise the shared one is used.
    if (!networkDetector) networkDetector = NetworkDetector::shared();
    foundDevicesTableView = std::make_shared<UITableView>(CGRect{}, UITableView::Style::plain);
    foundDevicesTableView->accessibilityIdentifier = "form.foundDevices";
    foundDevicesTableView->rowHeight = 44;
    auto self = std::static_pointer_cast<AddFileProviderVC>(shared_from_this());
    foundDevicesTableView->dataSource = self;
    foundDevicesTableView->delegate = self;
    view()->addSubview(foundDevicesTableView);
    networkDetector->delegate = self;
    // Off the local network the search waits, and the observer below starts it once the network
    // changes to a suitable one.
    if (onLocalNetwork()) networkDetector->startSearch();
    std::weak_ptr<AddFileProviderVC> weak = self;
    networkObserver_ = ObserverGuard(NotificationCenter::defaultCenter(),
                                     NotificationCenter::defaultCenter()->addObserver(
                                         kNotificationNetworkChanged, nullptr, DispatchQueue::main(),
                                         [weak](const Notification&) {
                                             if (auto form = weak.lock()) form->networkChanged();
                                         }));
}

void AddFileProviderVC::networkChanged() {
    if (!onLocalNetwork()) {
        networkDetector->stopSearch();
        // Servers found on the network just left may no longer be reachable, so they aren't
        // offered any more.
        foundDevices.clear();
        foundDevicesTableView->reloadData();
    } else if (!networkDetector->running) {
        // Reached only while no search is running, so a change from Wi-Fi to Ethernet doesn't
        // start a second one.
        networkDetector->startSearch();
    }
}

void AddFileProviderVC::networkDetectorDidResolve(NetworkDetector&, const std::shared_ptr<NetService>& service) {
    foundDevices.push_back(service);
    std::weak_ptr<AddFileProviderVC> weak = std::static_pointer_cast<AddFileProviderVC>(shared_from_this());
    // UIKit views may be touched on the main queue only, so the table is reloaded there.
    DispatchQueue::main()->async([weak] {
        if (auto self = weak.lock()) self->foundDevicesTableView->reloadData();
    });
}

int AddFileProviderVC::numberOfRowsInSection(UITableView&, int) { return int(foundDevices.size()); }

std::optional<std::string> AddFileProviderVC::titleForHeaderInSection(UITableView&, int) {
    return localized("FileProvider.Form.FoundDevices");
}

std::shared_ptr<UITableViewCell> AddFileProviderVC::cellForRowAt(UITableView&, const IndexPath& indexPath) {
    auto cell = std::make_shared<UITableViewCell>();
    const auto& service = foundDevices.at(indexPath.row());
    UIListContentConfiguration content;
    content.text = service->name();
    content.secondaryText = service->ipAddress();
    cell->setContentConfiguration(content);
    return cell;
}

// Copies the picked server into the form. The server field is replaced, but a name already typed
// is kept.
void AddFileProviderVC::didSelectRowAt(UITableView& tableView, const IndexPath& indexPath) {
    tableView.deselectRow(indexPath, true);
    if (indexPath.row() < 0 || size_t(indexPath.row()) >= foundDevices.size()) return;
    const auto& service = foundDevices[indexPath.row()];
    // The address connects without a multicast name lookup; the host name is kept for a
    // service that came without a usable one.
    std::string server = service->ipAddress().value_or(service->hostName().value_or(""));
    // A resolved host name can end in the dot of the DNS root, as in "nas.local.", which is
    // dropped for the field.
    if (!server.empty() && server.back() == '.') server.pop_back();
    if (server.empty()) return;
    serverField->setText(server);
    if (trimmed(nameField->text()).empty()) nameField->setText(service->name());
}

// Shows the stored account in the form when signing in again. It needs the fields to exist and
// does nothing without an account.
void AddFileProviderVC::fillFromAccount() {
    if (!fileSourceProvider || !serverField) return;
    const auto& account = *fileSourceProvider;
    nameField->setText(account.name);
    serverField->setText(account.server.value_or(""));
    // The user name is shown again; the password never is: an empty field keeps the stored one.
    if (account.username) userField->setText(aesDecrypted(*account.username).value_or(""));
    // Tells the user that an empty field keeps the password; formConfig then reads the stored one.
    passwordField->placeholder = localized("FileProvider.Form.PasswordKept");
    domainField->setText(account.domain.value_or(""));
    if (type == FileSourceProviderType::SMB) {
        pathField->setText(account.sharedFolder.value_or(""));
    } else {
        // An account stored without a scheme counts as http. The port's fallback two lines below
        // depends on this value.
        scheme = account.httpScheme.value_or(SchemaType::http);
        schemeButton->setTitle(rawValue(scheme));
        portField->setText(std::to_string(account.httpPort.value_or(scheme == SchemaType::https ? 443 : 80)));
        pathField->setText(account.path.value_or(""));
    }
}

void AddFileProviderVC::toggleScheme() {
    // Must be read before the scheme changes. Going from http to https turns port 80 into 443,
    // while a port the user chose, such as 8080, stays.
    const bool wasDefaultPort = trimmed(portField->text()) == (scheme == SchemaType::https ? "443" : "80");
    scheme = scheme == SchemaType::http ? SchemaType::https : SchemaType::http;
    schemeButton->setTitle(rawValue(scheme));
    if (wasDefaultPort) portField->setText(scheme == SchemaType::https ? "443" : "80");
}

// Stacks the form from the top of the safe area: each row is 40 high and the next begins 52
// further down, leaving a gap of 12. Widths are clamped at zero for a view that has no size yet.
void AddFileProviderVC::viewWillLayoutSubviews() {
    UIViewController::viewWillLayoutSubviews();
    const auto root = view();
    const double width = root->bounds().width();
    double y = root->safeAreaInsets().top + 16;
    if (localHint_) {
        localHint_->setFrame({16, y, std::max(0.0, width - 32), 60});
        chooseFolderButton_->setFrame({16, y + 72, std::max(0.0, width - 32), 44});
    }
    // A wide form puts a label before each field.
    const bool labelled = width >= kLabelledFormWidth;
    const double left = labelled ? 16 + kFieldLabelWidth + 12 : 16;
    for (const auto& f : fields()) {
        // A cloud drive's name field was given no label, so the lookup yields null and the field
        // is placed alone.
        if (auto label = fieldLabels_[f.get()]) {
            label->setHidden(!labelled);
            label->setFrame({16, y, kFieldLabelWidth, 40});
        }
        // The scheme button shares the port's row: 80 wide with a gap of 8. In an unlabelled form
        // 375 wide the port field starts at 104 and is 375 - 16 - 88 - 16 = 255 wide.
        if (f == portField && schemeButton) {
            schemeButton->setFrame({left, y, 80, 40});
            f->setFrame({left + 88, y, std::max(0.0, width - left - 88 - 16), 40});
        } else {
            f->setFrame({left, y, std::max(0.0, width - left - 16), 40});
        }
        y += 52;
    }
    // The found servers take whatever height the fields leave.
    if (foundDevicesTableView) foundDevicesTableView->setFrame({0, y, width, std::max(0.0, root->bounds().height() - y)});
}

// Reads the form into a config, or gives nullopt when the name, the server or a valid WebDAV port
// is missing. User, password, domain and path may be left out.
std::optional<CloudFileConfig> AddFileProviderVC::formConfig() const {
    const auto name = trimmed(nameField ? nameField->text() : std::nullopt);
    const auto server = trimmed(serverField ? serverField->text() : std::nullopt);
    // Types without a server field leave here too, so the fields used below, which exist for SMB
    // and WebDAV, are not null.
    if (name.empty() || server.empty()) return std::nullopt;
    auto user = nonEmpty(trimmed(userField->text()));
    // Typed as is: spaces may belong to a password.
    auto password = nonEmpty(passwordField->text().value_or(""));
    // When signing in again an empty password means the stored one, so the connection test runs
    // with the real password. If it can't be decrypted, the config has none.
    if (isReload && !password && fileSourceProvider && fileSourceProvider->password)
        password = aesDecrypted(*fileSourceProvider->password);
    const auto domain = nonEmpty(trimmed(domainField->text()));
    if (type == FileSourceProviderType::SMB) {
        SMBServerConfig config;
        config.name = name;
        config.server = server;
        config.user = user;
        config.password = password;
        config.domain = domain;
        config.share = nonEmpty(trimmed(pathField->text()));
        return CloudFileConfig(config);
    }
    const auto portText = trimmed(portField->text());
    int port = 0;
    auto [end, ec] = std::from_chars(portText.data(), portText.data() + portText.size(), port);
    // from_chars stops at the first character that isn't a digit, so the end has to be checked as
    // well: "80a" parses as 80 but is refused. An empty text, 0 and 65536 are refused too.
    if (ec != std::errc() || end != portText.data() + portText.size() || port < 1 || port > 65535)
        return std::nullopt;
    WebDAVServerConfig config;
    config.name = name;
    config.server = server;
    config.httpScheme = scheme;
    config.httpPort = port;
    config.user = user;
    config.password = password;
    config.domain = domain;
    config.path = nonEmpty(trimmed(pathField->text()));
    return CloudFileConfig(config);
}

// Tries the config against the server and calls done with an error, or with nullopt on success. It
// stores nothing, and done may run on the provider's queue, so the caller has to switch to the
// main one.
void AddFileProviderVC::testConnection(const CloudFileConfig& config, std::function<void(std::optional<NSError>)> done) {
    if (auto smb = std::get_if<SMBServerConfig>(&config)) {
        auto provider = smbFileProvider(*smb);
        if (!provider) return done(NSError("AddFileProviderVC", 1, {{"NSLocalizedDescription", "No server address."}}));
        const auto share = smb->share;
        // The callback holds the provider, which keeps it alive until the server has answered and
        // lets it open the share afterwards.
        provider->listShares([provider, share, done](std::vector<SMBShare>, std::optional<NSError> error) {
            // Without a named share, listing the shares is the whole test.
            if (error || !share) return done(error);
            // A named share must open too.
            provider->connectShare(*share, [provider, done](bool connected, std::optional<NSError> error) {
                // Being connected decides the result, even if an error comes along with it.
                if (connected) return done(std::nullopt);
                done(error ? error
                           : std::optional<NSError>(NSError("AddFileProviderVC", 2,
                                                            {{"NSLocalizedDescription", "The share did not open."}})));
            });
        });
        return;
    }
    // Certificates of https servers are checked by the session.
    auto provider = fileProvider(config);
    if (!provider) return done(NSError("AddFileProviderVC", 1, {{"NSLocalizedDescription", "No server address."}}));
    // Listing the root folder makes the server answer a real request. The entries are dropped, as
    // only the error matters.
    provider->contentsOfDirectory("/", [provider, done](std::vector<std::shared_ptr<FileObject>>, std::optional<NSError> error) { done(error); });
}

void AddFileProviderVC::saveAction() {
    // A test already under way must answer first; a second one could store the account twice or
    // finish the form twice.
    if (isTesting) return;
    auto weak = weakSelf();
    if (type == FileSourceProviderType::otherDrives) return;
    if (type == FileSourceProviderType::Local) {
        // The false asks for the folder itself and not a copy, so the account refers to the place
        // the user chose.
        auto picker = std::make_shared<UIDocumentPickerViewController>(std::vector<UTType>{UTType::folder()}, false);
        picker->delegate = std::static_pointer_cast<AddFileProviderVC>(shared_from_this());
        // No start folder: the chooser opens where the last folder was chosen, else at home.
        present(picker, true);
        return;
    }
    if (type != FileSourceProviderType::SMB && type != FileSourceProviderType::WebDAV) {
        const auto name = trimmed(nameField->text());
        // Common end of all cloud sign-ins. Without a record the form stays open with a message,
        // so the user can try again.
        auto signedIn = [weak](std::optional<FileSourceProvider> record) {
            DispatchQueue::main()->async([weak, record] {
                auto self = weak.lock();
                if (!self) return;
                if (!record) return self->showFailure(localized("FileSourceProvider.AddFailed"));
                self->finish(record);
            });
        };
        // The answers of the three page sign-ins come back through the app's reopening.
        auto accountName = [name](FileSourceProviderType kind) { return name.empty() ? ::title(kind) : name; };
        auto answered = [signedIn](DriveCallbackResult result) { signedIn(result.record); };
        if (type == FileSourceProviderType::Drive115) {
            // The observer is in place before the page opens, so that the answer can't arrive
            // unheard. The two branches below keep the same order.
            signIn->observeCallbacks(accountName, answered);
            signIn->openDrive115AuthorizationPage();
        } else if (type == FileSourceProviderType::Drive189) {
            signIn->observeCallbacks(accountName, answered);
            signIn->openCloud189AuthorizationPage();
        } else if (type == FileSourceProviderType::Yun139) {
            signIn->observeCallbacks(accountName, answered);
            signIn->openYun139AuthorizationPage();
        } else {
            // The remaining drives answer through the callback passed here and need no observer.
            // An empty name becomes the type's title.
            signIn->signIn(type, name.empty() ? ::title(type) : name, signedIn);
        }
        return;
    }
    // Still in the field when Save is pressed: the address is taken apart first.
    takeAddressFromServerField();
    // A nullopt leaves the form open and untouched, with a message that it is incomplete.
    auto config = formConfig();
    if (!config) return showFailure(localized("FileProvider.Form.Incomplete"));
    isTesting = true;
    saveItem->isEnabled = false;
    CXLogger::info("[AddFileProviderVC] testing the connection to a " + rawValue(type) + " server");
    // The closure keeps its own copy of the config, so what gets stored is exactly what was
    // tested, even if the fields are edited meanwhile.
    testConnection(*config, [weak, config = *config](std::optional<NSError> error) {
        DispatchQueue::main()->async([weak, config, error] {
            auto self = weak.lock();
            // If the form was closed during the test, nothing is stored even when the test
            // succeeded.
            if (!self) return;
            self->isTesting = false;
            self->saveItem->isEnabled = true;
            if (error) {
                CXLogger::info("[AddFileProviderVC] the connection test failed: " + error->localizedDescription());
                // A failed test stores nothing; in reload mode the edit has failed.
                if (self->isReload) return self->finish(std::nullopt);
                return self->showFailure(localized("FileProvider.Form.ConnectFailed"));
            }
            if (!self->isReload || !self->fileSourceProvider) {
                // The accounts are read before the add, so the returned id can be looked up among
                // them. An id not found there marks a new account, which the browser may remove
                // again. If the list can't be read, the account counts as an old one and is kept.
                auto before = LocalDBManager::shared().fetchFileSourceProviders(false);
                // The account stays here until the user chose a place of it as a source.
                auto stored = LocalDBManager::shared().addFileSourceProvider(self->type, std::visit([](const auto& c) {
                    return c.name; }, config), std::nullopt, config, true);
                if (!stored) return self->showFailure(localized("FileSourceProvider.AddFailed"));
                // The same server added again comes back as the account already stored.
                self->storedNewAccount_ = before && std::none_of(before->begin(), before->end(),
                                                                 [&](const auto& p) { return p.id == stored->id; });
                return self->finish(*stored);
            }
            // Reload: the same record, its fields replaced by the form's.
            FileSourceProvider record = *self->fileSourceProvider;
            // Becomes false when the user name or the password can't be encrypted. The record is
            // then not written, and the edit is reported as failed.
            bool sealed = true;
            std::visit(
                [&](const auto& c) {
                    using C = std::decay_t<decltype(c)>;
                    // The visitor must compile for each type the config can hold, and only these
                    // two have the members used here.
                    if constexpr (std::is_same_v<C, SMBServerConfig> || std::is_same_v<C, WebDAVServerConfig>) {
                        record.name = c.name;
                        record.server = c.server;
                        record.domain = c.domain;
                        sealed = encryptInto(record.username, c.user) && encryptInto(record.password, c.password);
                        if constexpr (std::is_same_v<C, SMBServerConfig>) {
                            record.sharedFolder = c.share;
                        } else {
                            record.httpScheme = c.httpScheme;
                            record.httpPort = c.httpPort;
                            record.path = c.path;
                        }
                    }
                },
                config);
            if (!sealed || !LocalDBManager::shared().updateFileSourceProvider(record)) return self->finish(std::nullopt);
            // Read back so that the caller gets the record as stored. If the read fails, the
            // record just written is used instead.
            auto saved = LocalDBManager::shared().fetchFileSourceProvider(record.id);
            self->finish(saved && *saved ? **saved : record);
        });
    });
}

void AddFileProviderVC::documentPickerDidPickDocumentsAtURLs(UIDocumentPickerViewController&,
                                                             const std::vector<URL>& urls) {
    // One folder makes one account, so the first address is used; an empty pick does nothing.
    if (!urls.empty()) addLocalFolder(urls.front());
}

// Makes a chosen folder an account, or finds the one it already has, and lets the dialog store a
// source of it. The order matters: access to the folder comes before anything is stored, and the
// dialog's callbacks are set before it is shown.
void AddFileProviderVC::addLocalFolder(const URL& folder) {
    // The dialog first: when it cannot open, the add stops before anything is stored.
    auto alert = loadFromNib<AddFileSourceAlert>();
    if (!alert) return;
    // The access stays open while the app runs; the bookmark brings it back at the next launch.
    if (!startAccessingSecurityScopedResource(folder)) return showFailure(localized("FileSourceProvider.AddFailed"));
    std::optional<FileSourceProvider> account;
    // A folder picked again keeps its one account, as its bookmark is keyed by its path.
    if (auto all = LocalDBManager::shared().fetchFileSourceProviders(false))
        for (const auto& provider : *all)
            if (provider.type == FileSourceProviderType::Local && provider.path == folder.path()) account = provider;
    // Only an account created here gets the cancel action below, so cancelling the dialog leaves
    // an account from an earlier add in place.
    if (!account) {
        const auto name = folder.lastPathComponent();
        auto stored = LocalDBManager::shared().addFileSourceProvider(FileSourceProviderType::Local, name, folder.path(),
                                                                     std::nullopt);
        if (!stored) return showFailure(localized("FileSourceProvider.AddFailed"));
        account = *stored;
        // A new account lives only once the dialog stored a source of it.
        alert->fileSourceCanceled = [created = *account] { FileProvidersVC::removeUnfinishedAccount(created); };
    }
    // Done for a known folder as well, so its bookmark is renewed with the access just granted.
    CXBookMark::shared().saveBookMarks({folder});
    if (auto* navigation = navigationController()) {
        // Saved, the source is shown where the add began: the Files tab's list.
        std::weak_ptr<UIViewController> weakNavigation = navigation->shared();
        alert->fileSourceAdded = [weakNavigation] {
            if (auto n = std::dynamic_pointer_cast<UINavigationController>(weakNavigation.lock()))
                n->popToRootViewController(true);
        };
    }
    alert->show(*account, folder.lastPathComponent(), std::nullopt, folder.path());
    if (auto* navigation = navigationController()) navigation->popViewController(true);
}

// Ends the form in one of three ways. An edit reports its result, with nullopt for a failure, and
// goes back. A new SMB or WebDAV account leads to its browser, and the other types show a message
// and go back.
void AddFileProviderVC::finish(std::optional<FileSourceProvider> stored) {
    if (isReload) {
        // The action is taken out before it is called, so it runs once at most, even if it leads
        // back here.
        if (auto action = std::exchange(editAction, nullptr)) action(stored.has_value(), stored);
        if (auto* navigation = navigationController()) navigation->popViewController(true);
        return;
    }
    auto* navigation = navigationController();
    if (stored && navigation && (type == FileSourceProviderType::SMB || type == FileSourceProviderType::WebDAV)) {
        // On to the account's shares or folders, in the form's place.
        auto stack = navigation->viewControllers();
        // With the form out of the stack, going back from the browser leads to the screen that
        // opened the form.
        std::erase_if(stack, [this](const auto& vc) { return vc.get() == this; });
        auto browse = AddFileSourceVC::make(*stored, std::nullopt, "/", stored->name);
        // Lets the browser remove the account if it is left without a source, but only when this
        // form added it.
        browse->removesUnfinishedAccount = storedNewAccount_;
        browse->formName = nonEmpty(trimmed(nameField ? nameField->text() : std::nullopt));
        stack.push_back(browse);
        // This can release the stack's hold on the form while its method is still running. The
        // callers' locked pointer keeps it alive until they return.
        navigation->setViewControllers(stack, true);
        return;
    }
    CXAlert::show(std::nullopt, localized("FileProvider.Form.Added"), CXAlertType::info, std::nullopt, std::nullopt,
                  std::nullopt, false);
    if (navigation) navigation->popViewController(true);
}

void AddFileProviderVC::showFailure(const std::string& message) {
    CXAlert::show(std::nullopt, message, CXAlertType::error, std::nullopt, std::nullopt, std::nullopt, false);
}
