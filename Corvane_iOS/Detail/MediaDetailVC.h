#pragma once
// The library's detail page of one tile: a movie, a collection, a show, season or episode, or a
// plain video. A header (picture, logo, title line, facts, overview, buttons) over one
// collection view of sideways rows (episodes, cast and crew, collection movies, related
// items), both in one vertical scroll view whose offset fades the navigation bar in.
//
// Main queue only, except the store read of the delayed load, which runs on the global default
// queue with a copy of the tile taken on the main queue; its result is assigned on the main
// queue just before the refresh. The delayed load and the rows' layout hold the page weakly: a
// load that ends after the page is gone does nothing.

#include "Corvane_iOS/App/Foundation/ThreadSafeArray.h"
#include "Corvane_iOS/Model/DisplayMediaItem.h"
#include "Corvane_iOS/Model/DisplayMediaItemDetail.h"
#include "Corvane_iOS/Model/MediaItemCreditInfo.h"
#include "Corvane_iOS/Model/MediaItemTVSeasonInfo.h"
#include "Corvane_iOS/Model/MediaType.h"
#include "Corvane_iOS/Model/PlaylistPlayableMediaItem.h"
#include "Corvane_iOS/Model/SmallDisplayRecords.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/UIKit/NSLayoutConstraint.h"
#include "Platform/UIKit/UICollectionView.h"
#include "Platform/UIKit/UIKeyCommand.h"
#include "Platform/UIKit/UIScrollView.h"
#include "Platform/UIKit/UIViewController.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class CXProgressBar;
class NSCollectionLayoutSection;
class UIBarButtonItem;
class UIButton;
class UIControl;
class UIImageView;
class UILabel;
class UIMenu;
class UIStackView;

// The page's vertical scroll view: tells its owner of every change of offset.
class MediaDetailScrollView : public UIScrollView {
public:
    using UIScrollView::UIScrollView;
    std::function<void(UIScrollView&)> didScroll;
    void setContentOffset(CGPoint offset, bool animated = false) override;
};

// What a row is laid out with: tiles across the row's width, tile height over width, spacing.
struct MediaDetailRowMetrics {
    double tilesPerRow = 1;
    double heightRatio = 1;
    double spacing = 12;
};

class MediaDetailVC : public UIViewController, public UICollectionViewDataSource, public UICollectionViewDelegate {
public:
    static constexpr const char* className = "MediaDetailVC";
    MediaDetailVC();
    ~MediaDetailVC() override;

    // ---- Outlets (the interface file's views; the view tree owns them) ---------------------
    std::weak_ptr<UIImageView> posterImgView;
    std::weak_ptr<MediaDetailScrollView> contentScrollView;
    std::weak_ptr<UILabel> mediaNameLabel;
    std::weak_ptr<UIStackView> watchedStackView;
    std::weak_ptr<UIStackView> ratingStackView;
    std::weak_ptr<UILabel> ratingLabel;
    std::weak_ptr<UILabel> durationLabel;
    std::weak_ptr<UILabel> resolutionLabel;
    std::weak_ptr<UILabel> releaseDateLabel;
    std::weak_ptr<UILabel> genresLabel;
    std::weak_ptr<UIView> certificationView;
    std::weak_ptr<UILabel> certificationLabel;
    std::weak_ptr<UILabel> countryLabel;
    std::weak_ptr<UILabel> overviewLabel;
    std::weak_ptr<UILabel> countLabel;
    std::weak_ptr<UIButton> overviewExpandBtn;
    std::weak_ptr<UIButton> playBtn;
    std::weak_ptr<UIView> mediaSourceView;
    std::weak_ptr<UIButton> mediaSourceBtn;
    std::weak_ptr<UIButton> addFavoriteBtn;
    std::weak_ptr<UIButton> addPlaylistBtn;
    std::weak_ptr<UIButton> addFlagBtn;
    std::weak_ptr<UIImageView> logoImgView;
    std::weak_ptr<UICollectionView> contentCollectionView;
    std::weak_ptr<CXProgressBar> progressView;
    std::weak_ptr<UIView> topView;
    std::weak_ptr<UIView> spoilerView;
    std::weak_ptr<UIView> notFoundView;
    std::shared_ptr<NSLayoutConstraint> collectionHeightConstraint;
    std::shared_ptr<NSLayoutConstraint> playButtonWidthConstraint;
    std::shared_ptr<NSLayoutConstraint> topViewRatioConstraint;

