/*
 * Runs the page for cloud sync and the Trakt account. make() builds the fixed rows; viewDidLoad
 * asks for the account status and the Trakt profile, then subscribes to sync, account and sign-in
 * notifications. Engine calls that may take long run on a private queue or a detached task, and
 * their results return to the main queue, where the controls are changed. The account status and
 * the switch together decide whether the sync button may be enabled again. The Trakt section holds
 * two cells but shows one, picked by the client's sign-in state each time the table asks.
 */
#include "Corvane_iOS/Settings/SyncSettingsVC.h"

#include "Corvane_iOS/App/Foundation/CXLogger.h"
#include "Corvane_iOS/App/Foundation/DateTexts.h"
#include "Corvane_iOS/App/Foundation/ImageDownloader.h"
#include "Corvane_iOS/App/Foundation/Localized.h"
#include "Corvane_iOS/App/Foundation/NotificationNames.h"
#include "Corvane_iOS/Trakt/TraktSignInState.h"
#include "Corvane_iOS/Model/SharedSettings.h"
#include "Corvane_iOS/Settings/TraktAvatarLoad.h"
#include "Corvane_iOS/Settings/TraktUserInfoView.h"
#include "Corvane_iOS/SharedUI/NibLoading.h"
#include "Corvane_iOS/Sync/SyncEngine.h"
#include "Corvane_iOS/Trakt/TraktClient.h"
#include "Platform/Dispatch/Task.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UIColor.h"
#include "Platform/UIKit/UIFont.h"
#include "Platform/UIKit/UIGraphicsImageContext.h"
#include "Platform/UIKit/UIImage.h"
#include "Platform/UIKit/UIWindow.h"
#include "Platform/UIKit/UIWindowScene.h"

#include <algorithm>
#include <cctype>
#include <iostream>

namespace {

// The switch row: the title and the switch, with the error row below them while it shows.
class CloudSwitchCell : public SettingsRowCell {
public:
    CloudSwitchCell(std::shared_ptr<UISwitch> control, std::shared_ptr<UIStackView> error)
        : SettingsRowCell(localized("Preferences.Sync.iCloudSync"), {control}), error_(std::move(error)) {
        contentView()->addSubview(error_);
    }
    // The height follows the error row's visibility: 48 while it is hidden, and 48 + 20 + 10 = 78
    // with a message no taller than 20.
    CGSize sizeThatFits(const CGSize& size) const override {
        return {size.width, kTop + (error_->isHidden() ? 0 : errorHeight(size.width) + 10)};
    }
    void layoutSubviews() override {
        // Goes straight to UITableViewCell's layout, past SettingsRowCell's, because title and
        // switch are placed here within the top 48 points and not over the whole cell.
        UITableViewCell::layoutSubviews();
        const auto bounds = contentView()->bounds();
        auto control = controls.front();
        const auto fit = control->intrinsicContentSize();
        control->setFrame({bounds.width() - 16 - fit.width, (kTop - fit.height) / 2, fit.width, fit.height});
        // The 40 is the two 16 point margins plus a gap of 8. With a width of 320 and a switch 50
        // wide, the title ends at 246 and the switch starts at 254.
        titleLabel->setFrame({16, 0, std::max(0.0, bounds.width() - 40 - fit.width), kTop});
        error_->setFrame({16, kTop, std::max(0.0, bounds.width() - 32), errorHeight(bounds.width())});
    }

private:
    static constexpr double kTop = 48;
    // Measures the message at the width the label gets: 32 for the margins, 8 for the stack's
    // spacing and 20 left for the icon make 60, so a cell 320 wide wraps its text at 260. The
    // result is at least 20, which leaves room for the icon beside a short message.
    double errorHeight(double width) const {
        double text = 0;
        for (const auto& part : error_->arrangedSubviews())
            if (auto label = std::dynamic_pointer_cast<UILabel>(part))
                text = label->sizeThatFits({std::max(0.0, width - 60), 0}).height;
        return std::max(20.0, text);
    }
    std::shared_ptr<UIStackView> error_;
};

// The signed-in Trakt row: the avatar, the user's name and the way on to the account view.
class TraktUserCell : public UITableViewCell {
public:
    TraktUserCell(std::shared_ptr<UIImageView> avatar, std::shared_ptr<UILabel> name)
        : avatar_(std::move(avatar)), name_(std::move(name)),
          chevron_(UIImageView::make(UIImage::systemImage("chevron.right"))) {
        for (auto& view : {std::static_pointer_cast<UIView>(avatar_), std::static_pointer_cast<UIView>(name_),
                           std::static_pointer_cast<UIView>(chevron_)})
            contentView()->addSubview(view);
    }
    void layoutSubviews() override {
        UITableViewCell::layoutSubviews();
        const auto bounds = contentView()->bounds();
        const double side = SyncSettingsVC::avatarSide;
        avatar_->setFrame({16, (bounds.height() - side) / 2, side, side});
        const auto arrow = chevron_->intrinsicContentSize();
        chevron_->setFrame({bounds.width() - 16 - arrow.width, (bounds.height() - arrow.height) / 2,
                            arrow.width, arrow.height});
        const double x = 16 + side + 12;
        // The name ends 8 points before the chevron: 24 is the chevron's margin of 16 plus that
        // gap. On a very narrow cell the width stops at 0 and does not turn negative.
        name_->setFrame({x, 0, std::max(0.0, bounds.width() - x - arrow.width - 24), bounds.height()});
    }

private:
    std::shared_ptr<UIImageView> avatar_;
    std::shared_ptr<UILabel> name_;
    std::shared_ptr<UIImageView> chevron_;
};

// The localized format with its one text argument in place of "%s".
std::string formatted(const char* key, const std::string& argument) {
    auto text = localized(key);
    // Only the first "%s" is replaced; a text without one comes back unchanged.
    if (auto at = text.find("%s"); at != std::string::npos) text.replace(at, 2, argument);
    return text;
}

// The picture in an opaque square of the avatar's side at the screen's scale, then clipped at
// its own scale to a rounded rectangle of half its shorter side: a circle for the square.
std::shared_ptr<UIImage> roundAvatar(const std::shared_ptr<UIImage>& picture, double screenScale) {
    const double side = SyncSettingsVC::avatarSide;
    UIGraphicsImageContext opaque({side, side}, true, screenScale);
    opaque.draw(*picture, {0, 0, side, side});
    auto drawn = opaque.image();
    // If the opaque drawing yields no image, the picture itself is clipped. It need not be square,
    // hence the shorter side below: 100 by 60 gets a radius of 30.
    auto source = drawn ? drawn : picture;
    const CGRect whole{{0, 0}, source->size()};
    UIGraphicsImageContext round(whole.size, false, source->scale());
    round.addClip(UIBezierPath::roundedRect(whole, std::min(whole.width(), whole.height()) / 2));
    round.draw(*source, whole);
    auto clipped = round.image();
    return clipped ? clipped : source;
}

} // namespace

