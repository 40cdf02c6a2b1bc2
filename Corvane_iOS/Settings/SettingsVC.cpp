/*
 * Runs the root settings list and the Trakt button in its bar. A tapped row is told apart by its
 * cell: a tag opens a web page or the share sheet, otherwise the cell is looked up in segues and
 * its destination is made from the storyboard and pushed. The Trakt side starts in viewDidLoad: a
 * signed-in user's profile is requested, sign-in and sign-out notifications add or remove the
 * button, and the profile's picture becomes its image. Both sides meet in traktUser, which goes to
 * the user card and the sync screen.
 */
#include "Corvane_iOS/Settings/SettingsVC.h"

#include "Corvane_iOS/App/Foundation/CXDefaults.h"
#include "Corvane_iOS/App/Foundation/CXLogger.h"
#include "Corvane_iOS/App/Foundation/Localized.h"
#include "Corvane_iOS/App/Foundation/NotificationNames.h"
#include "Corvane_iOS/Trakt/TraktSignInState.h"
#include "Corvane_iOS/Settings/SyncSettingsVC.h"
#include "Corvane_iOS/Settings/TraktAvatarLoad.h"
#include "Corvane_iOS/Settings/TraktUserInfoView.h"
#include "Corvane_iOS/SharedUI/NibLoading.h"
#include "Corvane_iOS/App/Foundation/ImageDownloader.h"
#include "Corvane_iOS/SharedUI/RoundedImage.h"
#include "Corvane_iOS/Trakt/TraktClient.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Foundation/Locale.h"
#include "Platform/UIKit/UIActivityViewController.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UIImage.h"
#include "Platform/UIKit/UIImageView.h"
#include "Platform/UIKit/UINavigationController.h"
#include "Platform/UIKit/UIPopoverPresentationController.h"
#include "Platform/UIKit/UIStoryboard.h"

#include <algorithm>
#include <cctype>
#include <iostream>

namespace {

// Holds the address of the picture, not the picture, so a later start can load it before the
// profile answers.
constexpr const char* kAvatarKey = "traktUserAvatar";

std::shared_ptr<UIImageView> chevron() {
    auto image = UIImageView::make();
    image->setImage(UIImage::systemImage("chevron.right"));
    return image;
}

void openLocalizedAddress(const char* key) {
    if (auto url = URL::string(localized(key))) UIApplication::shared().open(*url);
}

} // namespace

std::shared_ptr<SettingsVC> SettingsVC::make() {
    auto screen = std::make_shared<SettingsVC>();
    std::weak_ptr<SettingsVC> weak = screen;
    auto coreSwitch = UISwitch::make();
    coreSwitch->accessibilityIdentifier = "settings.use2_0Core";
    coreSwitch->addTarget(
        [weak](UIControl&) {
            if (auto s = weak.lock()) s->toggleUse2_0Core();
        },
        UIControlEvents::valueChanged);
    screen->Switch2_0Core = coreSwitch;

    auto segueRow = [&](const char* titleKey, const std::string& identifier, const std::string& destination) {
        auto cell = row(titleKey, {chevron()});
        cell->accessibilityIdentifier = "settings." + identifier;
        // Keyed by the raw cell pointer, which stays valid because staticSections owns the cells.
        screen->segues[cell.get()] = {identifier, destination};
        return cell;
    };
    auto taggedRow = [&](const char* titleKey, int tag, const char* identifier) {
        auto cell = row(titleKey, {chevron()});
        cell->tag = tag;
        cell->accessibilityIdentifier = identifier;
        return cell;
    };
    StaticSection engine;
    engine.rows = {row("Setting.Core2_0.Title", {coreSwitch})};
    engine.rows.front()->selectionStyle = UITableViewCell::SelectionStyle::none;
    StaticSection screens;
    screens.rows = {segueRow("Preferences.General.Title", "general", "GeneralSettingsVC"),
                    segueRow("Preferences.Playback.Title", "playback", "PlaybackSettingsVC"),
                    segueRow("Preferences.PlayerUI.Title", "playerUI", "PlayerUISettingsVC"),
                    segueRow("Preferences.Subtitle.Title", "subtitle", "SubtitleSettingsVC"),
                    segueRow("Preferences.Resource.Title", "resource", "ResourceSettingsVC"),
                    segueRow("Preferences.Sync.Title", "sync", "SyncSettingsVC"),
                    segueRow("Preferences.Privacy.Title", "privacy", "SecuritySettingsVC"),
                    segueRow("Preferences.Capture.Title", "capture", "CaptureSettingsVC")};
    StaticSection more;
    more.rows = {taggedRow("Settings.Tutorial", tutorialTag, "settings.tutorial"),
                 taggedRow("Settings.Share", shareTag, "settings.share"),
                 taggedRow("Settings.WebPage", webPageTag, "settings.webPage"),
                 segueRow("About.Title", "about", "AboutVC")};
    screen->staticSections = {engine, screens, more};
    return screen;
}

