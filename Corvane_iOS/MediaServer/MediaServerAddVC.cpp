/*
 * Shows the form that adds or edits a media server, and signs in to the server before anything is
 * stored. Loading the view builds the rows, and the first appearance fills them from the saved
 * server or from defaults. Submitting gathers the fields into one set of values, which the add or
 * update path compares with the saved servers and hands to a shared sign-in. When that succeeds,
 * the path's own callback writes the database and pops the screen. For Plex most rows stay hidden,
 * and both paths return early.
 */
#include "Corvane_iOS/MediaServer/MediaServerAddVC.h"

#include "Corvane_iOS/App/Foundation/Localized.h"
#include "Corvane_iOS/App/Foundation/StringCipher.h"
#include "Corvane_iOS/Database/LocalDBManager.h"
#include "Corvane_iOS/Model/FileSourceProvider+FileProvider.h"
#include "Corvane_iOS/SharedUI/CXAlert.h"
#include "Corvane_iOS/SharedUI/CXLoadingView.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Foundation/URLComponents.h"
#include "Platform/UIKit/UIFont.h"
#include "Platform/UIKit/UIImageView.h"
#include "Platform/UIKit/UILabel.h"
#include "Platform/UIKit/UINavigationController.h"

#include <cstdio>

namespace {

constexpr const char* kBlank = " \t\n\r\v\f";

// Cuts the characters of the set from both ends and leaves those inside. "/media/" with "/" has
// its first kept character at 1 and its last at 5, so 5 - 1 + 1 = 5 characters remain: "media".
// Text made only of such characters gives an empty string.
std::string trimmed(std::string_view text, const char* set = kBlank) {
    auto first = text.find_first_not_of(set);
    if (first == std::string_view::npos) return {};
    return std::string(text.substr(first, text.find_last_not_of(set) - first + 1));
}

std::string lowered(std::string text) {
    // The cast matters because tolower is undefined for negative values, which a plain char can
    // hold for non-ASCII bytes.
    for (auto& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string text(const std::weak_ptr<UITextField>& field) {
    auto f = field.lock();
    return f ? f->text().value_or("") : std::string();
}

// Looks at the raw text, so a field holding only spaces counts as filled. Callers that care about
// blanks trim the text themselves.
bool hasText(const std::weak_ptr<UITextField>& field) {
    auto f = field.lock();
    return f && f->text() && !f->text()->empty();
}

void setText(const std::weak_ptr<UITextField>& field, std::string value) {
    if (auto f = field.lock()) f->setText(std::move(value));
}

// The port the protocol menu, the address split and the submission fall back to.
int64_t httpDefaultPort(MediaServerType type) { return type == MediaServerType::FNOS ? 8005 : 8096; }

// The port a fresh form shows for a kind.
int64_t formDefaultPort(MediaServerType type) {
    switch (type) {
    case MediaServerType::FNOS: return 8005;
    case MediaServerType::Plex: return 80;
    default: return 8096;
    }
}

// A value that was not stored stays absent instead of turning into empty text, which the
// comparisons of user names rely on.
std::optional<std::string> decrypted(const std::optional<std::string>& cipherText) {
    return cipherText ? aesDecrypted(*cipherText) : std::nullopt;
}

// The row titles sit in one column whatever their length.
class RowLabel final : public UILabel {
public:
    // The width is fixed at 92 points; -1 is UIKit's value for no intrinsic size, which leaves the
    // height to the stack.
    CGSize intrinsicContentSize() const override { return {92, -1}; }
};

std::shared_ptr<UIStackView> row(const std::string& title, std::vector<std::shared_ptr<UIView>> views) {
    auto label = std::make_shared<RowLabel>();
    label->setText(title);
    label->setFont(UIFont::systemFont(15));
    auto stack = UIStackView::make({label});
    stack->setSpacing(8);
    for (auto& v : views) stack->addArrangedSubview(v);
    return stack;
}

std::shared_ptr<UITextField> field(const std::string& identifier) {
    auto f = UITextField::make();
    f->borderStyle = UITextField::BorderStyle::roundedRect;
    f->font = UIFont::systemFont(15);
    f->accessibilityIdentifier = identifier;
    return f;
}

} // namespace

std::shared_ptr<MediaServerAddVC> MediaServerAddVC::make() { return std::make_shared<MediaServerAddVC>(); }

void MediaServerAddVC::loadView() {
    auto* vc = this;
    // The scene's views; the controller keeps them through its view and holds weak outlets.
    auto root = UIView::make({0, 0, 375, 667});
    root->setBackgroundColor(UIColor::named("BgColor").value_or(UIColor::systemBackground()));
    auto form = UIStackView::make();
    form->setAxis(UIStackView::Axis::vertical);
    form->setSpacing(12);
    form->setDistribution(UIStackView::Distribution::fillEqually);
    form->accessibilityIdentifier = "msadd.form";

    auto name = field("msadd.name");
    auto protocol = UIButton::make();
    protocol->accessibilityIdentifier = "msadd.protocol";
    protocol->layer().borderWidth = 1;
    protocol->layer().borderColor = UIColor::separator();
    auto server = field("msadd.server");
    server->keyboardType = UITextField::KeyboardType::url;
    auto port = field("msadd.port");
    port->keyboardType = UITextField::KeyboardType::numberPad;
    auto user = field("msadd.username");
    auto password = field("msadd.password");
    password->isSecureTextEntry = true;
    auto toggle = UIButton::make();
    toggle->accessibilityIdentifier = "msadd.togglesecure";
    toggle->setImage(UIImage::systemImage("eye", {20, UIImage::SymbolConfiguration::Weight::regular,
                                                  UIImage::SymbolConfiguration::Scale::small}));
    toggle->setTintColor(UIColor::placeholderText());
    auto path = field("msadd.path");

    auto nameRow = row(localized("FileProvider.Form.Name"), {name});
    auto protocolRow = row(localized("FileSourceProvider.Input.Protocol"), {protocol, UIView::make()});
    auto serverRow = row(localized("FileProvider.Form.Server"), {server});
    auto portRow = row(localized("FileProvider.Form.Port"), {port});
    auto userRow = row(localized("FileProvider.Form.User"), {user});
    auto passwordRow = row(localized("FileProvider.Form.Password"), {password, toggle});
    auto pathRow = row(localized("FileProvider.Form.Path"), {path});
    for (auto& r : {nameRow, protocolRow, serverRow, portRow, userRow, passwordRow, pathRow}) form->addArrangedSubview(r);
    // Rows that the kind's visibility does not show stay hidden (all of them for Plex).
    for (auto& r : {protocolRow, serverRow, portRow, userRow, passwordRow, pathRow}) r->setHidden(true);
    // The button is hidden separately from its row, so updateFieldVisibility has to show both.
    toggle->setHidden(true);

    auto confirm = UIButton::make();
    confirm->accessibilityIdentifier = "msadd.confirm";
    confirm->setBackgroundColor(UIColor::named("AccentColor").value_or(UIColor::systemBlue()));
    confirm->setTitleColor(UIColor::white());
    confirm->layer().cornerRadius = 8;
    root->addSubview(form);
    root->addSubview(confirm);
    vc->setView(root);
    vc->form_ = form;

    vc->nameTextField = name;
    vc->protocolPopupBtn = protocol;
    vc->serverTextField = server;
    vc->portTextField = port;
    vc->usernameTextField = user;
    vc->passwordTextField = password;
    vc->pathTextField = path;
    vc->serverStackView = serverRow;
    vc->protocolStackView = protocolRow;
    vc->portStackView = portRow;
    vc->usernameStackView = userRow;
    vc->passwordStackView = passwordRow;
    vc->pathStackView = pathRow;
    vc->confirmBtn = confirm;
    vc->toggleSecureBtn = toggle;

    // The buttons belong to the view, which the controller owns. A strong capture in their
    // handlers would close a cycle and keep the screen alive after it is popped.
    auto weak = weakSelf();
    confirm->addTarget([weak](UIControl& c) { if (auto self = weak.lock()) self->addProviderAction(c); },
                       UIControlEvents::touchUpInside);
    toggle->addTarget([weak](UIControl& c) { if (auto self = weak.lock()) self->togglePasswordSecureAction(c); },
                      UIControlEvents::touchUpInside);
}

// The controller must already be owned by a shared_ptr, as make() arranges; otherwise
// shared_from_this throws.
std::weak_ptr<MediaServerAddVC> MediaServerAddVC::weakSelf() {
    return std::static_pointer_cast<MediaServerAddVC>(shared_from_this());
}

void MediaServerAddVC::viewDidLoad() {
    UIViewController::viewDidLoad();
    // The type, the edit flag and the saved server must be set before the view loads, since the
    // heading and the ticked protocol are worked out from them only here.
    setupForm();
}

void MediaServerAddVC::viewWillAppear(bool animated) {
    UIViewController::viewWillAppear(animated);
    if (auto nav = navigationController()) nav->setNavigationBarHidden(false, animated);
    // Later appearances keep what the fields hold: an edit in progress survives a screen on top.
    if (filled_) return;
    filled_ = true;
    fillForm();
}

void MediaServerAddVC::viewDidLayoutSubviews() {
    UIViewController::viewDidLayoutSubviews();
    const CGRect safe = view()->safeAreaFrame();
    // Leaves 16 points at each side; the lower bound keeps the width from going negative in a very
    // narrow window.
    const double width = std::max(0.0, safe.width() - 32);
    double height = 0;
    int rows = 0;
    for (const auto& r : form_ ? std::static_pointer_cast<UIStackView>(form_)->arrangedSubviews()
                               : std::vector<std::shared_ptr<UIView>>{})
        if (!r->isHidden()) ++rows;
    // Each visible row gets 36 points, with gaps of 12 that must match the form's spacing. All
    // seven rows take 252 + 72 = 324, and the name row alone takes 36. The lower bound keeps the
    // gap count from going negative when no row is visible.
    height = rows * 36.0 + std::max(0, rows - 1) * 12.0;
    if (form_) form_->setFrame({safe.minX() + 16, safe.minY() + 20, width, height});
    // Placed from the computed height, so the button moves up or down with the number of visible
    // rows.
    if (auto confirm = confirmBtn.lock()) confirm->setFrame({safe.minX() + 16, safe.minY() + 20 + height + 28, width, 46});
}

void MediaServerAddVC::setupForm() {
    char heading[256];
    // The localized text is the format string, so each translation must have exactly one string
    // placeholder. A heading longer than 255 bytes is cut. The leading :: picks the free function
    // over the controller's own title.
    std::snprintf(heading, sizeof heading, localized("FileSourceProvider.Add.Title").c_str(), ::title(type).c_str());
    title = heading;
    navigationItem.title = heading;

    if (auto f = nameTextField.lock()) f->placeholder = localized("FileSourceProvider.Input.OptionalAuto");
    if (auto f = serverTextField.lock()) f->placeholder = "192.168.1.10 / media.example.com";
    if (auto f = portTextField.lock()) f->placeholder = localized("FileSourceProvider.Input.Optional");
    if (auto f = pathTextField.lock()) f->placeholder = localized("FileSourceProvider.Input.Optional") + "(/jellyfin)";

    auto weak = weakSelf();
    for (const auto& f : {nameTextField, serverTextField, usernameTextField, passwordTextField})
        if (auto field = f.lock())
            field->addTarget([weak](UIControl& c) {
                if (auto self = weak.lock()) self->textFieldDidChangedText(static_cast<UITextField&>(c));
            }, UIControlEvents::editingChanged);
    // The address is split only when editing ends, so the text is not rewritten under the user
    // while it is being typed.
    if (auto field = serverTextField.lock())
        field->addTarget([weak](UIControl& c) {
            if (auto self = weak.lock()) self->serverTextFieldDidEndText(static_cast<UITextField&>(c));
        }, UIControlEvents::editingDidEnd);

    if (auto button = protocolPopupBtn.lock()) {
        button->layer().cornerRadius = 5;
        button->showsMenuAsPrimaryAction = true;
        std::vector<std::shared_ptr<UIAction>> actions;
        for (const char* name : {"HTTP", "HTTPS"}) {
            auto action = UIAction::make(name, {}, 0, [weak](UIAction& chosen) {
                if (auto self = weak.lock()) self->selectProtocol(chosen);
            });
            // Compares two yes/no answers: a saved https server ticks "HTTPS" (true, true) and not
            // "HTTP" (true, false), while a saved http server ticks "HTTP" (false, false). A new
            // server, or one saved without a scheme, ticks neither.
            const bool matches = isEdit && mediaServer && mediaServer->httpScheme &&
                                 (*mediaServer->httpScheme == SchemaType::https) == (std::string(name) == "HTTPS");
            action->state = matches ? UIAction::State::on : UIAction::State::off;
            actions.push_back(action);
        }
        button->menu = UIMenu::make("", actions);
    }
}

// The button's title is where the choice is kept, and submitForm reads it back. The action titles
// must therefore stay exactly "HTTP" and "HTTPS".
void MediaServerAddVC::selectProtocol(UIAction& action) {
    if (auto button = protocolPopupBtn.lock()) button->setTitle(action.title);
    updateDefaultPort(action);
}

// Choosing a protocol replaces whatever the port field holds, including a port typed by hand. HTTP
// gives 8005 for FNOS and 8096 for other kinds.
void MediaServerAddVC::updateDefaultPort(const UIAction& action) {
    if (action.title == "HTTP") setText(portTextField, std::to_string(httpDefaultPort(type)));
    else if (action.title == "HTTPS") setText(portTextField, "443");
}

void MediaServerAddVC::fillForm() {
    const bool https = isEdit && mediaServer && mediaServer->httpScheme == SchemaType::https;
    // For an edited server this is used only when no port was saved. A new server is never https
    // at this point, so it gets the default of its kind.
    const int64_t port = https ? 443 : formDefaultPort(type);
    auto protocol = protocolPopupBtn.lock();
    auto confirm = confirmBtn.lock();
    if (isEdit && mediaServer) {
        const auto& s = *mediaServer;
        setText(nameTextField, s.name);
        if (protocol) protocol->setTitle(https ? "HTTPS" : "HTTP");
        setText(serverTextField, s.server.value_or(""));
        setText(portTextField, std::to_string(s.httpPort.value_or(port)));
        // The user name and password are stored encrypted; one that is missing or cannot be
        // decrypted shows as an empty field.
        setText(usernameTextField, decrypted(s.username).value_or(""));
        setText(passwordTextField, decrypted(s.password).value_or(""));
        setText(pathTextField, s.path.value_or(""));
        if (confirm) confirm->setTitle(localized("FileSourceProvider.Btn.Save"));
    } else {
        if (protocol) protocol->setTitle("HTTP");
        setText(serverTextField, "");
        setText(usernameTextField, "");
        setText(passwordTextField, "");
        setText(pathTextField, "");
        setText(portTextField, std::to_string(port));
        if (confirm) confirm->setTitle(localized("FileSourceProvider.Btn.Add"));
    }
    updateFieldVisibility();
    updateConfirmEnabled();
}

// Only reveals the common rows and never hides them again, so it relies on loadView having hidden
// them. The path row is the exception and is set both ways, being shown for Jellyfin alone.
void MediaServerAddVC::updateFieldVisibility() {
    if (auto r = pathStackView.lock()) r->setHidden(type != MediaServerType::Jellyfin);
    if (type != MediaServerType::Plex) {
        for (const auto& r : {protocolStackView, serverStackView, portStackView, usernameStackView, passwordStackView})
            if (auto v = r.lock()) v->setHidden(false);
        if (auto b = toggleSecureBtn.lock()) b->setHidden(false);
    }
    // The form's height is computed from the visible rows, so a change of visibility needs a new
    // layout pass.
    view()->setNeedsLayout();
}

void MediaServerAddVC::updateConfirmEnabled() {
    // The Plex form hides the server and user fields, so the button is not made to depend on them.
    if (type == MediaServerType::Plex) return;
    if (auto b = confirmBtn.lock())
        b->setEnabled(!trimmed(text(serverTextField)).empty() && !trimmed(text(usernameTextField)).empty());
}

void MediaServerAddVC::textFieldDidChangedText(UITextField&) { updateConfirmEnabled(); }

void MediaServerAddVC::serverTextFieldDidEndText(UITextField&) {
    const std::string typed = text(serverTextField);
    if (trimmed(typed).empty()) return;
    auto parts = URLComponents::string(typed);
    if (!parts) return;
    if (parts->scheme) {
        const std::string fallback = std::to_string(httpDefaultPort(type));
        const std::string scheme = lowered(*parts->scheme);
        auto protocol = protocolPopupBtn.lock();
        if (scheme == "http") {
            if (protocol) protocol->setTitle("HTTP");
            // The port changes only while it is still the default of the other scheme. A custom
            // one such as 9000 is kept.
            if (text(portTextField) == "443") setText(portTextField, fallback);
        } else if (scheme == "https") {
            if (protocol) protocol->setTitle("HTTPS");
            if (text(portTextField) == fallback) setText(portTextField, "443");
        }
    }
    if (auto host = parts->host()) setText(serverTextField, *host);
    // Comes after the scheme's default, so a port written in the address wins over it.
    if (parts->port) setText(portTextField, std::to_string(*parts->port));
    if (type == MediaServerType::Jellyfin) {
        const std::string path = parts->path();
        // By URI syntax a bare host name such as "media.example.com" is a path without a leading
        // slash. This check keeps it out of the path field.
        if (path.starts_with("/")) {
            const std::string inner = trimmed(path, "/");
            if (!inner.empty()) setText(pathTextField, trimmed("/" + inner));
        }
    }
}

void MediaServerAddVC::addProviderAction(UIControl&) { submitForm(); }

void MediaServerAddVC::togglePasswordSecureAction(UIControl&) {
    auto field = passwordTextField.lock();
    auto button = toggleSecureBtn.lock();
    if (!field || !button) return;
    field->isSecureTextEntry = !field->isSecureTextEntry;
    field->setNeedsDisplay();
    button->imageView()->contentMode = UIViewContentMode::scaleAspectFit;
    const UIImage::SymbolConfiguration look{20, UIImage::SymbolConfiguration::Weight::regular,
                                            UIImage::SymbolConfiguration::Scale::small};
    // Reads the value just flipped: concealed text goes with the plain eye, readable text with the
    // crossed one.
    if (field->isSecureTextEntry) {
        button->setImage(UIImage::systemImage("eye", look));
        button->setTintColor(UIColor::placeholderText());
    } else {
        button->setImage(UIImage::systemImage("eye.slash", look));
        button->setTintColor(UIColor::named("AccentColor"));
    }
}

// Reads the fields and splits the address again by the same rules as serverTextFieldDidEndText.
// The values are therefore complete even if that handler has not run for the latest text.
void MediaServerAddVC::submitForm() {
    MediaServerFormValues values;
    values.name = trimmed(text(nameTextField));
    if (!hasText(serverTextField)) return;
    const std::string address = trimmed(text(serverTextField));
    // This result stands when the address has no scheme: "media.example.com/" becomes
    // "media.example.com". With a scheme, the parsed host replaces it below.
    values.server = trimmed(address, "/");
    auto protocol = protocolPopupBtn.lock();
    // Only the exact title "HTTP" means http; a missing button or title counts as HTTPS.
    values.isHTTPS = !(protocol && protocol->currentTitle() && *protocol->currentTitle() == "HTTP");
    try {
        const std::string port = text(portTextField);
        size_t used = 0;
        // An empty port gives 80, and so does one that is not a number or overflows, because stoll
        // throws. The count of used characters catches trailing text: "8096x" parses as 8096 with
        // 4 of 5 characters used, so it also becomes 80.
        values.port = port.empty() ? 80 : std::stoll(port, &used);
        if (used != port.size()) values.port = 80;
    } catch (...) {
        values.port = 80;
    }
    if (type == MediaServerType::Jellyfin && hasText(pathTextField)) values.path = trimmed(text(pathTextField));

    if (auto parts = URLComponents::string(address); parts && parts->scheme) {
        const int64_t fallback = httpDefaultPort(type);
        const std::string scheme = lowered(*parts->scheme);
        if (scheme == "http") {
            values.isHTTPS = false;
            // A port of 443 is taken as left over from HTTPS once the address says http. The
            // explicit port further down still overrides this.
            if (values.port == 443) values.port = fallback;
        } else if (scheme == "https") {
            values.isHTTPS = true;
            if (values.port == fallback) values.port = 443;
        }
        if (auto host = parts->host()) values.server = *host;
        if (parts->port) values.port = *parts->port;
        if (type == MediaServerType::Jellyfin) {
            const std::string path = parts->path();
            const std::string inner = trimmed(path, "/");
            if (path.starts_with("/") && !inner.empty()) values.path = trimmed("/" + inner);
        }
    }
    if (hasText(usernameTextField)) values.username = trimmed(text(usernameTextField));
    // Not trimmed, unlike the user name, because spaces at either end may belong to the password.
    if (hasText(passwordTextField)) values.password = text(passwordTextField);

    if (isEdit) {
        if (mediaServer) updateServer(values, *mediaServer);
    } else {
        addServer(values, type);
    }
}

void MediaServerAddVC::showError(const char* key) {
    CXAlert::show(std::nullopt, localized(key), CXAlertType::error);
}

// Runs the requests in a chain: sign in, fetch the avatar, then ask for the server's name if none
// was typed. A failed sign-in hides the loading view and shows an alert here, and done is not
// called. On success done runs on the main queue with the loading view still up, so each caller
// must hide it.
void MediaServerAddVC::signIn(const std::shared_ptr<MediaServerFileProvider>& client, MediaServerConfig config,
                              MediaServerType kind, std::function<void(MediaServerConfig, bool)> done) {
    CXLoadingView::show(localized("FileSourceProvider.Connecting"));
    // A strong reference keeps the form alive until the answer arrives, so the alert can still be
    // shown and the callbacks can pop the screen.
    auto self = std::static_pointer_cast<MediaServerAddVC>(shared_from_this());
    client->authenticate([self, client, config, kind, done](std::optional<std::string> token,
                                                            std::optional<std::string> userId, int status,
                                                            std::optional<NSError>) mutable {
        // The rest touches views, so it moves to the main queue whichever queue the client answers
        // on.
        DispatchQueue::main()->async([self, client, config, kind, done, token, userId, status]() mutable {
            if (!token || !userId) {
                CXLoadingView::shared()->hide();
                if (status == 200 || status == 404 || status == 405) {
                    // Something answered at the address, but it has no sign-in of this kind:
                    // another web server, or the wrong port or path. (No answer reads as 500.)
                    char text[512];
                    std::snprintf(text, sizeof text, localized("MediaServer.NotThisKind").c_str(),
                                  ::title(kind).c_str());
                    CXAlert::show(std::nullopt, text, CXAlertType::error);
                    return;
                }
                // 401 means the server refused the user name or password; other failures are
                // reported as a failed connection.
                self->showError(status == 401 ? "FileBrowser.UI.error.LoginFailed" : "MediaServer.ConnectedFailed");
                return;
            }
            config.token = token;
            config.userId = userId;
            // The requests that follow pass no user or token themselves, so the client has to hold
            // both before they start.
            client->setUserId(userId);
            client->setAccessToken(token);
            // The avatar, then the server's own name, one after the other on the client's queue.
            client->getUserPrimaryImageURL([client, config, kind, done](std::optional<std::string> picture,
                                                                        std::optional<NSError> error) mutable {
                // Tells a server that answered "no picture" from a request that failed. The first
                // lets an update clear the saved avatar, the second leaves it alone, and neither
                // stops the sign-in.
                const bool avatarKnown = !error;
                if (avatarKnown) config.primaryImage = picture;
                auto save = [done, avatarKnown](MediaServerConfig filled) {
                    DispatchQueue::main()->async([done, filled, avatarKnown] { done(filled, avatarKnown); });
                };
                // A name typed by the user wins and saves one request.
                if (!config.name.empty()) return save(config);
                client->getSystemInfo([config, kind, save](MediaServerSystemInfo info) mutable {
                    // The fallback name comes first and gives way only to a non-empty name from
                    // the server, so the stored name is not left blank when the server reports
                    // none.
                    config.name = localized("Owner.Title") + ::title(kind);
                    if (!info.serverName.empty()) config.name = info.serverName;
                    save(config);
                });
            });
        });
    });
}

namespace {

// Leaves the token, the user id and the picture for signIn to fill in. User name and password are
// plain text here, and absent ones become empty strings.
MediaServerConfig formConfig(const MediaServerFormValues& values, MediaServerType kind) {
    MediaServerConfig config;
    config.name = values.name;
    config.isFunOS = kind == MediaServerType::FNOS;
    config.server = values.server;
    config.httpScheme = values.isHTTPS ? SchemaType::https : SchemaType::http;
    config.httpPort = values.port;
    config.user = values.username.value_or("");
    config.password = values.password.value_or("");
    config.path = values.path;
    return config;
}

// Address, scheme and port must all be present and equal; a saved server lacking one of them never
// matches. The path is not compared, so two servers differing only in path count as the same
// endpoint.
bool sameEndpoint(const MediaServer& saved, const MediaServerFormValues& values) {
    return saved.server && *saved.server == values.server && saved.httpScheme &&
           (*saved.httpScheme == SchemaType::https) == values.isHTTPS && saved.httpPort &&
           *saved.httpPort == values.port;
}

std::vector<MediaServer> savedServers() {
    // A list that cannot be read counts as empty, so no duplicate is found in that case.
    auto all = LocalDBManager::shared().listAllMediaServers();
    return all ? *all : std::vector<MediaServer>{};
}

} // namespace

void MediaServerAddVC::addServer(const MediaServerFormValues& values, MediaServerType kind) {
    if (kind == MediaServerType::Plex || !values.username) return;
    for (const auto& saved : savedServers()) {
        // Saved names are encrypted, so they are decrypted for the comparison. The password plays
        // no part: the same account with a new password is still a duplicate.
        if (saved.type == kind && sameEndpoint(saved, values) && decrypted(saved.username) == values.username) {
            showError("MediaServer.AlreadyExist");
            return;
        }
    }
    MediaServerConfig config = formConfig(values, kind);
    // The factory returns a more general provider type. If the result is not a media server
    // client, the method ends before the loading view appears.
    auto client = std::dynamic_pointer_cast<MediaServerFileProvider>(fileProvider(CloudFileConfig(config)));
    if (!client) return;
    auto self = std::static_pointer_cast<MediaServerAddVC>(shared_from_this());
    signIn(client, config, kind, [self, kind](MediaServerConfig filled, bool) {
        CXLoadingView::shared()->hide();
        // Stores the filled configuration and not the form's values, because only the former has
        // the token, the user id and the final name.
        auto stored = LocalDBManager::shared().addMediaServer(kind, filled.name, CloudFileConfig(filled));
        if (!stored) {
            self->showError("MediaServer.AddFailed");
            return;
        }
        if (auto nav = self->navigationController()) nav->popViewController(true);
    });
}

void MediaServerAddVC::updateServer(const MediaServerFormValues& values, const MediaServer& server) {
    if (server.type == MediaServerType::Plex) return;
    for (const auto& saved : savedServers()) {
        // Skips the server being edited, so saving it with the same address and user does not
        // count as a duplicate of itself.
        if (saved.id == server.id || saved.type != server.type || !sameEndpoint(saved, values)) continue;
        auto savedUser = decrypted(saved.username);
        if (savedUser == values.username || (!saved.username && !values.username)) {
            showError("MediaServer.AlreadyExist");
            return;
        }
    }
    MediaServerConfig config = formConfig(values, type);
    auto client = std::dynamic_pointer_cast<MediaServerFileProvider>(fileProvider(CloudFileConfig(config)));
    if (!client) return;
    auto self = std::static_pointer_cast<MediaServerAddVC>(shared_from_this());
    // The values and the server are captured by copy, because the callback runs after this method
    // has returned and its references may no longer be valid.
    signIn(client, config, server.type, [self, values, server](MediaServerConfig filled, bool avatarKnown) {
        // Starts from the saved record, so its id and the other fields not assigned below carry
        // over unchanged.
        MediaServer copy = server;
        // Clearing the name field while editing therefore gives the server's own name or the
        // fallback from signIn, not an empty one.
        copy.name = filled.name;
        copy.server = values.server;
        // Encrypted here because the record holds cipher text, which fillForm decrypts the next
        // time the form opens.
        copy.username = aesEncrypted(values.username.value_or(""));
        copy.password = aesEncrypted(values.password.value_or(""));
        copy.userId = filled.userId;
        copy.token = filled.token ? aesEncrypted(*filled.token) : std::nullopt;
        copy.httpScheme = values.isHTTPS ? SchemaType::https : SchemaType::http;
        copy.httpPort = values.port;
        copy.path = values.path;
        if (avatarKnown) copy.primaryImage = filled.primaryImage;
        CXLoadingView::shared()->hide();
        // If the write fails the screen stays open with the typed values, so the user can submit
        // them again.
        if (!LocalDBManager::shared().updateMediaServer(copy, true)) {
            self->showError("MediaServer.UpdateFailed");
            return;
        }
        if (auto nav = self->navigationController()) nav->popViewController(true);
    });
}
