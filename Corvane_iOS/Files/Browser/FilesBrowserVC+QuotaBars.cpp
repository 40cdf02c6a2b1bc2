// The drive quota and membership bars along the foot of an Aliyun, 189 or 115 source's root:
// made once, filled from the drive on every update, shown only by the show rule.
#include "Corvane_iOS/Files/Browser/FilesBrowserVC.h"

#include "Corvane_iOS/Files/Browser/DriveQuotaFetch.h"
#include "Corvane_iOS/Files/Browser/QuotaBars/AliyunUpgradeBottomView.h"
#include "Corvane_iOS/Files/Browser/QuotaBars/Cloud189UpgradeBottomView.h"
#include "Corvane_iOS/Files/Browser/QuotaBars/Drive115UpgradeBottomView.h"
#include "Corvane_iOS/SharedUI/NibLoading.h"
#include "Platform/UIKit/UIApplicationDelegate.h"
#include "Platform/UIKit/UITabBarController.h"

namespace {

// The two sizes are independent: the first sizes and places a bar, the second is what the lists
// give up at their foot as long as a bar exists.
constexpr double kBarHeight = 60;
constexpr double kListRoom = 50;

// A null bar is passed over, so callers can hand in a member that was never filled. The rule is
// asked anew on each call, with the editing state the caller gives.
void applyShowRule(UIView* bar, bool isInEditing) {
    if (bar) bar->setHidden(!DriveQuotaFetch::showsBar(isInEditing));
}

// A new bar starts hidden, full width on the view's bottom above the tab bar; it follows the
// view's size through its autoresizing (there is no constraint solver here).
template <class Bar>
std::shared_ptr<Bar> makeQuotaBar(FilesBrowserVC& browser) {
    auto bar = loadFromNib<Bar>();
    // A failed load gives null; the caller then leaves its member empty, so the next update tries
    // again.
    if (!bar) return nullptr;
    bar->setHidden(true);
    bar->translatesAutoresizingMaskIntoConstraints = false;
    auto root = browser.view();
    root->addSubview(bar);
    // Without a tab bar controller the bar sits right on the bottom edge. With a view 800 high and
    // a tab bar of 49, its top is at 800 - 49 - 60 = 691.
    const double tabBar = browser.tabBarController() ? browser.tabBarController()->tabBar()->frame().height() : 0;
    const CGRect bounds = root->bounds();
    bar->setFrame({0, bounds.height() - tabBar - kBarHeight, bounds.width(), kBarHeight});
    // The flexible top margin keeps the distance to the bottom edge, so the frame computed once
    // here still holds after the view changes height.
    bar->autoresizingMask = UIViewAutoresizing::flexibleWidth | UIViewAutoresizing::flexibleTopMargin;
    return bar;
}

} // namespace

// Depends on whether a bar has been made, not on whether it is visible. The room is 50 in total,
// even if a change of drive has left more than one bar behind.
double FilesBrowserVC::quotaBarRoom() const {
    return aliyunUpgradeView || cloud189UpgradeView || drive115UpgradeView ? kListRoom : 0;
}

// Room for the bar below the last rows; kept when the bar is hidden later.
void FilesBrowserVC::makeRoomForQuotaBar() {
    // Replaces the bottom inset that setupViews gave both lists: a safe area of 34 becomes 34 + 50
    // = 84. A bar must already be in its member when this runs, or quotaBarRoom still answers 0.
    const UIEdgeInsets inset{0, 0, view()->safeAreaInsets().bottom + quotaBarRoom(), 0};
    if (listTableView) listTableView->contentInset = inset;
    if (listCollectionView) listCollectionView->contentInset = inset;
}

// Runs on later appearances and whenever the app becomes active. The first pass that gets this far
// makes the bar; later ones only fetch again and refill it.
void FilesBrowserVC::updateAliyunUpgradeView() {
    auto provider = std::dynamic_pointer_cast<AliyunDriveFileProvider>(fileProvider);
    // The cast also gives null when there is no provider at all, so this one test covers a missing
    // provider and another drive's.
    if (!provider || !isSelectFileSource) return;
    if (!aliyunUpgradeView) {
        aliyunUpgradeView = makeQuotaBar<AliyunUpgradeBottomView>(*this);
        if (!aliyunUpgradeView) return;
        makeRoomForQuotaBar();
    }
    // The answers arrive after this call has returned, perhaps after the browser is gone, so each
    // callback locks the weak pointer and checks the bar before touching it.
    auto weak = weakSelf();
    DriveQuotaFetch::fetchAliyun(provider, getAliyunVipStatusAndSpaceInfoQueue,
                                 {[weak](int64_t total, int64_t used) {
                                      auto self = weak.lock();
                                      if (self && self->aliyunUpgradeView)
                                          self->aliyunUpgradeView->updateSpace(total, used);
                                  },
                                  [weak](const AliyunVipInfo& info) {
                                      auto self = weak.lock();
                                      if (self && self->aliyunUpgradeView) self->aliyunUpgradeView->updateVipInfo(info);
                                  },
                                  [weak](bool bothSucceeded) {
                                      // If either request failed, the hidden state stays as it
                                      // was: a new bar remains hidden, a bar already on show
                                      // remains so. The editing state is read when the answer
                                      // arrives, so a fetch begun before edit mode does not use
                                      // the old value.
                                      auto self = weak.lock();
                                      if (self && bothSucceeded)
                                          applyShowRule(self->aliyunUpgradeView.get(), self->isInEditing);
                                  }});
}

