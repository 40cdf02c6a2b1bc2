// The page's frame: life cycle, the bar that fades in with the scroll, the sizes that follow the
// window, the sections' layout, cells and taps, the season change and the progress notices.
#include "Corvane_iOS/MediaServer/MediaServerItemDetailVC.h"

#include "Corvane_iOS/App/Foundation/CXDefaults.h"
#include "Corvane_iOS/App/Foundation/CXUtils.h"
#include "Corvane_iOS/SharedUI/CXUtils+Prompts.h"
#include "Corvane_iOS/App/Foundation/Localized.h"
#include "Corvane_iOS/Detail/DetailPageBar.h"
#include "Corvane_iOS/App/Foundation/NotificationNames.h"
#include "Corvane_iOS/Detail/MediaDetailEpisodeCell.h"
#include "Corvane_iOS/Home/MediaDetailBottomInfoView.h"
#include "Corvane_iOS/Home/MediaDetailHeaderView.h"
#include "Corvane_iOS/MediaServer/EscapeGoesBack.h"
#include "Corvane_iOS/MediaServer/MediaServerBrowserVC.h"
#include "Corvane_iOS/MediaServer/MediaDetailCastCell.h"
#include "Corvane_iOS/MediaServer/MediaServerAdditionalPartCell.h"
#include "Corvane_iOS/MediaServer/MediaServerItemCells.h"
#include "Corvane_iOS/MediaServer/MediaStreamItemCell.h"
#include "Corvane_iOS/SharedUI/KitFoundation.h"
#include "Corvane_iOS/SharedUI/UIKitExtensions.h"
#include "Platform/Dispatch/DispatchGroup.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/UIKit/ProgressHUD.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UIBarButtonItem.h"
#include "Platform/UIKit/UIButton.h"
#include "Platform/UIKit/UICollectionViewCompositionalLayout.h"
#include "Platform/UIKit/UIColor.h"
#include "Platform/UIKit/UIFont.h"
#include "Platform/UIKit/UIImage.h"
#include "Platform/UIKit/UILabel.h"
#include "Platform/UIKit/UIMenu.h"
#include "Platform/UIKit/UINavigationController.h"
#include "Platform/UIKit/UIScreen.h"
#include "Platform/UIKit/UIStoryboard.h"
#include "Platform/UIKit/UIWindow.h"

#include <algorithm>

void buildMediaServerItemDetailView(MediaServerItemDetailVC& vc); // MediaServerItemDetailInterfaceFile.cpp

// The base class runs first, so didScroll reads the new offset. The handler runs on each call,
// even when the offset did not change.
void MediaServerDetailScrollView::setContentOffset(CGPoint offset, bool animated) {
    UIScrollView::setContentOffset(offset, animated);
    if (didScroll) didScroll(*this);
}

// The section list exists from construction on, so the data source and layout methods can
// dereference it before a load has finished.
MediaServerItemDetailVC::MediaServerItemDetailVC()
    : detailTypeSections(ThreadSafeArray<MediaDetailTypeSection>::make()),
      getMediaSourcesQueue(
          DispatchQueue::make("com.lumora.getMediaSourcesQueue", DispatchQueue::Attributes::concurrent)) {}

// The token is set in setupUI(), so a page whose view was never loaded has nothing to remove.
MediaServerItemDetailVC::~MediaServerItemDetailVC() {
    if (progressObserver_) NotificationCenter::defaultCenter()->removeObserver(progressObserver_);
}

// Needs the page to be owned by a shared_ptr already: shared_from_this() throws std::bad_weak_ptr
// otherwise, which rules out calls from the constructor or destructor.
std::weak_ptr<MediaServerItemDetailVC> MediaServerItemDetailVC::weakSelf() {
    return std::static_pointer_cast<MediaServerItemDetailVC>(shared_from_this());
}

void MediaServerItemDetailVC::loadView() { buildMediaServerItemDetailView(*this); }

// Goes through the setter because the button's title depends on the flag. Writing mediaResumeable_
// directly would leave the old title standing.
void MediaServerItemDetailVC::setMediaResumeable(bool value) {
    dispatchPrecondition(DispatchPredicate::onQueue(DispatchQueue::main()));
    mediaResumeable_ = value;
    updatePlayButtonTitle();
}

// Built on first use and then handed out again, so the menu is the one moreMenu() gave on the
// first call.
std::shared_ptr<UIBarButtonItem> MediaServerItemDetailVC::menuBarItem() {
    if (!menuBarItem_) menuBarItem_ = UIBarButtonItem::make(std::nullopt, UIImage::named("ic_menu_item"), moreMenu());
    return menuBarItem_;
}

void MediaServerItemDetailVC::viewDidLoad() {
    UIViewController::viewDidLoad();
    setupUI();
    setupCollectionView();
}