SyncSettingsVC::SyncSettingsVC() {
    // Turning sync on and off shares this one queue, so the engine calls stay off the main thread
    // and start in the order the switch was flipped.
    switchQueue_ = DispatchQueue::make("SyncSettingsVC.switch");
}

std::shared_ptr<SyncSettingsVC> SyncSettingsVC::make() {
    auto screen = std::make_shared<SyncSettingsVC>();
    screen->title = localized("Preferences.Sync.Title");
    // The controls' closures hold the screen weakly, since the screen owns the controls through
    // its rows and a strong pointer would close a cycle.
    std::weak_ptr<SyncSettingsVC> weak = screen;

    auto cloudSwitch = UISwitch::make();
    cloudSwitch->accessibilityIdentifier = "sync.cloudEnable";
    cloudSwitch->addTarget(
        [weak](UIControl& sender) {
            if (auto s = weak.lock()) s->switchCloudSyncAction(static_cast<UISwitch&>(sender));
        },
        UIControlEvents::valueChanged);
    screen->cloudEnableSwitch = cloudSwitch;

    auto errorIcon = UIImageView::make(UIImage::systemImage("xmark.circle.fill"));
    errorIcon->setTintColor(UIColor::systemRed());
    auto errorLabel = UILabel::make();
    errorLabel->setFont(UIFont::systemFont(13));
    errorLabel->textColor = UIColor::systemRed();
    errorLabel->setNumberOfLines(0);
    errorLabel->accessibilityIdentifier = "sync.error";
    auto errorRow = UIStackView::make({errorIcon, errorLabel});
    errorRow->setAxis(UIStackView::Axis::horizontal);
    errorRow->setSpacing(8);
    errorRow->setAlignment(UIStackView::Alignment::center);
    screen->errorMsgStackView = errorRow;
    screen->errMsgLabel = errorLabel;
    auto switchRow = std::make_shared<CloudSwitchCell>(cloudSwitch, errorRow);
    switchRow->selectionStyle = UITableViewCell::SelectionStyle::none;

    // Until the first account status arrives the page offers nothing to press.
    auto indicator = UIActivityIndicatorView::make();
    screen->syncIndicator = indicator;
    auto syncNow = UIButton::make(UIButton::ButtonType::system);
    syncNow->setTitle(localized("Preferences.Sync.SyncNow"));
    syncNow->accessibilityIdentifier = "sync.syncNow";
    syncNow->setEnabled(false);
    syncNow->addTarget(
        [weak](UIControl&) {
            if (auto s = weak.lock()) s->syncNowAction();
        },
        UIControlEvents::touchUpInside);
    screen->syncNowBtn = syncNow;
    auto syncRow = row("Preferences.Unsynced.Title", {indicator, syncNow});
    syncRow->titleLabel->textColor = UIColor::secondaryLabel();
    syncRow->titleLabel->setFont(UIFont::systemFont(14));
    syncRow->selectionStyle = UITableViewCell::SelectionStyle::none;
    // The row's title doubles as the last-sync text; updateLastSyncLabel replaces the "unsynced"
    // title it was built with.
    screen->lastSyncLabel = syncRow->titleLabel;

    auto signIn =
        row("Preferences.Sync.TraktSignIn", {UIImageView::make(UIImage::systemImage("chevron.right"))});
    signIn->accessibilityIdentifier = "sync.traktSignIn";
    auto avatar = UIImageView::make(UIImage::systemImage("person.crop.circle"));
    avatar->contentMode = UIViewContentMode::scaleAspectFit;
    screen->traktUserImgView = avatar;
    auto name = UILabel::make();
    name->setFont(UIFont::systemFont(16));
    screen->traktUsernameLabel = name;
    auto user = std::make_shared<TraktUserCell>(avatar, name);
    user->accessibilityIdentifier = "sync.traktUser";

    StaticSection cloud;
    cloud.header = localized("Preferences.Sync.iCloudSection");
    cloud.rows = {switchRow, syncRow};
    StaticSection trakt;
    trakt.header = localized("Settings.Trakt");
    // signInRow and signedInRow are positions in this list, and traktSection is the section's
    // position below, so the order here and those constants must change together.
    trakt.rows = {signIn, user};
    screen->staticSections = {cloud, trakt};
    return screen;
}

