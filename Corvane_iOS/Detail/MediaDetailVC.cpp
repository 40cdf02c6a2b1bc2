// The page's frame: life cycle, the delayed load, the refresh, the bar's look and the sizes that
// follow the window.
#include "Corvane_iOS/Detail/MediaDetailVC.h"

#include "Corvane_iOS/App/Foundation/CXDefaults.h"
#include "Corvane_iOS/App/Foundation/CXUtils.h"
#include "Corvane_iOS/SharedUI/CXUtils+Prompts.h"
#include "Corvane_iOS/App/Foundation/Localized.h"
#include "Corvane_iOS/Detail/DetailPageBar.h"
#include "Corvane_iOS/App/Foundation/NotificationNames.h"
#include "Corvane_iOS/Database/LocalDBManager.h"
#include "Corvane_iOS/SharedUI/KitFoundation.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UIBarButtonItem.h"
#include "Platform/UIKit/UIButton.h"
#include "Platform/UIKit/UICollectionViewCompositionalLayout.h"
#include "Platform/UIKit/UIColor.h"
#include "Platform/UIKit/UIImage.h"
#include "Platform/UIKit/UILabel.h"
#include "Platform/UIKit/UIMenu.h"
#include "Platform/UIKit/UINavigationController.h"
#include "Platform/UIKit/UIScreen.h"
#include "Platform/UIKit/UIWindow.h"

#include <algorithm>
#include <cstdio>

void buildMediaDetailVCView(MediaDetailVC& vc); // MediaDetailInterfaceFiles.cpp

// The base class runs first, so didScroll finds the offset the base has left in contentOffset().
// The call follows each assignment, even one that leaves the offset unchanged.
void MediaDetailScrollView::setContentOffset(CGPoint offset, bool animated) {
    UIScrollView::setContentOffset(offset, animated);
    if (didScroll) didScroll(*this);
}

MediaDetailVC::MediaDetailVC() : detailTypeSections(ThreadSafeArray<MediaDetailTypeSection>::make()) {}

MediaDetailVC::~MediaDetailVC() { std::puts("[LifeCycle] MediaDetailVC deinit"); }

// shared_from_this() needs a shared_ptr that already owns the page, so this must not be called
// from the constructor or the destructor. Blocks that may outlive the page take this pointer and
// lock it when they run.
std::weak_ptr<MediaDetailVC> MediaDetailVC::weakSelf() {
    return std::static_pointer_cast<MediaDetailVC>(shared_from_this());
}

void MediaDetailVC::loadView() { buildMediaDetailVCView(*this); }

void MediaDetailVC::setMediaResumeable(bool value) {
    // Stored before the title is rebuilt, so a title that depends on the flag sees the new value.
    mediaResumeable_ = value;
    updatePlayButtonTitle();
}

void MediaDetailVC::viewDidLoad() {
    UIViewController::viewDidLoad();
    // Started before the observers are added, which loses nothing: the result comes back through
    // the main queue, and this method occupies that queue until it returns.
    loadDisplayMediaItemDetail();
    auto& center = *NotificationCenter::defaultCenter();
    auto weak = weakSelf();
    // The blocks capture the page weakly, because a strong capture would let the notification
    // center keep it alive for as long as the observer is registered.
    observers_.push_back(center.addObserver(kPlaylistItemChanged, nullptr, DispatchQueue::main(), [weak](const Notification&) {
        if (auto self = weak.lock()) self->playlistChanged();
    }));
    observers_.push_back(center.addObserver(kMediaMetadataChanged, nullptr, DispatchQueue::main(), [weak](const Notification& n) {
        if (auto self = weak.lock()) self->handleMediaMetadataChanged(n);
    }));
    observers_.push_back(center.addObserver(kMediaItemUpdated, nullptr, DispatchQueue::main(), [weak](const Notification&) {
        // Ignored until reloadOnLibraryUpdates_ is set. From then on each notice schedules its own
        // delayed load; three notices in a row schedule three.
        if (auto self = weak.lock(); self && self->reloadOnLibraryUpdates_) self->loadDisplayMediaItemDetail();
    }));
    observers_.push_back(center.addObserver(kRecentlyPlayedUpdated, nullptr, DispatchQueue::main(), [weak](const Notification& n) {
        if (auto self = weak.lock()) self->recentlyPlayedUpdated(n);
    }));
}