    // ---- State ------------------------------------------------------------------------------
    bool mediaEditable = false;
    bool mediaResumeable() const { return mediaResumeable_; }
    // Every assignment also sets the play button's title.
    void setMediaResumeable(bool value);
    std::optional<DisplayMediaItem> displayMediaItem;
    std::optional<DisplayMediaItemDetail> displayMediaItemDetail;
    std::optional<int> selectedEpisodeIndex;
    std::optional<int> selectedCollectionMovieIndex;
    std::optional<std::string> relatedDisplayItemsTitle;
    std::vector<DisplayMediaItem> relatedDisplayItems;
    std::optional<MediaDisplayType> fromDisplayType;
    std::shared_ptr<ThreadSafeArray<MediaDetailTypeSection>> detailTypeSections;
    std::optional<MediaItemSource> selectedMediaItemSource;
    std::optional<int> selectedRelatedItemIndex;
    const int kMaxOverviewLines = 3;
    bool navigationBarHidden = true;
    bool hasPlayedEpisode = false;
    bool hasMediaItem = false;

    // ---- Life cycle -------------------------------------------------------------------------
    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewWillLayoutSubviews() override;
    UIStatusBarStyle preferredStatusBarStyle() const override;
    // Escape goes back, as the bar's back button does, while the page is on top.
    bool canBecomeFirstResponder() const override { return true; }
    std::vector<UIKeyCommand> keyCommands() const override;
    void scrollViewDidScroll(UIScrollView& scrollView);

    // ---- Frame ------------------------------------------------------------------------------
    void setupViews();
    // 0.2 s from now the store is read for the tile as it is now, then the page refreshes.
    void loadDisplayMediaItemDetail();
    // Always asynchronous on the main queue, so refreshes asked in one turn run one by one.
    void refreshPage();
    void updateNavigationBarAppearance(bool hidden);
    // Refreshes that have run to their end (tests wait on it).
    int completedRefreshCount() const { return completedRefreshes_; }
    // Loads scheduled and not yet assigned.
    int pendingLoadCount() const { return pendingLoads_; }

    // ---- Header -----------------------------------------------------------------------------
    void updateContent();
    void updatePlayButtonTitle();

    // ---- Rows -------------------------------------------------------------------------------
    void reloadSections();
    std::shared_ptr<NSCollectionLayoutSection> makeSectionLayout(int sectionIndex);
    static MediaDetailRowMetrics rowMetrics(MediaDetailType type, bool pad, bool landscape, double windowShare);
    // The window's share of the screen's width on a tablet with a window, else 1.
    static double windowShare();
    static bool isLandscape();
    // Directors first, every other credit in its order.
    static void sortCreditsDirectorsFirst(std::vector<MediaItemCreditInfo>& credits);
    void selectSeason(int64_t seasonNumber);
    void showAllEpisodes(const std::vector<MediaItemTVEpisodeInfo>& items);
    // The double tap on a highlighted tile.
    void doubleClickPlay();

    int numberOfSections(UICollectionView&) override;
    int numberOfItemsInSection(UICollectionView&, int section) override;
    std::shared_ptr<UICollectionViewCell> cellForItemAt(UICollectionView&, const IndexPath&) override;
    std::shared_ptr<UICollectionReusableView> viewForSupplementaryElementOfKind(UICollectionView&,
                                                                              const std::string& kind,
                                                                              const IndexPath&) override;
    void didSelectItemAt(UICollectionView&, const IndexPath&) override;

    // ---- Versions, file texts, button states (main queue) -----------------------------------
    // The bar's menu button while the item can be edited.
    void updateNavigationItems();
    // The pull-down of the item's files; hidden, and no version chosen, below two files.
    void updateMediaSourceMenu(const MediaItem& mediaItem);
    void selectMediaItemSource(const MediaItemSource& source);
    // The footer's texts for the chosen file; both empty without one.
    void updateFileInfoText(std::string& fileText, std::string& detailText) const;
    // Selected when every item is watched (an empty list counts as all).
    void updateFlagButtonState(const std::vector<MediaItem>& mediaItems);
    void updatePlaylistButtonState(const std::vector<DisplayMediaItem>& items);
    void updateFavoriteButtonState(const std::optional<DisplayMediaItem>& item);