// Prepares the controls, then starts the first load and subscribes to progress notices. The views
// are held weakly, and any that is missing is skipped.
void MediaServerItemDetailVC::setupUI() {
    if (auto v = topView.lock()) v->setHidden(true);
    if (auto v = mediaSourceView.lock()) v->setHidden(true);
    auto weak = weakSelf();
    // The scroll view stores this closure, so it captures the page weakly. A strong capture would
    // keep the page alive for as long as the scroll view holds the handler.
    if (auto scroll = contentScrollView.lock())
        scroll->didScroll = [weak](UIScrollView& s) {
            if (auto self = weak.lock()) self->scrollViewDidScroll(s);
        };
    // The two buttons exclude each other: Plex shows the playlist button, other server types the
    // favourite button.
    const bool plex = mediaServerType == MediaServerType::Plex;
    if (auto b = addToPlaylistBtn.lock()) b->setHidden(!plex);
    if (auto b = addFavBtn.lock()) b->setHidden(plex);
    const auto second = UIColor::named("TextSecondTitleColor").value_or(UIColor::secondaryLabel());
    if (auto v = cerificationView.lock()) {
        v->layer().cornerRadius = 2;
        v->layer().borderWidth = 1;
        v->layer().borderColor = second;
    }
    if (auto l = certificationLabel.lock()) l->textColor = second;
    if (auto b = expandAllBtn.lock()) {
        b->setTitle(localized("MediaItemDetail.ExpandAll.Title"), UIControlState::normal);
        b->setTitle(localized("MediaItemDetail.CollapseAll.Title"), UIControlState::selected);
    }
    if (auto v = spoilerView.lock(); v && CXDefaults::boolForKey("hideSpoiler", false)) v->setHidden(true);
    navigationItem.rightBarButtonItems = {menuBarItem()};
    // The count goes up on the main queue before the work is queued and comes down there
    // afterwards, so the load counts as running even before the worker starts.
    ++runningLoads_;
    DispatchQueue::global(DispatchQueue::QoS::defaultQoS)->async([weak] {
        // The strong reference is held while loadDetail() runs, so the page cannot be destroyed
        // halfway through it.
        auto self = weak.lock();
        if (!self) return;
        self->loadDetail(true);
        // The main queue runs blocks in order, so any block that loadDetail() queued there before
        // returning runs ahead of this decrement.
        DispatchQueue::main()->async([weak] {
            if (auto page = weak.lock()) --page->runningLoads_;
        });
    });
    // No sender filter and no queue are given: the handler takes the notice from any sender and
    // runs on the thread that posted it. That is why mediaItemProgressChanged() moves to the main
    // queue before touching data.
    progressObserver_ = NotificationCenter::defaultCenter()->addObserver(
        kNotificationMediaServerProgressChanged, nullptr, nullptr, [weak](const Notification& n) {
            if (auto self = weak.lock()) self->mediaItemProgressChanged(n);
        });
}

void MediaServerItemDetailVC::setupCollectionView() {
    auto collection = contentCollectionView.lock();
    if (!collection) return;
    auto self = std::static_pointer_cast<MediaServerItemDetailVC>(shared_from_this());
    collection->dataSource = std::static_pointer_cast<UICollectionViewDataSource>(self);
    collection->delegate = std::static_pointer_cast<UICollectionViewDelegate>(self);
    // The "default" cell is what cellForItemAt() falls back on when it has no matching section or
    // content. The identifier there must stay the same as this one.
    collection->registerClass([] { return std::make_shared<UICollectionViewCell>(); }, "default");
    // The class name serves both as nib name and as reuse identifier, and cellForItemAt() dequeues
    // by the same constant. A new kind of cell has to be added here first, because UIKit raises an
    // exception when an unregistered identifier is dequeued.
    for (const char* nib : {MediaDetailEpisodeCell::className, MediaDetailCastCell::className,
                            MediaServerItemVerticalCell::className, MediaStreamItemCell::className,
                            MediaServerAdditionalPartCell::className})
        collection->registerNib(nib, nib);
    collection->registerSupplementaryNib(MediaDetailHeaderView::className, UICollectionElementKindSectionHeader,
                                         MediaDetailHeaderView::className);
    collection->registerSupplementaryNib(MediaDetailBottomInfoView::className, UICollectionElementKindSectionFooter,
                                         MediaDetailBottomInfoView::className);
    auto weak = weakSelf();
    // Held weakly: the collection view keeps its layout, and the page keeps the collection view.
    collection->setCollectionViewLayout(std::make_shared<UICollectionViewCompositionalLayout>(
        [weak](int sectionIndex) -> std::shared_ptr<NSCollectionLayoutSection> {
            // Once the page is gone the layout gets no section, rather than a call on a destroyed
            // object.
            auto page = weak.lock();
            return page ? page->sectionLayout(sectionIndex) : nullptr;
        }));
}

void MediaServerItemDetailVC::viewWillAppear(bool animated) {
    UIViewController::viewWillAppear(animated);
    if (auto nav = navigationController()) {
        // Remembered so that viewWillDisappear() can use the controller the page appeared in
        // without asking navigationController() again.
        shownIn_ = nav->shared();
        nav->setNavigationBarHidden(false, animated);
    }
    // navigationBarHidden describes the bar's faded look, not UIKit's own hidden flag, which the
    // call above has just turned off. With the page at its top the faded look is applied again; a
    // page scrolled down skips this step.
    if (navigationBarHidden) updateNavigationBar(true);
}

void MediaServerItemDetailVC::viewDidAppear(bool animated) {
    UIViewController::viewDidAppear(animated);
    // UIKit gathers key commands along the responder chain, starting at the first responder.
    // Taking that role puts keyCommands() within reach.
    becomeFirstResponder();
}