void MediaDetailVC::viewWillAppear(bool animated) {
    UIViewController::viewWillAppear(animated);
    if (auto nav = navigationController()) {
        // Noted while navigationController() still answers; viewWillDisappear uses it when the
        // page has already left the stack.
        shownIn_ = nav->shared();
        nav->setNavigationBarHidden(false, animated);
    }
    // navigationBarHidden is about the bar's look, not its presence: the bar itself was shown just
    // above. A page that comes back while scrolled down has false here and skips the restyling.
    if (navigationBarHidden) updateNavigationBarAppearance(true);
}

void MediaDetailVC::viewDidAppear(bool animated) {
    UIViewController::viewDidAppear(animated);
    hasPlayedEpisode = false;
    // UIKit looks key commands up along the responder chain, starting at the first responder, so
    // the page takes that role for Escape to reach it.
    becomeFirstResponder();
}

std::vector<UIKeyCommand> MediaDetailVC::keyCommands() const {
    UIKeyCommand back;
    back.input = UIKeyInputEscape;
    // The method is const, but the action must pop through a page it can change, hence the cast
    // before the weak pointer is made.
    auto* self = const_cast<MediaDetailVC*>(this);
    std::weak_ptr<MediaDetailVC> weak = std::static_pointer_cast<MediaDetailVC>(self->shared_from_this());
    back.action = [weak] {
        auto page = weak.lock();
        auto* nav = page ? page->navigationController() : nullptr;
        // Pops when the page is on top and has a page below it. With a stack of list and detail,
        // Escape goes back to the list; as the root, or covered by another page, the page ignores
        // the key.
        if (nav && nav->topViewController() == page && nav->viewControllers().size() > 1) nav->popViewController(true);
    };
    return {back};
}

void MediaDetailVC::loadDisplayMediaItemDetail() {
    // The tile is copied here, on the main queue: taps and menu actions change it meanwhile.
    auto tile = displayMediaItem;
    auto weak = weakSelf();
    // Raised here and lowered in the block that assigns the result, both on the main queue, so the
    // counter needs no lock. Two calls in quick succession leave it at 2 until the first result
    // arrives.
    ++pendingLoads_;
    DispatchQueue::global(DispatchQueue::QoS::defaultQoS)->asyncAfter(0.2, [weak, tile] {
        // expired() instead of lock(): a strong reference held on this queue could turn out to be
        // the last one and destroy the page off the main queue.
        if (weak.expired()) return;
        std::optional<DisplayMediaItemDetail> detail;
        // Without a tile the record stays empty, and the page is still refreshed with that empty
        // record.
        if (tile) detail = LocalDBManager::shared().fetchDisplayMediaItemDetail(*tile);
        // The lambda is mutable so that the captured record can be moved into the page instead of
        // copied.
        DispatchQueue::main()->async([weak, detail = std::move(detail)]() mutable {
            auto self = weak.lock();
            if (!self) return;
            --self->pendingLoads_;
            // The cells, taps and header read the record on this queue only.
            self->displayMediaItemDetail = std::move(detail);
            // The bar's items are updated at once, while refreshPage only queues its work, so the
            // rest of the page follows in a later turn of the main queue.
            self->updateNavigationItems();
            self->refreshPage();
        });
    });
}

