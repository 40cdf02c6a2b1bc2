/*
 * Builds and runs the Trakt account card, an overlay placed in the main window, and the popover
 * list that picks its sync period. The nib builder creates the controls and wires them to the
 * card; awakeFromNib then fills them from the stored defaults and asks Trakt for fresh counts,
 * which replace both the labels and the stored values. The defaults are the shared state: the
 * record switch and the period list write them, and a history sync reads the period from there,
 * not from the button.
 */
#include "Corvane_iOS/Settings/TraktUserInfoView.h"

#include "Corvane_iOS/Accounts/SharedUtils+Trakt.h"
#include "Corvane_iOS/App/Foundation/CXDefaults.h"
#include "Corvane_iOS/App/Foundation/CXLogger.h"
#include "Corvane_iOS/App/Foundation/ImageDownloader.h"
#include "Corvane_iOS/App/Foundation/Localized.h"
#include "Corvane_iOS/App/Foundation/NotificationNames.h"
#include "Corvane_iOS/Settings/TraktAvatarLoad.h"
#include "Corvane_iOS/SharedUI/AlertAnimations.h"
#include "Corvane_iOS/SharedUI/KitFoundation.h"
#include "Corvane_iOS/SharedUI/RoundedImage.h"
#include "Corvane_iOS/Trakt/TraktClient.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/UIKit/ProgressHUD.h"
#include "Platform/UIKit/UIColor.h"
#include "Platform/UIKit/UIFont.h"
#include "Platform/UIKit/UIPopoverPresentationController.h"
#include "Platform/UIKit/UIStoryboard.h"
#include "Platform/UIKit/UIWindow.h"

#include <iostream>
#include <mutex>

namespace {

// The three counts are a cache of Trakt's last answers, shown until new ones arrive; logout zeroes
// them. The period and the record switch are the user's choices and survive a logout.
constexpr const char* kEpisodes = "traktWatchedEpisodeCount";
constexpr const char* kShows = "traktWatchedTVShowsCount";
constexpr const char* kMovies = "traktWatchedMoviesCount";
constexpr const char* kPeriod = "traktSyncPeriodType";
constexpr const char* kRecord = "enableTraktSyncRecord";

// Does nothing once the label is gone, so a late answer may still call it.
void setCount(const std::weak_ptr<UILabel>& label, int64_t count) {
    if (auto l = label.lock()) l->setText(std::to_string(count));
}

} // namespace

// The order of the label and button calls below matters: each adds to parts_, and layoutSubviews
// stacks parts_ from top to bottom. The avatar and the switch stay out of parts_ because they get
// frames of their own.
std::vector<std::shared_ptr<UIView>> buildTraktUserInfoView() {
    auto card = std::make_shared<TraktUserInfoView>();
    card->setBackgroundColor(UIColor(0, 0, 0, 0.4));
    auto content = UIView::make();
    content->setBackgroundColor(UIColor::systemBackground());
    card->addSubview(content);
    card->contentView = content;
    auto label = [&](double size, bool bold, const char* identifier) {
        auto l = UILabel::make();
        l->setFont(bold ? UIFont::boldSystemFont(size) : UIFont::systemFont(size));
        l->textAlignment = NSTextAlignment::center;
        l->accessibilityIdentifier = identifier;
        content->addSubview(l);
        card->parts_.push_back(l);
        return l;
    };
    auto button = [&](const std::string& title, const char* identifier) {
        auto b = UIButton::make(UIButton::ButtonType::system);
        b->setTitle(title);
        b->accessibilityIdentifier = identifier;
        content->addSubview(b);
        card->parts_.push_back(b);
        return b;
    };
    auto avatar = UIImageView::make();
    avatar->setImage(UIImage::systemImage("person.crop.circle"));
    content->addSubview(avatar);
    card->userImgView = avatar;
    card->userNameLabel = label(20, true, "trakt.name");
    card->episodesCountLabel = label(16, false, "trakt.episodes");
    card->tvShowsCountLabel = label(16, false, "trakt.shows");
    card->moviesCountLabel = label(16, false, "trakt.movies");
    auto record = UISwitch::make();
    record->accessibilityIdentifier = "trakt.record";
    content->addSubview(record);
    card->enableSyncRecordSwitch = record;
    // The title stays empty until awakeFromNib sets it from the stored period.
    auto period = button("", "trakt.period");
    auto sync = button(localized("Trakt.SyncHistory"), "trakt.sync");
    auto logout = button(localized("Trakt.Logout"), "trakt.logout");
    card->periodBtn = period;
    card->syncBtn = sync;
    card->logoutBtn = logout;
    // The card holds its controls, and they hold these closures, so a strong capture would be a
    // cycle that keeps the card alive for good.
    std::weak_ptr<TraktUserInfoView> weak = card;
    record->addTarget([weak](UIControl&) { if (auto c = weak.lock()) c->enableSyncRecordAction(); },
                      UIControlEvents::valueChanged);
    period->addTarget([weak](UIControl& b) { if (auto c = weak.lock()) c->showPeriodMenu(static_cast<UIButton&>(b)); },
                      UIControlEvents::touchUpInside);
    sync->addTarget([weak](UIControl& b) { if (auto c = weak.lock()) c->syncWatchedHistory(static_cast<UIButton&>(b)); },
                    UIControlEvents::touchUpInside);
    logout->addTarget([weak](UIControl&) { if (auto c = weak.lock()) c->logout(); }, UIControlEvents::touchUpInside);
    return {card};
}