std::vector<UIKeyCommand> MediaServerItemDetailVC::keyCommands() const { return {escapeGoesBack(*this)}; }

UIStatusBarStyle MediaServerItemDetailVC::preferredStatusBarStyle() const {
    return DetailPageBar::statusBarStyle(*this, navigationBarHidden);
}

void MediaServerItemDetailVC::scrollViewDidScroll(UIScrollView& scrollView) {
    // An offset of exactly 0, or a negative one while the page is pulled down past its top, counts
    // as hidden. The first positive offset shows the bar, still almost transparent.
    updateNavigationBar(scrollView.contentOffset().y <= 0);
}

void MediaServerItemDetailVC::updateNavigationBar(bool hidden) {
    dispatchPrecondition(DispatchPredicate::onQueue(DispatchQueue::main()));
    // Stored before the status bar is asked to update at the end, because
    // preferredStatusBarStyle() reads this flag.
    navigationBarHidden = hidden;
    // An offset of 40 gives an alpha of 0.4 and 250 gives 2.5. Pulling down by 30 gives -0.3, and
    // a missing scroll view counts as offset 0.
    auto scroll = contentScrollView.lock();
    // Not clamped: from 100 points on the bar is opaque.
    const double alpha = (scroll ? scroll->contentOffset().y : 0) / 100;
    auto name = nameLabel.lock();
    // The item's name appears in the bar only together with the bar: while it is hidden, or
    // without a name label, the title is empty.
    DetailPageBar::apply(*this, hidden, alpha, hidden || !name ? std::string() : name->text());
    setNeedsStatusBarAppearanceUpdate();
}

void MediaServerItemDetailVC::restoreNavigationBar() {
    if (auto nav = navigationController())
        DetailPageBar::applyOpaque(*nav, UINavigationBarAppearance::BackgroundEffect::none);
    setNeedsStatusBarAppearanceUpdate();
}

void MediaServerItemDetailVC::viewWillDisappear(bool animated) {
    UIViewController::viewWillDisappear(animated);
    // The local shared pointer keeps the controller alive during the call below. If it has already
    // gone, or is of another class, a null pointer is passed on.
    auto held = shownIn_.lock();
    DetailPageBar::pageWillDisappear(*this, dynamic_cast<UINavigationController*>(held.get()), animated,
                                     navigationBarHidden, contentScrollView.lock());
}

namespace {

// An equal value is not written. The caller runs at the start of a layout pass, and changing a
// constraint asks for another layout, so needless writes could set off repeated passes.
void setConstant(const std::shared_ptr<NSLayoutConstraint>& constraint, double value) {
    if (constraint && constraint->constant() != value) constraint->setConstant(value);
}

bool isPad() { return UIDevice::current().userInterfaceIdiom() == UIUserInterfaceIdiom::pad; }

// Everything but the two landscape orientations, including face up, face down and unknown, counts
// as not landscape.
bool isLandscape() {
    const auto orientation = CXUtils::currentDeviceOrientation();
    return orientation == UIDeviceOrientation::landscapeLeft || orientation == UIDeviceOrientation::landscapeRight;
}

// The main window's share of the screen's width on a tablet, else 1.
double splitRatio() {
    if (!isPad()) return 1;
    auto window = KitFoundation::mainWindow();
    const double screen = UIScreen::main()->bounds().width();
    // Without a window, or with a screen width that cannot be divided by, the window counts as
    // full width.
    if (!window || screen <= 0) return 1;
    // A window 512 points wide on a screen of 1024 gives 0.5.
    return window->frame().width() / screen;
}

} // namespace

void MediaServerItemDetailVC::viewWillLayoutSubviews() {
    UIViewController::viewWillLayoutSubviews();
    // The section sizes depend on the window's share of the screen and on the orientation. Without
    // invalidation the collection view could go on using sizes worked out for the previous window.
    if (auto collection = contentCollectionView.lock())
        if (collection->layout()) collection->layout()->invalidateLayout();
    if (!isPad()) {
        // A view 400 points wide gives a button of 180. On this branch the top view's constraint
        // is left alone.
        setConstant(playButtonWidthConstraint, 0.45 * view()->frame().width());
        return;
    }
    auto window = view()->window();
    // The tablet button is capped: a window of 400 points gives 180, one of 800 would give 360 and
    // is held at 200. Before the view is in a window the width is 0.
    setConstant(playButtonWidthConstraint, window ? std::min(0.45 * window->frame().width(), 200.0) : 0);
    auto main = KitFoundation::mainWindow();
    const double screen = UIScreen::main()->bounds().width();
    if (!main || screen <= 0) return;
    const double h = main->frame().height();
    // The value is in points: the window's share of the width times three quarters of its height
    // in landscape, or a third in portrait. On a screen of 1024 by 768 in landscape a full window
    // gives 576, and one half as wide but equally high gives 288.
    setConstant(topViewRatioConstraint, main->frame().width() / screen * (isLandscape() ? 0.75 * h : h / 3));
}

void MediaServerItemDetailVC::updatePlayButtonTitle() {
    auto button = playBtn.lock();
    if (!button) return;
    // The resume title needs both a resumable item and a setting other than 2; 1 is passed as the
    // fallback for the setting. Changing the setting alone does not alter the button until this
    // method runs again.
    const bool resume = mediaResumeable_ && CXDefaults::integer("resumePlaySetType", 1) != 2;
    button->setTitle(localized(resume ? "MediaItemDetail.Btn.Resume" : "MediaItemDetail.Btn.Play"),
                     UIControlState::normal);
}