    // ---- Downloads ------------------------------------------------------------------------
    // A sheet with one entry per version of the item.
    void showDownloadOptions(const MediaItem& mediaItem);
    void downloadVersion(const UUID& mediaItemId);
    // Queues the items; the progress HUD the caller showed is dismissed when the manager answers.
    void addDownloads(const std::vector<MediaItem>& mediaItems);

    // ---- Watched state and the notices the page follows ----------------------------------
    // Writes every file and version of the items; only a write the store took is sent to Trakt
    // and announced. False when the store refused it.
    bool updateWatchedState(bool watched, const std::vector<MediaItem>& mediaItems, const std::vector<int64_t>& tmdbIDs);
    // After a mark: the related row opened from a play-state row (unwatched, watched, recently
    // played) drops the tiles that row no longer holds, as the row itself does.
    void dropRelatedItemsGoneFromTheirRow();
    void playlistChanged();
    void handleMediaMetadataChanged(const Notification& notification);
    void recentlyPlayedUpdated(const Notification& notification);

    // ---- Actions --------------------------------------------------------------------------
    // Hands the chosen file and its up-next list to the launcher; nothing when there is none.
    void playAction(UIControl* sender);
    void addFavoriteAction(UIControl* sender);
    void addPlaylistAction(UIControl* sender);
    void addFlagAction(UIControl* sender);
    void overviewExpandBtnAction(UIControl* sender);

    // The bar button with the page menu, and the menu, built afresh from the page's state on
    // every read.
    std::shared_ptr<UIBarButtonItem> moreMenuItem();
    std::shared_ptr<UIMenu> moreMenu();
    // The menu's actions.
    void editInfoAction();
    void downloadAction();
    void markAction(bool watched);
    void switchMetadataAction();
    void shareAction();
    // The app's page: the base address, the locale's region ("us" without one), the page path.
    static std::string shareLink();
    void refreshAction();
    void removeAction();

    // The launcher and the Trakt mark: the real ones unless a test records the calls.
    using MediaItemPlayer = std::function<void(const std::shared_ptr<UIViewController>& from, const MediaItem& mediaItem,
                                               std::vector<PlaylistPlayableMediaItem> playlist)>;
    static MediaItemPlayer& mediaItemPlayer();
    using TraktWatchedSync = std::function<void(bool isWatched, MediaType type, const std::vector<int64_t>& tmdbIDs)>;
    static TraktWatchedSync& traktWatchedSync();

private:
    std::weak_ptr<MediaDetailVC> weakSelf();
    void fillMovieFacts(const MediaItem& item);
    void fillFileFacts(const MediaItem& item);
    void fillMoviePicture(const MediaItem& item);
    bool fillLocalThumbnail(const MediaItem& item);
    void fillProgress(const MediaItem& item);
    void showOverview(const std::string& text);
    void fillMovie();
    void fillCollection();
    void fillVideo();
    void fillShow();
    void finishContent();
    std::shared_ptr<UICollectionReusableView> footerView(UICollectionView& collection, const IndexPath& indexPath);
    void restoreHighlight(std::optional<int> index, MediaDetailType type);
    bool mediaResumeable_ = false;
    int completedRefreshes_ = 0;
    // Set by the page's Refresh: from then on the library's updates (the refresh's side files
    // matched among them) reload the page. Main queue.
    bool reloadOnLibraryUpdates_ = false;
    int pendingLoads_ = 0;
    std::vector<NotificationToken> observers_;
    // The navigation controller the page appeared in: a pop takes the page out of it before
    // the page hears that it disappears, and the bar must still be hidden then.
    std::weak_ptr<UIViewController> shownIn_;
};

// Registers the storyboard "Home" entry "MediaDetailVC" and the page's interface files; idempotent.
void registerMediaDetailInterfaceFiles();