// Checks isViewLoaded first, because asking for the view would otherwise load it. Without a window
// the first connected scene decides, and with no scene at all the scale is 1.
double SyncSettingsVC::screenScale() {
    // The signed-in row may not be in the window yet when its avatar arrives; the page is.
    auto window = isViewLoaded() ? view()->window() : nullptr;
    if (auto scene = window ? window->windowScene() : nullptr) return scene->scale();
    const auto& scenes = UIApplication::shared().connectedScenes();
    return scenes.empty() ? 1 : scenes.front()->scale();
}

// Needs the page to be owned by a shared_ptr already, so it can't be used in the constructor.
std::shared_ptr<SyncSettingsVC> SyncSettingsVC::self() {
    return std::static_pointer_cast<SyncSettingsVC>(shared());
}

void SyncSettingsVC::viewDidLoad() {
    SettingsTableVC::viewDidLoad();
    setupViews();
    auto center = NotificationCenter::defaultCenter();
    // The notification center keeps the blocks, so they hold the page weakly; a strong pointer
    // would keep the page alive for as long as it is registered.
    std::weak_ptr<SyncSettingsVC> weak = self();
    // Delivered on the posting thread: each handler moves to the main queue itself.
    auto observe = [&](const char* name, void (SyncSettingsVC::*handler)()) {
        observers_.emplace_back(
            center, center->addObserver(name, nullptr, nullptr, [weak, handler](const Notification&) {
                if (auto s = weak.lock()) ((*s).*handler)();
            }));
    };
    observe(kCloudSyncStart, &SyncSettingsVC::handleCloudSyncStart);
    observe(kCloudSyncFinished, &SyncSettingsVC::handleCloudSyncEnd);
    observe(CKAccountChangedNotification, &SyncSettingsVC::accountDidChange);
    observe(TraktSignedIn, &SyncSettingsVC::handleTraktSignedIn);
    observe(TraktSignedOut, &SyncSettingsVC::handleTraktSignedOut);
}