void SettingsVC::viewDidLoad() {
    SettingsTableVC::viewDidLoad();
    // Comes first: it creates traktBtnItem, which the handlers and the avatar load put to use.
    setupViews();
    if (TraktClient::shared().isSignedIn()) requestTraktProfile();
    auto center = NotificationCenter::defaultCenter();
    std::weak_ptr<SettingsVC> weak = std::static_pointer_cast<SettingsVC>(shared());
    auto observe = [&](const char* name, void (SettingsVC::*handler)()) {
        // Delivered on the main queue, since the handlers touch views; the weak capture keeps the
        // observation from holding the screen.
        observers_.emplace_back(center, center->addObserver(name, nullptr, DispatchQueue::main(),
                                                            [weak, handler](const Notification&) {
                                                                if (auto s = weak.lock()) ((*s).*handler)();
                                                            }));
    };
    observe(TraktSignedIn, &SettingsVC::handleTraktSignedIn);
    observe(TraktSignedOut, &SettingsVC::handleTraktSignedOut);
}

void SettingsVC::setupViews() {
    title = localized("Settings.Title");
    navigationItem.title = title;
    std::weak_ptr<SettingsVC> weak = std::static_pointer_cast<SettingsVC>(shared());
    traktBtnItem = UIBarButtonItem::make(std::nullopt, nullptr, nullptr);
    traktBtnItem->title = localized("Settings.Trakt");
    traktBtnItem->action = [weak] {
        if (auto s = weak.lock()) s->checkTraktStatus();
    };
    // The item is created in either case but joins the bar only when signed in;
    // handleTraktSignedIn adds the same item later.
    navigationItem.rightBarButtonItems.clear();
    if (TraktClient::shared().isSignedIn()) navigationItem.rightBarButtonItems = {traktBtnItem};
    if (auto avatar = CXDefaults::string(kAvatarKey)) loadTraktAvatar(*avatar);
}

void SettingsVC::viewWillAppear(bool animated) {
    SettingsTableVC::viewWillAppear(animated);
    updateViews();
}

// The switch is read back on each appearance, and the reload asks for the row heights again, as
// the engine setting decides one of them.
void SettingsVC::updateViews() {
    if (auto control = Switch2_0Core.lock()) control->setOn(coreEngineInUse());
    tableView()->reloadData();
}

void SettingsVC::toggleUse2_0Core() {
    // Stored before the reload, because rowHeight reads the stored value; the other way round the
    // row would keep its old height.
    if (auto control = Switch2_0Core.lock()) CXDefaults::set(control->isOn(), "use2_0Core");
    // The reload applies the height rule at once.
    tableView()->reloadData();
}

// Height 0 is below 1, so the base class hides the cell as well; once the engine is switched off,
// nullopt brings it back.
std::optional<double> SettingsVC::rowHeight(const IndexPath& indexPath) {
    if (indexPath.section == classicOnlySection && indexPath.row() == classicOnlyRow && coreEngineInUse()) return 0;
    return std::nullopt;
}

std::optional<std::string> SettingsVC::titleForFooterInSection(UITableView&, int section) {
    if (section == 0) return localized("Setting.Core2_0.Intro");
    return std::nullopt;
}

void SettingsVC::didSelectRowAt(UITableView& tableView, const IndexPath& indexPath) {
    tableView.deselectRow(indexPath, true);
    auto cell = staticCell(indexPath);
    if (!cell) return;
    switch (cell->tag) {
    case tutorialTag: openLocalizedAddress("LumoraTurorial.URL"); return;
    case webPageTag: openLocalizedAddress("LumoraVAZ.URL"); return;
    case shareTag: {
        auto link = shareLink();
        if (!link) return;
        auto sheet = std::make_shared<UIActivityViewController>(std::vector<UIActivityViewController::ActivityItem>{*link});
        // Leaves out these built-in activities; the sheet still offers others that accept a link.
        sheet->excludedActivityTypes = {"com.apple.UIKit.activity.PostToFacebook", "com.apple.UIKit.activity.PostToTwitter",
                                        "com.apple.UIKit.activity.PostToWeibo", "com.apple.UIKit.activity.Message",
                                        "com.apple.UIKit.activity.Mail", "com.apple.UIKit.activity.PostToTencentWeibo",
                                        "com.apple.UIKit.activity.CopyToPasteboard", "com.apple.UIKit.activity.AirDrop",
                                        "com.apple.UIKit.activity.PostToVimeo"};
        sheet->completionWithItemsHandler = [](std::optional<std::string>, bool) {};
        // On iPad the sheet is a popover, and UIKit raises an exception when it has no anchor.
        // Elsewhere there may be no popover controller, hence the test.
        if (auto popover = sheet->popoverPresentationController()) popover->sourceView = cell;
        present(sheet, true);
        return;
    }
    default: break;
    }
    if (auto segue = segues.find(cell.get()); segue != segues.end()) performSegue(segue->second.identifier);
}