// ---- Section layout --------------------------------------------------------------------------

double MediaServerItemDetailVC::sectionDivisor(std::optional<MediaDetailType> kind, bool pad, bool landscape,
                                               double ratio) {
    // The numbers say how many cells fit across the section. A fractional one leaves the next cell
    // partly in view: 2.4 shows two whole episodes and part of a third.
    struct Row {
        double phone, padPortrait, padLandscape;
    };
    Row row{1, 1, 1};
    if (kind) switch (*kind) {
        case MediaDetailType::tvEpisodes: row = {2.4, 4.8, 6.4}; break;
        case MediaDetailType::casts: row = {6, 12, 16}; break;
        case MediaDetailType::collectionItems:
        case MediaDetailType::relatedItems: row = {4, 8, 10}; break;
        case MediaDetailType::mediaStreams: row = {1.6, 4, 6}; break;
        case MediaDetailType::additionalParts: row = {2, 4, 6}; break;
        }
    const double d = pad ? (landscape ? row.padLandscape : row.padPortrait) : row.phone;
    // On a tablet the count shrinks with the window, which keeps the cells about the same size.
    // Casts in landscape are 16 across a full window, 64 points each at 1024 before insets; in a
    // 512 point window the ratio of 0.5 gives 8 across, again 64. Phones ignore the ratio, and a
    // missing kind gets the full width.
    return kind ? (pad ? ratio : 1) * d : 1;
}

// The factor is a cell's height divided by its width: below 1 the cell is wider than high, as for
// episodes, above 1 it is higher than wide, as for casts.
double MediaServerItemDetailVC::sectionHeightFactor(std::optional<MediaDetailType> kind, bool pad, bool landscape) {
    if (!kind) return 1;
    switch (*kind) {
    case MediaDetailType::tvEpisodes:
    case MediaDetailType::additionalParts: return 24.0 / 35.0;
    case MediaDetailType::casts: return 125.0 / 66.0;
    case MediaDetailType::collectionItems: return 20.0 / 11.0;
    case MediaDetailType::relatedItems: return 87.0 / 44.0;
    case MediaDetailType::mediaStreams: return pad ? (landscape ? 2.0 : 1.85) : 1.6;
    }
    return 1;
}

std::shared_ptr<NSCollectionLayoutSection> MediaServerItemDetailVC::sectionLayout(int sectionIndex) {
    // The index may no longer have a section behind it. The kind is then empty, and a plain
    // full-width layout is returned instead of a failure.
    const auto row = (*detailTypeSections)[sectionIndex];
    const std::optional<MediaDetailType> kind = row ? std::optional(row->displayType) : std::nullopt;
    const bool pad = isPad(), landscape = isLandscape();
    const double d = sectionDivisor(kind, pad, landscape, splitRatio());
    // A window of zero width makes the ratio, and with it the divisor, 0. The guard then uses the
    // full width instead of dividing by zero.
    const double w = d > 0 ? 1 / d : 1;
    // This too is a fraction of the width, so the group below uses fractionalWidth for both sides
    // and keeps its shape at any size. Episodes on a phone get w = 1 / 2.4 = 0.417 and h = 24 / 35
    // * 0.417 = 0.286, so 350 available points give a cell of about 146 by 100.
    const double h = sectionHeightFactor(kind, pad, landscape) * w;

    // The item fills its group and each group holds one item, so the group's size is the cell's
    // size and interGroupSpacing is the gap between cells.
    auto item = NSCollectionLayoutItem::make(
        {NSCollectionLayoutDimension::fractionalWidth(1), NSCollectionLayoutDimension::fractionalHeight(1)});
    auto group = NSCollectionLayoutGroup::horizontal(
        {NSCollectionLayoutDimension::fractionalWidth(w), NSCollectionLayoutDimension::fractionalWidth(h)}, {item});
    auto section = NSCollectionLayoutSection::make(group);
    // Makes the section scroll sideways, freely and without snapping to cells, while the page
    // itself scrolls vertically.
    section->orthogonalScrollingBehavior = UICollectionLayoutSectionOrthogonalScrollingBehavior::continuous;
    double spacing = 6;
    if (kind) spacing = (*kind == MediaDetailType::collectionItems || *kind == MediaDetailType::mediaStreams) ? 10 : 12;
    section->interGroupSpacing = spacing;
    // The order is top, leading, bottom, trailing.
    section->contentInsets = {0, 16, 10, 16};
    section->boundarySupplementaryItems.push_back(NSCollectionLayoutBoundarySupplementaryItem::make(
        {NSCollectionLayoutDimension::fractionalWidth(1),
         NSCollectionLayoutDimension::absolute(kind == MediaDetailType::tvEpisodes ? 60 : 48)},
        UICollectionElementKindSectionHeader, NSRectAlignment::topLeading));

    // The count is cast before 1 is subtracted, so an empty list gives -1, which matches no
    // section, rather than wrapping round to a huge unsigned number.
    const bool last = sectionIndex == static_cast<int>(detailTypeSections->count()) - 1;
    const auto pageType = mediaServerItemDetail ? mediaServerItemDetail->type : std::nullopt;
    const bool listPage = pageType == MediaServerItemType::Series || pageType == MediaServerItemType::PlexMovieCollection;
    // The footer belongs to the last section alone. A series or movie collection page goes without
    // it until an episode or movie has been chosen; other pages have it from the start.
    if (last && !(listPage && !currentEpisodeId && !currentMovieId)) {
        const auto [fileText, detailText] = bottomInfoTexts();
        const double width = UIScreen::main()->bounds().width() - 48;
        // An absolute height is needed before the footer view exists, so the texts are measured
        // here. Texts 12 and 24 points high give 60 + 12 + 24 = 96, and an empty text adds
        // nothing. The footer is later filled from the same bottomInfoTexts(), so a change in
        // those texts also calls for a new layout.
        const double footer = 60 + (fileText.empty() ? 0 : height(fileText, width, UIFont::systemFont(10))) +
                              (detailText.empty() ? 0 : height(detailText, width, UIFont::systemFont(10, UIFont::Weight::medium)));
        section->boundarySupplementaryItems.push_back(NSCollectionLayoutBoundarySupplementaryItem::make(
            {NSCollectionLayoutDimension::fractionalWidth(1), NSCollectionLayoutDimension::absolute(footer)},
            UICollectionElementKindSectionFooter, NSRectAlignment::bottomLeading));
    }
    return section;
}