void SyncSettingsVC::setupViews() {
    // Hidden before the status is asked for. The answer is applied in a later main queue block, so
    // an error it shows is not hidden again by this line.
    setErrorRowHidden(true);
    askAccountStatus();
    updateLastSyncLabel();
    refreshTraktUser();
}

void SyncSettingsVC::askAccountStatus() {
    // Held strongly, so the page lives until the answer has been applied. An error is only logged;
    // the status delivered with it is still applied and sets the controls.
    auto page = self();
    CKContainer::defaultContainer()->accountStatus(
        [page](CKAccountStatus status, std::optional<CKError> error) {
            if (error)
                CXLogger::error("Failed to get the iCloud account status: " + error->localizedDescription());
            DispatchQueue::main()->async([page, status] { page->applyAccountStatus(status); });
        });
}

// Sets the controls from the account status and the stored sync setting. Turning the switch in
// code sends no valueChanged, so nothing here enables or disables sync in the engine.
void SyncSettingsVC::applyAccountStatus(CKAccountStatus status) {
    // Stored before anything else, since syncNowAllowed reads it whenever a sync ends or the
    // switch has been turned on.
    accountStatus = int(status);
    auto control = cloudEnableSwitch.lock();
    auto indicator = syncIndicator.lock();
    if (status != CKAccountStatus::available) {
        showError(localized(status == CKAccountStatus::noAccount ? "CloudError.CloudNotAvailable"
                                                                 : "CloudError.CloudSyncDisabled"));
        if (control) control->setOn(false);
        setSyncNowEnabled(false);
    } else if (SharedSettings::isCloudSyncEnabled()) {
        if (control) control->setOn(true);
        // One item in progress is enough to count as running: the button stays disabled and the
        // indicator turns until handleCloudSyncEnd.
        const bool running = SyncEngine::shared().syncingItemCount() >= 1;
        setSyncNowEnabled(!running);
        if (running && indicator) indicator->startAnimating();
    } else {
        if (control) control->setOn(false);
        setSyncNowEnabled(false);
        if (indicator) indicator->stopAnimating();
    }
    // Counted last and in every branch, so once the number has grown the controls already match
    // the status.
    ++appliedAccountStatuses_;
}

std::string SyncSettingsVC::lastSyncText() {
    auto date = SharedSettings::lastCloudSyncDate();
    if (!date) return localized("Preferences.Unsynced.Title");
    return formatted("Preferences.LastSync.Title", dateAndTimeString(*date, " "));
}

void SyncSettingsVC::updateLastSyncLabel() {
    if (auto label = lastSyncLabel.lock()) label->setText(lastSyncText());
}

void SyncSettingsVC::showError(const std::string& message) {
    // The text goes in before the row is shown, because the switch cell computes its height from
    // it.
    if (auto label = errMsgLabel.lock()) label->setText(message);
    setErrorRowHidden(false);
}

void SyncSettingsVC::setErrorRowHidden(bool hidden) {
    auto row = errorMsgStackView.lock();
    // A call that changes nothing stops here and causes no new layout.
    if (!row || row->isHidden() == hidden) return;
    row->setHidden(hidden);
    // The switch row grows or shrinks with it.
    if (auto cell = row->superview()) cell->setNeedsLayout();
    tableView()->setNeedsLayout();
}

// True only for an available account with the switch on. It does not look at a sync in progress;
// handleCloudSyncStart disables the button for that time.
bool SyncSettingsVC::syncNowAllowed() const {
    auto control = cloudEnableSwitch.lock();
    return accountStatus == int(CKAccountStatus::available) && control && control->isOn();
}

void SyncSettingsVC::setSyncNowEnabled(bool enabled) {
    if (auto button = syncNowBtn.lock()) button->setEnabled(enabled);
}

// Runs for a tap and for the space key. The engine works on switchQueue_, and the weak pointer
// lets the page go away while it does.
void SyncSettingsVC::switchCloudSyncAction(UISwitch& sender) {
    if (!sender.isOn()) {
        switchQueue_->async([] { SyncEngine::shared().disableCloudSync(); });
        setSyncNowEnabled(false);
        return;
    }
    std::weak_ptr<SyncSettingsVC> weak = self();
    switchQueue_->async([weak] {
        auto outcome = SyncEngine::shared().enableCloudSync();
        if (outcome.ok()) {
            DispatchQueue::main()->async([weak] {
                // Asked again on arrival instead of simply enabling: if the user has switched off
                // in the meantime, syncNowAllowed is false and the button stays disabled.
                if (auto page = weak.lock()) page->setSyncNowEnabled(page->syncNowAllowed());
            });
            return;
        }
        const auto message = outcome.error->localizedMessage();
        std::cout << message << std::endl;
        DispatchQueue::main()->async([weak, message] {
            auto page = weak.lock();
            if (!page) return;
            page->showError(message);
            // Puts the switch back without sending valueChanged, so a failed enable does not also
            // queue a disable.
            if (auto control = page->cloudEnableSwitch.lock()) control->setOn(false);
        });
    });
}