void registerTraktUserInfoViewNib() {
    static std::once_flag once;
    std::call_once(once, [] { UINib::registerNib("TraktUserInfoView", buildTraktUserInfoView); });
}

// A stored number that matches no period reads as days_7, so callers always get a valid value.
TraktSyncPeriodType TraktUserInfoView::storedPeriod() {
    return settingsEnumFromRawValue<TraktSyncPeriodType>(CXDefaults::integer(kPeriod, 0))
        .value_or(TraktSyncPeriodType::days_7);
}

// Needs the outlets connected, which the builder has done by the time it returns the card.
void TraktUserInfoView::awakeFromNib() {
    UIView::awakeFromNib();
    if (auto content = contentView.lock()) content->layer().cornerRadius = 20;
    if (auto s = enableSyncRecordSwitch.lock()) s->setOn(CXDefaults::boolForKey(kRecord, true));
    setCount(episodesCountLabel, CXDefaults::integer(kEpisodes, 0));
    setCount(tvShowsCountLabel, CXDefaults::integer(kShows, 0));
    setCount(moviesCountLabel, CXDefaults::integer(kMovies, 0));
    if (auto b = periodBtn.lock()) b->setTitle(title(storedPeriod()));
    auto self = std::static_pointer_cast<TraktUserInfoView>(shared_from_this());
    // The strong capture keeps the card alive until its requests have been answered, even if it is
    // closed first.
    DispatchQueue::global()->async([self] { self->fetchWatchedCounts(); });
}

void TraktUserInfoView::layoutSubviews() {
    UIView::layoutSubviews();
    auto content = contentView.lock();
    if (!content) return;
    const auto b = bounds();
    // The card is 320 wide with at least 20 free on either side: bounds 375 wide give 320, bounds
    // 300 wide give 260.
    const double width = std::min(320.0, b.width() - 40), height = 420;
    content->setFrame({(b.width() - width) / 2, (b.height() - height) / 2, width, height});
    if (auto avatar = userImgView.lock()) avatar->setFrame({(width - 70) / 2, 20, 70, 70});
    // The name starts at 100 and the three counts at 136, 172 and 208. The switch follows at 244
    // and pushes the buttons to 284, 320 and 356, so the last one ends at 388, inside the height
    // of 420.
    double y = 100;
    for (const auto& part : parts_) {
        part->setFrame({20, y, width - 40, 32});
        y += 36;
        if (part == userNameLabel.lock() || part == moviesCountLabel.lock()) {
            if (part == moviesCountLabel.lock())
                if (auto s = enableSyncRecordSwitch.lock()) {
                    s->setFrame({(width - 51) / 2, y, 51, 31});
                    y += 40;
                }
        }
    }
}