// ---- Data source -----------------------------------------------------------------------------

int MediaServerItemDetailVC::numberOfSections(UICollectionView&) { return static_cast<int>(detailTypeSections->count()); }

// A section that no longer exists reports no items.
int MediaServerItemDetailVC::numberOfItemsInSection(UICollectionView&, int section) {
    auto row = (*detailTypeSections)[section];
    return row ? static_cast<int>(row->items.size()) : 0;
}

namespace {

template <typename T> const T* itemAt(const MediaDetailTypeSection& section, int row) {
    if (row < 0 || row >= static_cast<int>(section.items.size())) return nullptr;
    // The pointer form of any_cast returns null for an entry of another type instead of throwing.
    // The result points into the section's own storage, so callers keep the section in a local for
    // as long as they use it.
    return std::any_cast<T>(&section.items[static_cast<size_t>(row)]);
}

bool rowInside(const MediaDetailTypeSection& section, int row) {
    return row >= 0 && row < static_cast<int>(section.items.size());
}

// Gives the first match, or nothing when no id is set or the id is not in the list. An empty
// result compares unequal to any row number, so callers that test a row against it mark no cell as
// selected.
std::optional<int> positionOf(const std::vector<MediaServerItem>& list, const std::optional<std::string>& id) {
    if (!id) return std::nullopt;
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].id == *id) return static_cast<int>(i);
    return std::nullopt;
}

} // namespace

// The section's displayType decides both the cell class and the type expected inside the std::any
// entries. Where the two do not agree, the plain cell is returned.
std::shared_ptr<UICollectionViewCell> MediaServerItemDetailVC::cellForItemAt(UICollectionView& collection,
                                                                            const IndexPath& indexPath) {
    auto plain = [&] { return collection.dequeueReusableCell("default", indexPath); };
    auto row = (*detailTypeSections)[indexPath.section];
    if (!row) return plain();
    auto weak = weakSelf();
    const bool inside = rowInside(*row, indexPath.item);
    switch (row->displayType) {
    case MediaDetailType::tvEpisodes: {
        auto cell = std::dynamic_pointer_cast<MediaDetailEpisodeCell>(
            collection.dequeueReusableCell(MediaDetailEpisodeCell::className, indexPath));
        // An index past the section's items returns the dequeued cell unfilled, so nothing is read
        // out of range.
        if (!cell || !inside) return cell ? cell : plain();
        auto episode = itemAt<MediaServerItem>(*row, indexPath.item);
        if (!episode) return plain();
        // Cells are reused, so the picture from the last use is cleared first. The page's first
        // backdrop is preferred, and its primary image stands in when there are no backdrops.
        cell->backgroundImage.reset();
        if (mediaServerItemDetail) {
            if (!mediaServerItemDetail->backdropImages.empty()) cell->backgroundImage = mediaServerItemDetail->backdropImages.front();
            else cell->backgroundImage = mediaServerItemDetail->primaryImage;
        }
        cell->setMediaServerEpisodeInfo(*episode);
        // Selection is worked out from the id each time and not stored by row, so the mark follows
        // the episode if its position changes.
        cell->setSelected(positionOf(episodesList, currentEpisodeId) == indexPath.item);
        // The collection view keeps cells for reuse, so the closure holds the page weakly. It
        // passes no episode on to play().
        cell->doubleClick = [weak] {
            if (auto self = weak.lock()) self->play();
        };
        return cell;
    }
    case MediaDetailType::casts: {
        auto cell = std::dynamic_pointer_cast<MediaDetailCastCell>(
            collection.dequeueReusableCell(MediaDetailCastCell::className, indexPath));
        if (!cell || !inside) return cell ? cell : plain();
        auto person = itemAt<MediaServerPeople>(*row, indexPath.item);
        if (!person) return plain();
        cell->setMediaServerPeople(*person);
        return cell;
    }
    case MediaDetailType::collectionItems: {
        auto cell = std::dynamic_pointer_cast<MediaServerItemVerticalCell>(
            collection.dequeueReusableCell(MediaServerItemVerticalCell::className, indexPath));
        if (!cell || !inside) return cell ? cell : plain();
        auto movie = itemAt<MediaServerItem>(*row, indexPath.item);
        if (!movie) return plain();
        cell->configure(*movie);
        cell->setCellSelected(positionOf(moviesList, currentMovieId) == indexPath.item);
        cell->doubleClick = [weak] {
            if (auto self = weak.lock()) self->play();
        };
        return cell;
    }
    case MediaDetailType::relatedItems: return plain();
    case MediaDetailType::mediaStreams: {
        auto cell = std::dynamic_pointer_cast<MediaStreamItemCell>(
            collection.dequeueReusableCell(MediaStreamItemCell::className, indexPath));
        if (!cell || !inside) return cell ? cell : plain();
        auto stream = itemAt<MediaServerMediaStream>(*row, indexPath.item);
        if (!stream) return plain();
        cell->setMediaServerMediaStream(*stream);
        return cell;
    }
    case MediaDetailType::additionalParts: {
        auto cell = std::dynamic_pointer_cast<MediaServerAdditionalPartCell>(
            collection.dequeueReusableCell(MediaServerAdditionalPartCell::className, indexPath));
        if (!cell || !inside) return cell ? cell : plain();
        auto part = itemAt<MediaServerItem>(*row, indexPath.item);
        if (!part) return plain();
        // updateUI() takes no arguments, so the type and the item are put in the cell before it is
        // called.
        cell->mediaServerType = mediaServerType;
        cell->mediaServerItem = *part;
        cell->updateUI();
        return cell;
    }
    }
    return plain();
}