void SyncSettingsVC::syncNowAction() {
    // Clears the message of an earlier attempt; a new failure shows the row again.
    setErrorRowHidden(true);
    std::weak_ptr<SyncSettingsVC> weak = self();
    Task<void>::detached(
        [weak] {
            auto outcome = SyncEngine::shared().syncToLocal(false, false);
            // Success changes nothing here: the indicator and the last-sync text are left to the
            // handlers of the start and finish notifications.
            if (outcome.ok()) return;
            const auto message = outcome.error->localizedMessage();
            std::cout << message << std::endl;
            DispatchQueue::main()->async([weak, message] {
                if (auto page = weak.lock()) page->showError(message);
            });
        },
        DispatchQoS::userInitiated);
}

// Runs on the posting thread, so it touches no control before the hop. The block holds the page
// until it has run.
void SyncSettingsVC::handleCloudSyncStart() {
    auto page = self();
    DispatchQueue::main()->async([page] {
        page->setSyncNowEnabled(false);
        if (auto indicator = page->syncIndicator.lock()) indicator->startAnimating();
    });
}

void SyncSettingsVC::handleCloudSyncEnd() {
    auto page = self();
    DispatchQueue::main()->async([page] {
        // The switch may have been turned off or the account lost while the sync ran, so the
        // button is enabled only if syncNowAllowed still agrees.
        page->setSyncNowEnabled(page->syncNowAllowed());
        if (auto indicator = page->syncIndicator.lock()) indicator->stopAnimating();
        page->updateLastSyncLabel();
    });
}

void SyncSettingsVC::accountDidChange() {
    askAccountStatus();
}

// Does nothing while signed out. A failed request is only printed, leaving the name and the
// picture as they were.
void SyncSettingsVC::refreshTraktUser() {
    if (!TraktClient::shared().isSignedIn()) return;
    std::weak_ptr<SyncSettingsVC> weak = self();
    TraktClient::shared().userProfile("full", [weak](Result<TraktUserProfile> profile) {
        if (!profile) {
            std::cout << "Failed to get user profile: " << profile.error().localizedDescription()
                      << std::endl;
            return;
        }
        DispatchQueue::main()->async([weak, user = *profile] {
            auto page = weak.lock();
            if (!page) return;
            page->traktUser = user;
            // A profile without an avatar address starts no load, and the current picture stays.
            if (user.avatarFull) page->loadTraktAvatar(*user.avatarFull);
            if (auto label = page->traktUsernameLabel.lock()) label->setText(user.name);
        });
    });
}

// Hands the loading to the free function of the same name; the leading :: is needed, or the call
// would resolve to this member. The picture keeps its own colours through alwaysOriginal instead
// of taking the tint, and the counter grows only once the image is set.
void SyncSettingsVC::loadTraktAvatar(const std::string& urlString) {
    std::weak_ptr<SyncSettingsVC> weak = self();
    ::loadTraktAvatar(urlString, [weak](std::shared_ptr<UIImage> picture) {
        auto page = weak.lock();
        auto view = page ? page->traktUserImgView.lock() : nullptr;
        if (!view) return;
        view->setImage(roundAvatar(picture, page->screenScale())->withRenderingMode(UIImage::RenderingMode::alwaysOriginal));
        ++page->avatarLoads_;
    });
}

void SyncSettingsVC::handleTraktSignedIn() {
    auto page = self();
    DispatchQueue::main()->async([page] {
        // This only starts the request. The reload then shows the signed-in row at once, and name
        // and avatar follow when they arrive.
        page->refreshTraktUser();
        page->tableView()->reloadData();
    });
}

void SyncSettingsVC::handleTraktSignedOut() {
    auto page = self();
    DispatchQueue::main()->async([page] {
        // Cleared so that the account card can't open with the former user after another sign-in
        // whose profile has not arrived yet.
        page->traktUser.reset();
        page->tableView()->reloadData();
    });
}