// Without an avatar address the placeholder symbol stays, and without a main window the card is
// filled in but not shown. The presenter is kept for the period list, which cannot open without
// it.
void TraktUserInfoView::show(const TraktUserProfile& user, const std::shared_ptr<UIViewController>& from) {
    fromVC = from;
    if (user.avatarFull) loadAvatar(*user.avatarFull);
    if (auto l = userNameLabel.lock()) l->setText(user.name);
    auto window = KitFoundation::mainWindow();
    if (!window) return;
    AlertAnimations::placeInWindow(*this, *window);
    AlertAnimations::popIn(*this);
}

void TraktUserInfoView::hide() { AlertAnimations::fadeOut(std::static_pointer_cast<UIView>(shared_from_this())); }

void TraktUserInfoView::enableSyncRecordAction() {
    if (auto s = enableSyncRecordSwitch.lock()) CXDefaults::set(s->isOn(), kRecord);
}

// The two requests are independent: if one fails, its cached numbers stay on the card while the
// other still updates.
void TraktUserInfoView::fetchWatchedCounts() {
    auto self = std::static_pointer_cast<TraktUserInfoView>(shared_from_this());
    TraktClient::shared().watchedShows("full", [self](Result<std::vector<int64_t>> shows) {
        if (!shows) {
            std::cout << "Failed to get watched shows: " << shows.error().localizedDescription() << std::endl;
            return;
        }
        // The answer holds one episode count per show, so {10, 3, 8} means 3 shows and 21
        // episodes. Labels and answers_ are touched on the main queue only, hence the hop.
        DispatchQueue::main()->async([self, episodesPerShow = *shows] {
            int64_t episodes = 0;
            for (auto count : episodesPerShow) episodes += count;
            setCount(self->tvShowsCountLabel, int64_t(episodesPerShow.size()));
            CXDefaults::set(int64_t(episodesPerShow.size()), kShows);
            setCount(self->episodesCountLabel, episodes);
            CXDefaults::set(episodes, kEpisodes);
            ++self->answers_;
        });
    });
    TraktClient::shared().watchedMovies("full", [self](Result<int64_t> movies) {
        if (!movies) {
            std::cout << "Failed to get watched movies: " << movies.error().localizedDescription() << std::endl;
            return;
        }
        DispatchQueue::main()->async([self, count = *movies] {
            setCount(self->moviesCountLabel, count);
            CXDefaults::set(count, kMovies);
            ++self->answers_;
        });
    });
}

// Unlike the count requests, this holds the card weakly: a picture that arrives after the card is
// gone is dropped.
void TraktUserInfoView::loadAvatar(const std::string& address) {
    std::weak_ptr<TraktUserInfoView> weak = std::static_pointer_cast<TraktUserInfoView>(shared_from_this());
    loadTraktAvatar(address, [weak](std::shared_ptr<UIImage> image) {
        auto card = weak.lock();
        if (!card) return;
        if (auto view = card->userImgView.lock()) {
            // 70 is the side of the avatar's frame in layoutSubviews. If rounding yields nothing,
            // the picture is shown as it came.
            auto rounded = roundedImage(*image, 70, 2);
            view->setImage(rounded ? rounded : image);
        }
        ++card->answers_;
    });
}