std::shared_ptr<UICollectionReusableView> MediaServerItemDetailVC::viewForSupplementaryElementOfKind(
    UICollectionView& collection, const std::string& kind, const IndexPath& indexPath) {
    auto plain = [] { return std::make_shared<UICollectionReusableView>(); };
    if (kind == UICollectionElementKindSectionFooter) {
        auto footer = std::dynamic_pointer_cast<MediaDetailBottomInfoView>(
            collection.dequeueReusableSupplementaryView(kind, MediaDetailBottomInfoView::className, indexPath));
        if (!footer) return plain();
        // The same source that sectionLayout() measured, which keeps the text and the height
        // reserved for it in step.
        const auto [fileText, detailText] = bottomInfoTexts();
        if (auto l = footer->fileNameLabel.lock()) l->setText(fileText);
        if (auto l = footer->detailInfoLabel.lock()) l->setText(detailText);
        return footer;
    }
    if (kind != UICollectionElementKindSectionHeader) return plain();
    auto row = (*detailTypeSections)[indexPath.section];
    if (!row) return plain();
    auto header = std::dynamic_pointer_cast<MediaDetailHeaderView>(
        collection.dequeueReusableSupplementaryView(kind, MediaDetailHeaderView::className, indexPath));
    if (!header) return plain();
    // A reused header may still carry the actions of an episodes section. Clearing them first
    // keeps, for example, a casts header from changing the season.
    header->mediaDetailSelectSeasonAction = nullptr;
    header->viewAllAction = nullptr;
    auto weak = weakSelf();
    if (row->displayType == MediaDetailType::tvEpisodes) {
        // Set explicitly because the other kinds hide this button, and a reused header can arrive
        // with it hidden.
        if (auto b = header->viewAllBtn.lock()) b->setHidden(false);
        const auto season = currentSeason();
        header->configure(MediaDetailType::tvEpisodes, season ? season->name : std::string(), seasonsList,
                          currentSeasonId);
        // The index is a position in seasonsList. The list may have changed since the header was
        // filled, and selectSeason() checks the range before using it.
        header->mediaDetailSelectSeasonAction = [weak](int64_t index) {
            if (auto self = weak.lock()) self->selectSeason(static_cast<int>(index));
        };
        header->viewAllAction = [weak] {
            if (auto self = weak.lock()) self->showAllEpisodes();
        };
        return header;
    }
    if (auto b = header->viewAllBtn.lock()) b->setHidden(true);
    // The leading :: is needed: within its own initialiser the bare name would mean the string
    // being declared, not the free function.
    const std::string title = row->displayType == MediaDetailType::relatedItems ? std::string() : ::title(row->displayType);
    header->configure(row->displayType, title, std::vector<int64_t>{}, std::nullopt);
    return header;
}

// ---- Taps ------------------------------------------------------------------------------------