void MediaDetailVC::refreshPage() {
    auto weak = weakSelf();
    DispatchQueue::main()->async([weak] {
        auto self = weak.lock();
        if (!self) return;
        self->setupViews();
        self->updateContent();
        // setupViews has just hidden topView, and it comes back only when there is an item.
        // Without one, notFoundView shows in place of the scroll view and the collection.
        if (self->hasMediaItem) {
            if (auto v = self->topView.lock()) v->setHidden(false);
            self->reloadSections();
            if (self->navigationBarHidden) self->updateNavigationBarAppearance(true);
        }
        if (auto v = self->notFoundView.lock()) v->setHidden(self->hasMediaItem);
        if (auto v = self->contentScrollView.lock()) v->setHidden(!self->hasMediaItem);
        if (auto v = self->contentCollectionView.lock()) v->setHidden(!self->hasMediaItem);
        // Asking a controller for view() loads the view when there is none yet; the check keeps a
        // refresh from doing that.
        if (self->isViewLoaded()) self->view()->setNeedsLayout();
        // Counted last, so a refresh that found the page gone, or is still queued, is not
        // included.
        ++self->completedRefreshes_;
    });
}

// Runs at each refresh and not once per page, so a step added here must bear repetition. The
// present ones replace what an earlier run set.
void MediaDetailVC::setupViews() {
    if (auto v = topView.lock()) v->setHidden(true);
    auto weak = weakSelf();
    if (auto scroll = contentScrollView.lock()) {
        scroll->didScroll = [weak](UIScrollView& s) {
            if (auto self = weak.lock()) self->scrollViewDidScroll(s);
        };
    }
    if (auto collection = contentCollectionView.lock()) {
        auto self = std::static_pointer_cast<MediaDetailVC>(shared_from_this());
        collection->dataSource = std::static_pointer_cast<UICollectionViewDataSource>(self);
        collection->delegate = std::static_pointer_cast<UICollectionViewDelegate>(self);
        collection->registerClass([] { return std::make_shared<UICollectionViewCell>(); }, "default");
        // The interface file's name doubles as the reuse identifier, so cells must be dequeued by
        // these same names.
        for (const char* nib : {"MediaDetailEpisodeCell", "MediaDetailCastCell", "MediaDetailRelatedCell"})
            collection->registerNib(nib, nib);
        collection->registerSupplementaryNib("MediaDetailHeaderView", UICollectionElementKindSectionHeader,
                                             "MediaDetailHeaderView");
        collection->registerSupplementaryNib("MediaDetailBottomInfoView", UICollectionElementKindSectionFooter,
                                             "MediaDetailBottomInfoView");
        // Held weakly: the collection view keeps its layout, and the page keeps the collection view.
        collection->setCollectionViewLayout(std::make_shared<UICollectionViewCompositionalLayout>(
            [weak](int sectionIndex) -> std::shared_ptr<NSCollectionLayoutSection> {
                // A layout that is asked for a section after the page is gone gets none.
                auto self = weak.lock();
                return self ? self->makeSectionLayout(sectionIndex) : nullptr;
            }));
    }
    const auto secondTitle = UIColor::named("TextSecondTitleColor").value_or(UIColor::secondaryLabel());
    if (auto v = certificationView.lock()) {
        v->layer().cornerRadius = 2;
        v->layer().borderWidth = 1;
        v->layer().borderColor = secondTitle;
    }
    if (auto l = certificationLabel.lock()) l->textColor = secondTitle;
    if (auto b = overviewExpandBtn.lock()) {
        // Both titles are set up front, so changing the button's selected state is enough to
        // switch the text.
        b->setTitle(localized("MediaItemDetail.ExpandAll.Title"), UIControlState::normal);
        b->setTitle(localized("MediaItemDetail.CollapseAll.Title"), UIControlState::selected);
    }
    // The default of false keeps the spoiler view visible until the setting is turned on. The
    // setting is read here, so a change shows at the next refresh.
    if (auto v = spoilerView.lock()) v->setHidden(CXDefaults::boolForKey("hideSpoiler", false));
}

UIStatusBarStyle MediaDetailVC::preferredStatusBarStyle() const {
    return DetailPageBar::statusBarStyle(*this, navigationBarHidden);
}