void TraktUserInfoView::showPeriodMenu(UIButton& button) {
    auto from = fromVC.lock();
    if (!from) return;
    auto list = std::make_shared<TraktSelectPeriodPopoverVC>();
    std::weak_ptr<TraktUserInfoView> weak = std::static_pointer_cast<TraktUserInfoView>(shared_from_this());
    // The row number is taken as the period's raw value, and cellForRowAt titles rows by the same
    // rule, so the two must change together. A row that matches no period stores days_7.
    list->selectAction = [weak](int row) {
        auto card = weak.lock();
        if (!card) return;
        const auto period = settingsEnumFromRawValue<TraktSyncPeriodType>(row).value_or(TraktSyncPeriodType::days_7);
        CXDefaults::set(int64_t(period), kPeriod);
        // Reading the period back from the defaults makes the button show what the next sync will
        // use.
        if (auto b = card->periodBtn.lock()) b->setTitle(title(storedPeriod()));
    };
    list->modalPresentationStyle = UIModalPresentationStyle::popover;
    // The anchor and the delegate must be set before the list is presented: UIKit needs a source
    // for a popover and asks the delegate how to adapt it.
    if (auto popover = list->popoverPresentationController()) {
        popover->permittedArrowDirections = 0;
        popover->delegate = std::static_pointer_cast<TraktUserInfoView>(shared_from_this());
        popover->sourceView = std::static_pointer_cast<UIView>(button.shared_from_this());
    }
    from->present(list, true);
}

// Returning none keeps the list a popover at compact widths, where UIKit would otherwise turn it
// into a sheet or full-screen page.
UIModalPresentationStyle TraktUserInfoView::adaptivePresentationStyle(UIPresentationController&,
                                                                      const UITraitCollection&) {
    return UIModalPresentationStyle::none;
}

void TraktUserInfoView::syncWatchedHistory(UIButton& button) {
    // Disabled until the answer arrives, so a second tap cannot start another sync alongside this
    // one.
    button.setEnabled(false);
    ProgressHUD::show();
    std::weak_ptr<UIButton> weakButton = std::static_pointer_cast<UIButton>(button.shared_from_this());
    SharedUtils::syncTraktHistory(storedPeriod(), [weakButton](bool synced) {
        // The indicator and the button belong to the main queue. The result mark appears even if
        // the button has gone, since only the last step needs it.
        DispatchQueue::main()->async([weakButton, synced] {
            // A failed sync shows the failure mark: a success mark would tell the user the
            // library is up to date when it is not. The sync logs the cause itself.
            if (synced) ProgressHUD::showSuccess("");
            else ProgressHUD::showError("");
            if (auto b = weakButton.lock()) b->setEnabled(true);
        });
    });
}

// The cached counts and the stored user go first and the client signs out next, so observers of
// the notification find the account already cleared.
void TraktUserInfoView::logout() {
    for (const char* key : {kMovies, kEpisodes, kShows}) CXDefaults::set(int64_t(0), key);
    CXDefaults::set(std::nullopt, "traktUserName");
    CXDefaults::set(std::nullopt, "traktUserAvatar");
    TraktClient::shared().signOut();
    NotificationCenter::defaultCenter()->post(TraktSignedOut);
    hide();
}

void TraktSelectPeriodPopoverVC::viewDidLoad() {
    UITableViewController::viewDidLoad();
    view()->setBackgroundColor(UIColor(0, 0, 0, 0));
    tableView()->allowsMultipleSelection = false;
    tableView()->reloadData();
}

void TraktSelectPeriodPopoverVC::viewWillLayoutSubviews() {
    UITableViewController::viewWillLayoutSubviews();
    // The popover takes its size from this value.
    preferredContentSize = {240, 240};
}

std::shared_ptr<UITableViewCell> TraktSelectPeriodPopoverVC::cellForRowAt(UITableView&, const IndexPath& indexPath) {
    auto cell = std::make_shared<UITableViewCell>();
    UIListContentConfiguration content;
    // The leading :: picks the free function; the controller's own title member would hide it
    // otherwise.
    content.text = ::title(static_cast<TraktSyncPeriodType>(indexPath.row()));
    cell->setContentConfiguration(content);
    return cell;
}

void TraktSelectPeriodPopoverVC::didSelectRowAt(UITableView& tableView, const IndexPath& indexPath) {
    tableView.deselectRow(indexPath, true);
    // The choice is stored and the button retitled before the list closes. The check matters
    // because calling an empty std::function throws.
    if (selectAction) selectAction(indexPath.row());
    dismiss(true);
}