void MediaServerItemDetailVC::didSelectItemAt(UICollectionView&, const IndexPath& indexPath) {
    const auto count = static_cast<int>(detailTypeSections->count());
    // Taps are checked against the present section list, which may differ from the one the cells
    // were drawn from.
    if (indexPath.section < 0 || indexPath.section >= count) return;
    auto row = (*detailTypeSections)[indexPath.section];
    if (!row || !rowInside(*row, indexPath.item)) return;
    auto board = UIStoryboard::named("MediaServer");
    auto nav = navigationController();
    switch (row->displayType) {
    case MediaDetailType::tvEpisodes:
        if (auto episode = itemAt<MediaServerItem>(*row, indexPath.item)) {
            // A tap on an episode stays on this page. It only moves the chosen id, from which
            // currentEpisode() and focusItem() find the entry when next asked.
            currentEpisodeId = episode->id;
            reloadUI(false);
        }
        return;
    case MediaDetailType::collectionItems:
        if (auto movie = itemAt<MediaServerItem>(*row, indexPath.item)) {
            currentMovieId = movie->id;
            reloadUI(false);
        }
        return;
    case MediaDetailType::casts: {
        auto person = itemAt<MediaServerPeople>(*row, indexPath.item);
        auto browser = std::dynamic_pointer_cast<MediaServerBrowserVC>(
            board ? board->instantiateViewController(MediaServerBrowserVC::className) : nullptr);
        if (!person || !browser || !nav) return;
        // The browser's fields are filled before the push, since pushing is what brings its view
        // up.
        browser->mediaServerFileProvider = mediaServerFileProvider;
        browser->plexServerFileProvider = plexServerFileProvider;
        browser->mediaServerType = mediaServerType;
        browser->people = *person;
        browser->plexSectionId = mediaServerItemDetail ? mediaServerItemDetail->librarySectionID : std::nullopt;
        browser->hidesBottomBarWhenPushed = true;
        nav->pushViewController(browser, true);
        return;
    }
    case MediaDetailType::additionalParts: {
        auto part = itemAt<MediaServerItem>(*row, indexPath.item);
        auto page = std::dynamic_pointer_cast<MediaServerItemDetailVC>(
            board ? board->instantiateViewController(className) : nullptr);
        if (!part || !page || !nav) return;
        // These must be set before the push. Loading the new page's view runs setupUI(), which
        // reads mediaServerType to pick the buttons and starts the first load.
        page->mediaServerFileProvider = mediaServerFileProvider;
        page->plexServerFileProvider = plexServerFileProvider;
        page->mediaServerItem = *part;
        page->mediaServerType = mediaServerType;
        page->hidesBottomBarWhenPushed = true;
        // The bar does not stay hidden: the new page's viewWillAppear() shows it again.
        nav->setNavigationBarHidden(true, true);
        nav->pushViewController(page, true);
        return;
    }
    case MediaDetailType::relatedItems:
    case MediaDetailType::mediaStreams: return;
    }
}

// The new season id is set at once and the episodes are fetched in the background. The answer is
// then accepted or the id put back on the main queue, depending on which season is chosen by then.
void MediaServerItemDetailVC::selectSeason(int index) {
    dispatchPrecondition(DispatchPredicate::onQueue(DispatchQueue::main()));
    if (index < 0 || index >= static_cast<int>(seasonsList.size()) || !mediaServerItemDetail) return;
    // The ids are copied here on the main queue, so the worker has no need to read the page's own
    // fields.
    const std::string seriesId = mediaServerItemDetail->id;
    const std::string seasonId = seasonsList[static_cast<size_t>(index)].id;
    // The season shown now: put back when the chosen one's episodes do not arrive, so that the
    // header, the pull-down and the season marks never name a season whose episodes are not listed.
    const auto shownSeasonId = currentSeasonId;
    lastSeasonId = currentSeasonId;
    currentSeasonId = seasonId;
    ProgressHUD::show();
    // The worker gets its own references to the providers and only a weak one to the page, so a
    // page closed meanwhile is not kept alive by a slow request.
    auto emby = mediaServerFileProvider;
    auto plex = plexServerFileProvider;
    auto weak = weakSelf();
    ++runningLoads_;
    DispatchQueue::global(DispatchQueue::QoS::defaultQoS)->async([weak, emby, plex, seriesId, seasonId, shownSeasonId] {
        std::optional<std::vector<MediaServerItem>> episodes;
        // With neither provider present the result stays empty and is handled like a failed
        // request.
        if (emby || plex) {
            auto group = DispatchGroup::make();
            group->enter();
            // Holding episodes by reference works because wait() below keeps this block's frame
            // alive until the callback has left the group. The callback must therefore come
            // exactly once: without it the worker waits for good, and a second one would leave a
            // group that is no longer entered.
            auto done = [&episodes, group](std::optional<std::vector<MediaServerItem>> list) {
                episodes = std::move(list);
                group->leave();
            };
            // The first provider is asked by series and season, Plex by the season's id alone. The
            // second callback value is not looked at; failure shows only as a missing list.
            if (emby) emby->getEpisodes(seriesId, seasonId, [done](auto list, auto) mutable { done(std::move(list)); });
            else plex->getChildren(seasonId, [done](auto list) mutable { done(std::move(list)); });
            // This blocks the background worker, not the main queue, and turns the callback into a
            // plain result for the steps that follow.
            group->wait();
        }
        DispatchQueue::main()->async([weak, episodes = std::move(episodes), seasonId, shownSeasonId]() mutable {
            auto self = weak.lock();
            if (!self) return;
            --self->runningLoads_;
            if (episodes) {
                // Only while that season is still the chosen one: a later choice wins.
                if (self->currentSeasonId == seasonId) {
                    self->episodesList = std::move(*episodes);
                    // The chosen episode and the media sources belonged to the previous season.
                    // They are cleared before selectDefaultMediaSource() runs, so that it does not
                    // start from the old choice.
                    self->currentEpisodeId.reset();
                    self->selectedMediaSource.reset();
                    self->mediaServerMediaSourceList.clear();
                    self->selectDefaultMediaSource();
                }
            } else if (self->currentSeasonId == seasonId) {
                self->currentSeasonId = shownSeasonId;
                self->lastSeasonId.reset();
            }
            // Runs for every outcome that reaches a living page: a new list, a failed request or
            // an answer that came too late.
            self->reloadUI(true);
        });
    });
}