void FilesBrowserVC::updateCloud189UpgradeView() {
    auto provider = std::dynamic_pointer_cast<Drive189FileProvider>(fileProvider);
    if (!provider || !isSelectFileSource) return;
    if (!cloud189UpgradeView) {
        // Held in a local until it has its account record, so the member is not set to a bar
        // without one.
        auto bar = makeQuotaBar<Cloud189UpgradeBottomView>(*this);
        if (!bar) return;
        bar->fileSourceProvider = fileSourceProvider;
        // Must come before makeRoomForQuotaBar, which looks at the members to decide how much room
        // is needed.
        cloud189UpgradeView = bar;
        makeRoomForQuotaBar();
    }
    auto weak = weakSelf();
    DriveQuotaFetch::fetchCloud189(
        provider, getCloud189VipStatusAndSpaceInfoQueue,
        {[weak](int64_t available, int64_t capacity, int64_t familyAvailable, int64_t familyCapacity) {
             auto self = weak.lock();
             if (self && self->cloud189UpgradeView)
                 self->cloud189UpgradeView->update(available, capacity, familyAvailable, familyCapacity);
         },
         [weak](bool bothSucceeded) {
             auto self = weak.lock();
             if (self && bothSucceeded) applyShowRule(self->cloud189UpgradeView.get(), self->isInEditing);
         }});
}

// Unlike the other two drives, 115 answers with a single record, so one callback both fills the
// bar and applies the show rule.
void FilesBrowserVC::updateDrive115UpgradeView() {
    auto provider = std::dynamic_pointer_cast<Drive115FileProvider>(fileProvider);
    if (!provider || !isSelectFileSource) return;
    if (!drive115UpgradeView) {
        drive115UpgradeView = makeQuotaBar<Drive115UpgradeBottomView>(*this);
        if (!drive115UpgradeView) return;
        makeRoomForQuotaBar();
    }
    // Bound to the provider of this update: a later account replaces it.
    drive115UpgradeView->upgradeAction = [provider] { DriveQuotaFetch::openDrive115Upgrade(provider); };
    auto weak = weakSelf();
    DriveQuotaFetch::fetchDrive115(provider, getDrive115VipStatusAndSpaceInfoQueue,
                                   [weak](const Drive115UserInfo& info) {
                                       auto self = weak.lock();
                                       // Both the browser and its bar are checked first, so the
                                       // lines below can use them freely.
                                       if (!self || !self->drive115UpgradeView) return;
                                       self->drive115UpgradeView->update(info);
                                       applyShowRule(self->drive115UpgradeView.get(), self->isInEditing);
                                   });
}

// Each update returns at once for a provider that is not its own, so all three can be called
// without asking which drive is open.
void FilesBrowserVC::handleBecomeActive() {
    updateAliyunUpgradeView();
    updateCloud189UpgradeView();
    updateDrive115UpgradeView();
}

// The token goes into observers_, and the handler holds the browser weakly, so the registration
// does not keep the browser alive.
void FilesBrowserVC::observeBecomeActive() {
    auto weak = weakSelf();
    auto center = NotificationCenter::defaultCenter();
    observers_.emplace_back(center, center->addObserver(UIApplicationDidBecomeActiveNotification, nullptr,
                                                        nullptr, [weak](const Notification&) {
                                                            if (auto self = weak.lock()) self->handleBecomeActive();
                                                        }));
}

void FilesBrowserVC::hideQuotaBars() {
    // The casts give the list one element type, which the braces need as the three bar classes
    // differ. A bar not yet made comes through as null and is skipped.
    for (UIView* bar : {static_cast<UIView*>(aliyunUpgradeView.get()), static_cast<UIView*>(cloud189UpgradeView.get()),
                        static_cast<UIView*>(drive115UpgradeView.get())})
        if (bar) bar->setHidden(true);
}

// Only the current drive's bar comes back, and only at a root.
void FilesBrowserVC::restoreQuotaBar() {
    if (!isSelectFileSource || !fileProvider) return;
    // Stays null for any other drive, or when the matching bar was never made; applyShowRule then
    // does nothing.
    UIView* bar = nullptr;
    // The provider's type decides, not which bar exists, because a bar made for an earlier
    // provider stays in its member.
    if (dynamic_cast<AliyunDriveFileProvider*>(fileProvider.get()))
        bar = aliyunUpgradeView.get();
    else if (dynamic_cast<Drive189FileProvider*>(fileProvider.get()))
        bar = cloud189UpgradeView.get();
    else if (dynamic_cast<Drive115FileProvider*>(fileProvider.get()))
        bar = drive115UpgradeView.get();
    // False is passed because setEditingMode calls this after it has left edit mode.
    applyShowRule(bar, false);
}