void MediaDetailVC::scrollViewDidScroll(UIScrollView& scrollView) {
    // At the top, or pulled down past it, the offset is 0 or less and the bar takes its hidden
    // look. An offset of 1 already counts as shown, with an alpha of 0.01.
    updateNavigationBarAppearance(scrollView.contentOffset().y <= 0);
}

void MediaDetailVC::updateNavigationBarAppearance(bool hidden) {
    navigationBarHidden = hidden;
    auto scroll = contentScrollView.lock();
    // The bar fades in over the first 100 points: an offset of 40 gives 0.4, 250 gives 1, and -30
    // gives 0. A scroll view that is gone counts as offset 0.
    const double alpha = std::clamp((scroll ? scroll->contentOffset().y : 0) / 100, 0.0, 1.0);
    auto name = mediaNameLabel.lock();
    DetailPageBar::apply(*this, hidden, alpha, hidden || !name ? std::string() : name->text());
    // preferredStatusBarStyle depends on navigationBarHidden, so the system has to ask for it
    // again once the flag has changed.
    setNeedsStatusBarAppearanceUpdate();
}

void MediaDetailVC::viewWillDisappear(bool animated) {
    UIViewController::viewWillDisappear(animated);
    // held keeps the controller alive for the whole call, since only a raw pointer is passed on.
    // That pointer is null when the controller is gone or was never noted.
    auto held = shownIn_.lock();
    DetailPageBar::pageWillDisappear(*this, dynamic_cast<UINavigationController*>(held.get()), animated,
                                     navigationBarHidden, contentScrollView.lock());
}

namespace {

// Only a change asks for another layout pass; this runs at the start of every pass.
void setConstant(const std::shared_ptr<NSLayoutConstraint>& constraint, double value) {
    if (constraint && constraint->constant() != value) constraint->setConstant(value);
}

} // namespace

void MediaDetailVC::viewWillLayoutSubviews() {
    UIViewController::viewWillLayoutSubviews();
    // The row layouts follow the window's size, so the collection has to ask for its sections
    // again in each pass.
    if (auto collection = contentCollectionView.lock())
        if (collection->layout()) collection->layout()->invalidateLayout();
    if (UIDevice::current().userInterfaceIdiom() == UIUserInterfaceIdiom::pad) {
        auto window = view()->window();
        const double windowWidth = window ? window->frame().width() : 0;
        // 45% of the window's width, capped at 200: a width of 400 gives 180, and 600 gives 200
        // instead of 270. Before the view is in a window the width is 0, until a later pass
        // corrects it.
        setConstant(playButtonWidthConstraint, std::min(200.0, 0.45 * windowWidth));
        auto main = KitFoundation::mainWindow();
        // Leaving here or below keeps the header's last constant; the play button's width is
        // already set.
        if (!main) return;
        const CGRect w = main->frame();
        const double s = UIScreen::main()->bounds().width();
        if (s <= 0) return;
        const auto orientation = CXUtils::currentDeviceOrientation();
        // Any other orientation, such as lying flat, takes the portrait branch.
        const bool landscape =
            orientation == UIDeviceOrientation::landscapeLeft || orientation == UIDeviceOrientation::landscapeRight;
        // A desktop window can be wider than the screen it was sized for; its share is at most all of it.
        const double share = std::min(1.0, w.width() / s);
        // Three quarters of the window's height in landscape, one third in portrait, scaled by the
        // window's share of the screen. On a screen 1000 wide, a full landscape window 800 high
        // gives 600, and one 500 wide gives 300. A full portrait window 1200 high gives 400.
        setConstant(topViewRatioConstraint, share * (landscape ? w.height() * 0.25 * 3 : w.height() / 3));
    } else {
        // Outside the tablet there is no cap, and the header's constant is left alone: a view 390
        // wide gives 175.5.
        setConstant(playButtonWidthConstraint, 0.45 * view()->frame().width());
    }
}

// ---- Stand-ins for the bar menu, still to come ---------------------------------------------

void MediaDetailVC::doubleClickPlay() { playAction(playBtn.lock().get()); }