std::optional<std::string> SyncSettingsVC::titleForFooterInSection(UITableView&, int section) {
    if (section == traktSection) return std::nullopt;
    // The store is a file or a server of the user's own: the page says which.
    return formatted("Preferences.Sync.StoreLocation",
                     CKContainer::defaultContainer()->storeLocationDescription()) +
           "\n" + localized("Preferences.Sync.LocalStaysHere");
}

std::optional<double> SyncSettingsVC::heightForFooterInSection(UITableView&, int section) {
    if (section == traktSection) return std::nullopt;
    // A fixed height for the cloud footer, which joins two texts with a line break.
    return 84;
}

// The section is built with two rows but reports one, so the table only ever asks for row 0 there;
// cellForRowAt turns that into the sign-in or the signed-in cell.
int SyncSettingsVC::numberOfRowsInSection(UITableView& tableView, int section) {
    if (section == traktSection) return 1;
    return SettingsTableVC::numberOfRowsInSection(tableView, section);
}

std::shared_ptr<UITableViewCell> SyncSettingsVC::cellForRowAt(UITableView& tableView,
                                                              const IndexPath& indexPath) {
    if (indexPath.section == traktSection)
        return SettingsTableVC::cellForRowAt(
            tableView,
            IndexPath::forRow(TraktClient::shared().isSignedIn() ? signedInRow : signInRow, traktSection));
    return SettingsTableVC::cellForRowAt(tableView, indexPath);
}

std::optional<double> SyncSettingsVC::rowHeight(const IndexPath& indexPath) {
    // Chosen by the sign-in state and not by the row, which is 0 either way. It must use the same
    // test as cellForRowAt, or a cell would get the other one's height.
    if (indexPath.section == traktSection)
        return TraktClient::shared().isSignedIn() ? signedInRowHeight : signInRowHeight;
    return std::nullopt;
}

void SyncSettingsVC::didSelectRowAt(UITableView& tableView, const IndexPath& indexPath) {
    // A tap on a cloud row does nothing; the switch and the button there act for themselves.
    if (indexPath.section != traktSection) return;
    tableView.deselectRow(indexPath, true);
    if (TraktClient::shared().isSignedIn()) {
        auto card = loadFromNib<TraktUserInfoView>();
        // Before the profile has answered there is only the user the settings screen handed over.
        if (card && traktUser) card->show(*traktUser, shared());
        return;
    }
    // Each attempt calls begin() anew and passes its result into the page's address. Without an
    // address nothing is opened.
    if (auto url = TraktClient::shared().signInPageURL(TraktSignInState::shared().begin()))
        UIApplication::shared().open(*url);
}

// Changes only the space command of the inherited list: on a cloud row it works the row's switch
// or button, and elsewhere it runs the inherited action.
std::vector<UIKeyCommand> SyncSettingsVC::keyCommands() const {
    auto commands = SettingsTableVC::keyCommands();
    std::weak_ptr<SyncSettingsVC> weak =
        std::static_pointer_cast<SyncSettingsVC>(const_cast<SyncSettingsVC*>(this)->shared());
    for (auto& command : commands) {
        if (command.input != " ") continue;
        // Copied before the action is replaced, so that the new one can still call it.
        auto rowSelection = command.action;
        command.action = [weak, rowSelection] {
            auto page = weak.lock();
            if (!page) return;
            // The highlighted row wins over the table's selected one. With neither, or in the
            // Trakt section, the inherited action decides.
            auto at = page->highlighted_ ? page->highlighted_ : page->tableView()->indexPathForSelectedRow();
            if (!at || at->section == traktSection) return rowSelection();
            auto cell = page->staticCell(*at);
            if (auto control = page->cloudEnableSwitch.lock();
                control && cell && control->isDescendant(cell.get())) {
                if (!control->isEnabled()) return;
                control->setOn(!control->isOn());
                // setOn alone informs nobody; sending valueChanged is what runs
                // switchCloudSyncAction, as a tap would.
                control->sendActions(UIControlEvents::valueChanged);
            } else if (auto button = page->syncNowBtn.lock();
                       button && cell && button->isDescendant(cell.get())) {
                // The enabled state is checked here so that the key can't start a sync while the
                // button is disabled.
                if (button->isEnabled()) button->sendActions(UIControlEvents::touchUpInside);
            }
        };
    }
    return commands;
}