void MediaServerItemDetailVC::showAllEpisodes() {
    auto board = UIStoryboard::named("MediaServer");
    auto browser = std::dynamic_pointer_cast<MediaServerBrowserVC>(
        board ? board->instantiateViewController(MediaServerBrowserVC::className) : nullptr);
    auto nav = navigationController();
    if (!browser || !nav) return;
    if (mediaServerItemDetail) {
        browser->titleName = mediaServerItemDetail->name;
        // With a season found, the title is the page's item name, a space and the season's name;
        // otherwise the name alone stays.
        if (auto season = currentSeason()) browser->titleName = mediaServerItemDetail->name + " " + season->name;
        browser->plexSectionId = mediaServerItemDetail->librarySectionID;
    }
    browser->mediaServerFileProvider = mediaServerFileProvider;
    browser->plexServerFileProvider = plexServerFileProvider;
    browser->mediaServerType = mediaServerType;
    // The browser is handed the episodes already loaded for the current season.
    browser->subMediaServerItems = episodesList;
    browser->hidesBottomBarWhenPushed = true;
    nav->pushViewController(browser, true);
}

// ---- Progress notices ----------------------------------------------------------------------

void MediaServerItemDetailVC::mediaItemProgressChanged(const Notification& notification) {
    // The entries live on the main queue, so the change is applied there.
    auto weak = weakSelf();
    // The notification is captured by value, because the reference given to the handler need not
    // outlive its call.
    DispatchQueue::main()->async([weak, notification] {
        if (auto self = weak.lock()) self->applyProgressChange(notification);
    });
}

void MediaServerItemDetailVC::applyProgressChange(const Notification& notification) {
    dispatchPrecondition(DispatchPredicate::onQueue(DispatchQueue::main()));
    // Returns null when the key is missing or holds another type. The unnamed pointer argument is
    // there only to let the compiler deduce T.
    auto value = [&]<typename T>(const char* key, T*) -> const T* {
        auto at = notification.userInfo.find(key);
        return at == notification.userInfo.end() ? nullptr : std::any_cast<T>(&at->second);
    };
    // The stored type must match exactly: an int 1 is not found as a double and gives null.
    const double* progress = value("progress", static_cast<double*>(nullptr));
    const std::string* id = value("mediaServerItemId", static_cast<std::string*>(nullptr));
    if (progress && id) {
        // A progress of 0.4 is stored as it is and isPlayed stays untouched. Exactly 1 marks the
        // entry as played and sets its progress back to 0; 0.99 does not.
        auto apply = [&](MediaServerItem& entry) {
            entry.progress = *progress;
            if (*progress == 1) {
                entry.isPlayed = true;
                entry.progress = 0;
            }
        };
        // The type comes from the item the page was opened with, not from the loaded detail. It
        // decides which one place is updated: the episodes, the movies or the detail itself. An id
        // not found there changes nothing.
        const auto type = mediaServerItem ? mediaServerItem->type : std::nullopt;
        auto inList = [&](std::vector<MediaServerItem>& list) {
            auto at = std::find_if(list.begin(), list.end(), [&](const auto& e) { return e.id == *id; });
            if (at != list.end()) apply(*at);
        };
        if (type == MediaServerItemType::Series || type == MediaServerItemType::Season ||
            type == MediaServerItemType::Episode)
            inList(episodesList);
        else if (type == MediaServerItemType::PlexMovieCollection)
            inList(moviesList);
        else if (mediaServerItemDetail && mediaServerItemDetail->id == *id)
            apply(*mediaServerItemDetail);
    }
    // Runs even when the notice had no usable progress or id, or matched no entry.
    reloadUI(false);
}

// Returns a copy, so changing the result does not change seasonsList.
std::optional<MediaServerItem> MediaServerItemDetailVC::currentSeason() const {
    if (auto at = positionOf(seasonsList, currentSeasonId)) return seasonsList[static_cast<size_t>(*at)];
    return std::nullopt;
}

std::optional<MediaServerItem> MediaServerItemDetailVC::currentEpisode() const {
    if (auto at = positionOf(episodesList, currentEpisodeId)) return episodesList[static_cast<size_t>(*at)];
    return std::nullopt;
}

// A chosen episode or movie takes precedence over the series or collection around it. If none is
// chosen, or its id is no longer in the list, the page's own item is returned; before the detail
// has loaded there is no result.
std::optional<MediaServerItem> MediaServerItemDetailVC::focusItem() const {
    if (!mediaServerItemDetail) return std::nullopt;
    if (mediaServerItemDetail->type == MediaServerItemType::Series)
        if (auto episode = currentEpisode()) return episode;
    if (mediaServerItemDetail->type == MediaServerItemType::PlexMovieCollection)
        if (auto at = positionOf(moviesList, currentMovieId)) return moviesList[static_cast<size_t>(*at)];
    return mediaServerItemDetail;
}