// Searches by identifier, since the map is keyed by cell. An unknown identifier, a destination the
// storyboard cannot make or a screen outside a navigation controller ends quietly without a push.
void SettingsVC::performSegue(const std::string& identifier) {
    auto found = std::find_if(segues.begin(), segues.end(),
                              [&](const auto& entry) { return entry.second.identifier == identifier; });
    if (found == segues.end()) return;
    auto board = UIStoryboard::named("Settings");
    auto destination = board ? board->instantiateViewController(found->second.destination) : nullptr;
    auto* nav = navigationController();
    if (!destination || !nav) return;
    prepareForSegue(identifier, *destination);
    nav->pushViewController(destination, true);
}

// Only the sync screen takes data, before it is pushed; traktUser may still be empty when the
// profile has not answered.
void SettingsVC::prepareForSegue(const std::string& identifier, UIViewController& destination) {
    if (identifier != "sync") return;
    if (auto* sync = dynamic_cast<SyncSettingsVC*>(&destination)) sync->traktUser = traktUser;
}

// Puts the device's region in lower case into the store address: "DE" becomes "de", and "us"
// stands in when the region is unknown. With nullopt, for text that makes no URL, the share row
// does nothing.
std::optional<URL> SettingsVC::shareLink() {
    auto region = Locale::current().regionCode().value_or("us");
    // std::tolower is undefined for a negative char, hence the unsigned char parameter.
    std::transform(region.begin(), region.end(), region.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return URL::string(std::string(appStoreAddress) + region + appStorePath + "?pt=" + providerToken +
                       "&ct=usershare&mt=8");
}

void SettingsVC::checkTraktStatus() {
    if (TraktClient::shared().isSignedIn()) {
        // Until the profile has answered there is nothing to show.
        if (!traktUser) return;
        if (auto card = loadFromNib<TraktUserInfoView>()) card->show(*traktUser, shared());
        return;
    }
    // begin runs before the page's address is built, as its result goes into that call; without an
    // address nothing opens.
    if (auto url = TraktClient::shared().signInPageURL(TraktSignInState::shared().begin()))
        UIApplication::shared().open(*url);
}

// setupViews has made the item by now, as the observers are added after it. The profile is
// requested again because the account may be a different one.
void SettingsVC::handleTraktSignedIn() {
    navigationItem.rightBarButtonItems = {traktBtnItem};
    if (auto* nav = navigationController()) nav->navigationBar()->setNeedsLayout();
    requestTraktProfile();
}

// Clears picture and profile together, so the next account does not start with the last one's
// image and checkTraktStatus has no old user to show.
void SettingsVC::handleTraktSignedOut() {
    if (traktBtnItem) traktBtnItem->image = nullptr;
    traktUser.reset();
    navigationItem.rightBarButtonItems.clear();
    if (auto* nav = navigationController()) nav->navigationBar()->setNeedsLayout();
}

// Does not count on the thread the answer comes on: all work on the screen is put on the main
// queue, and the screen is locked only there. A failure is printed and leaves traktUser as it was.
void SettingsVC::requestTraktProfile() {
    std::weak_ptr<SettingsVC> weak = std::static_pointer_cast<SettingsVC>(shared());
    TraktClient::shared().userProfile("full", [weak](Result<TraktUserProfile> profile) {
        if (!profile) {
            std::cout << "Failed to get user profile: " << profile.error().localizedDescription() << std::endl;
            return;
        }
        DispatchQueue::main()->async([weak, user = *profile] {
            auto screen = weak.lock();
            if (!screen) return;
            screen->traktUser = user;
            // A profile without a picture keeps the stored address and the button's image as they
            // are.
            if (user.avatarFull) {
                CXDefaults::set(std::optional<std::string>(*user.avatarFull), kAvatarKey);
                screen->loadTraktAvatar(*user.avatarFull);
            }
        });
    });
}

void SettingsVC::loadTraktAvatar(const std::string& address) {
    // The member hides the free function of the same name, so the call below needs the leading ::.
    std::weak_ptr<SettingsVC> weak = std::static_pointer_cast<SettingsVC>(shared());
    ::loadTraktAvatar(address, [weak](std::shared_ptr<UIImage> image) {
        auto screen = weak.lock();
        if (!screen || !screen->traktBtnItem) return;
        // 30 points square, then rounded to a circle, always drawn in its own colours.
        auto rounded = roundedImage(*image, 30, 2);
        // Falls back to the unrounded picture when rounding gives none.
        screen->traktBtnItem->image = (rounded ? rounded : image)->withRenderingMode(UIImage::RenderingMode::alwaysOriginal);
        ++screen->avatarLoads_;
        if (auto* nav = screen->navigationController()) nav->navigationBar()->setNeedsLayout();
    });
}
