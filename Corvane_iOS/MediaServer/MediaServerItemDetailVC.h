#pragma once
// The detail page of one object of an Emby-family or Plex server: a movie or video, a series
// (also when opened on a season or an episode), or a Plex movie collection. A header block over
// one collection view of sideways rows (additional parts, episodes, collection movies, cast,
// streams), both in one vertical scroll view whose offset fades the navigation bar in.
//
// Threads: every field of the page lives on the main queue; the field writers assert it. The
// loader runs on a global queue and sends its requests strictly one after another; each answer
// is handed to the main queue, written there in the loader's order, and only then does the next
// request go out. The season change and the progress handler write on the main queue too.
// Workers and completions hold the page weakly.

#include "ArdoFileProvider/MediaServer/MediaServerFileProvider.h"
#include "ArdoFileProvider/MediaServer/PlexServerFileProvider.h"
#include "Corvane_iOS/App/Foundation/ThreadSafeArray.h"
#include "Corvane_iOS/MediaServer/MediaServerItemActions.h"
#include "Corvane_iOS/Model/MediaServer.h"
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
#include <utility>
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
class VideoPlayerVC;

enum class MediaServerDetailStateChangedType { watched, favorite };

// The page's vertical scroll view: tells its owner of every change of offset.
class MediaServerDetailScrollView : public UIScrollView {
public:
    using UIScrollView::UIScrollView;
    std::function<void(UIScrollView&)> didScroll;
    void setContentOffset(CGPoint offset, bool animated = false) override;
};

class MediaServerItemDetailVC : public UIViewController,
                                public UICollectionViewDataSource,
                                public UICollectionViewDelegate {
public:
    static constexpr const char* className = "MediaServerItemDetailVC";
    MediaServerItemDetailVC();
    ~MediaServerItemDetailVC() override;

    // ---- Outlets (the interface file's views; the view tree owns them) ---------------------
    std::weak_ptr<UIView> notFoundStackView;
    std::weak_ptr<UIView> topView;
    std::weak_ptr<MediaServerDetailScrollView> contentScrollView;
    std::weak_ptr<UICollectionView> contentCollectionView;
    std::weak_ptr<UIImageView> mediaBackgroundImageView;
    std::weak_ptr<UIImageView> logoImageView;
    std::weak_ptr<UILabel> nameLabel;
    std::weak_ptr<UIView> spoilerView;
    std::weak_ptr<UIStackView> ratingStackView;
    std::weak_ptr<UILabel> ratingLabel;
    std::weak_ptr<UIStackView> watchedStackView;
    std::weak_ptr<UIStackView> rottenTomatoStackView;
    std::weak_ptr<UIImageView> rottenTomatoImgView;
    std::weak_ptr<UILabel> rottenTomatoLabel;
    std::weak_ptr<UILabel> metaInfoLabel;
    std::weak_ptr<UILabel> genersLabel;
    std::weak_ptr<UIView> cerificationView;
    std::weak_ptr<UILabel> certificationLabel;
    std::weak_ptr<UILabel> overviewLabel;
    std::weak_ptr<UIButton> expandAllBtn;
    std::weak_ptr<CXProgressBar> progressBar;
    std::weak_ptr<UIButton> playBtn;
    std::shared_ptr<NSLayoutConstraint> collectionHeightConstraint;
    std::weak_ptr<UIView> mediaSourceView;
    std::weak_ptr<UIButton> mediaSourceBtn;
    std::weak_ptr<UIButton> addFlagBtn;
    std::weak_ptr<UIButton> addFavBtn;
    std::weak_ptr<UIButton> addToPlaylistBtn;
    std::shared_ptr<NSLayoutConstraint> playButtonWidthConstraint;
    std::shared_ptr<NSLayoutConstraint> topViewRatioConstraint;

    // ---- State (main queue) -----------------------------------------------------------------
    bool navigationBarHidden = true;
    const int kMaxOverviewLines = 3;
    bool isAdministrator = false;
    MediaServerType mediaServerType = MediaServerType::Emby;
    std::shared_ptr<MediaServerFileProvider> mediaServerFileProvider;
    std::shared_ptr<PlexServerFileProvider> plexServerFileProvider;
    std::optional<MediaServerItem> mediaServerItem;
    std::optional<MediaServerItem> mediaServerItemDetail;
    std::vector<MediaServerItem> seasonsList;
    std::vector<MediaServerItem> episodesList;
    std::vector<MediaServerItem> moviesList;
    std::shared_ptr<ThreadSafeArray<MediaDetailTypeSection>> detailTypeSections;
    std::vector<MediaServerMediaSource> mediaServerMediaSourceList;
    std::optional<MediaServerMediaSource> selectedMediaSource;
    std::vector<MediaServerItem> additionalPartsItems;
    std::optional<std::string> lastSeasonId;
    std::optional<std::string> currentSeasonId;
    std::optional<std::string> currentEpisodeId;
    std::optional<std::string> currentMovieId;
    std::function<void(MediaServerDetailStateChangedType)> stateChanged;
    const std::shared_ptr<DispatchQueue> getMediaSourcesQueue;
    bool mediaResumeable() const { return mediaResumeable_; }
    // Every assignment also sets the play button's title.
    void setMediaResumeable(bool value);
    std::shared_ptr<UIBarButtonItem> menuBarItem();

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

    // ---- Screen ----------------------------------------------------------------------------
    void setupUI();
    void setupCollectionView();
    void updateNavigationBar(bool hidden);
    void restoreNavigationBar();
    void updatePlayButtonTitle();
    std::shared_ptr<NSCollectionLayoutSection> sectionLayout(int sectionIndex);
    // Tiles across the section's width for a kind, device, orientation and split ratio.
    static double sectionDivisor(std::optional<MediaDetailType> kind, bool pad, bool landscape, double ratio);
    static double sectionHeightFactor(std::optional<MediaDetailType> kind, bool pad, bool landscape);
    void selectSeason(int index);
    void showAllEpisodes();
    void mediaItemProgressChanged(const Notification& notification);
    void applyProgressChange(const Notification& notification);

    int numberOfSections(UICollectionView&) override;
    int numberOfItemsInSection(UICollectionView&, int section) override;
    std::shared_ptr<UICollectionViewCell> cellForItemAt(UICollectionView&, const IndexPath&) override;
    std::shared_ptr<UICollectionReusableView> viewForSupplementaryElementOfKind(UICollectionView&,
                                                                              const std::string& kind,
                                                                              const IndexPath&) override;
    void didSelectItemAt(UICollectionView&, const IndexPath&) override;

    // ---- Loading and versions --------------------------------------------------------------
    // Blocks until every request has been answered; never on the main queue.
    void loadDetail(bool isFirstLoad);
    void selectDefaultMediaSource();
    void updateMediaSourceView();
    void updateMediaSourceMenu();
    // Refreshes the versions of the current episode; its answer counts only while the episode
    // is still the current one.
    void loadEpisodeSources(const MediaServerItem& episode);
    // The same for the selected movie of a Plex collection, replaced in moviesList by its id.
    void loadMovieSources(const std::string& movieId);
    void showDownloadOptions();
    // Loads still running (tests wait on it).
    int runningLoadCount() const { return runningLoads_; }

    // ---- Drawing ---------------------------------------------------------------------------
    void reloadUI(bool forceReload);
    void renderDetail(bool forceReload);
    void buildDetailSections(bool forceReload);
    std::pair<std::string, std::string> bottomInfoTexts() const;
    // Redraws that have run to their end, and batch updates applied (tests wait on them).
    int completedRenderCount() const { return completedRenders_; }
    int appliedBatchCount() const { return appliedBatches_; }

    // ---- Actions (main queue) -----------------------------------------------------------------
    // On the engine of the settings, with the episode or movie list around the target.
    void play();
    void playInPresentedPlayer(VideoPlayerVC& player, const MediaServerItem& item,
                               const std::vector<MediaServerItem>& list);
    std::shared_ptr<UIMenu> moreMenu();
    void playAction(UIControl* sender);
    void addToPlaylistAction(UIControl* sender);
    void overviewExpandBtnAction(UIControl* sender);
    void addFavStatusAction(UIControl* sender);
    void markPlayedStatusAction(UIControl* sender);
    void addToPlaylist();
    void shareAction();
    // Watched state of one item; nothing when it already has it or the page has no client.
    void setPlayed(bool played, const std::optional<MediaServerItem>& item);
    // The completions of the page's watched and favourite requests (any queue): an error ends
    // the indicator and is logged; a change the server took reloads the page.
    void playedChangeFinished(std::optional<NSError> error);
    void favoriteChangeFinished(std::optional<NSError> error);
    // After a change the server took: one reload at a time, then the opener is told and the
    // indicator ends (main queue).
    void detailStateDidChange(MediaServerDetailStateChangedType change);
    // The mark sheets (by the opened item's kind) and their entries.
    void showMarkWatchedSheet();
    void showMarkUnwatchedSheet();
    void markSelectedEpisode(bool played);
    void markCurrentSeason(bool played);
    void markSelectedMovie(bool played);
    void markAllMovies(bool played);
    // Downloads: the disclaimer once, the user's right, then the sheets by kind.
    void downloadAction();
    void checkDownloadPermission();
    void showEpisodeDownloadMenu();
    void showCollectionDownloadMenu();
    void downloadCurrentVersion();
    void selectVersionToDownload();
    void downloadMediaSource(const MediaServerMediaSource& source);
    void downloadUnwatchedEpisodes();
    void downloadAllEpisodes();
    void downloadAllMovies();
    // One version per item, fetched one after another on getMediaSourcesQueue.
    void loadMediaSources(const std::vector<MediaServerItem>& items);
    void offerCollectedSources(const std::vector<MediaServerMediaSource>& sources, bool hasSeveralVersions);
    void addDownloads(const std::vector<MediaServerMediaSource>& sources);

    // The focus item of the sections and the footer: the current episode of a series, the
    // selected movie of a collection, else the detail.
    std::optional<MediaServerItem> focusItem() const;
    std::optional<MediaServerItem> currentSeason() const;
    std::optional<MediaServerItem> currentEpisode() const;

private:
    std::weak_ptr<MediaServerItemDetailVC> weakSelf();
    MediaServerClients clients() const;
    std::optional<std::pair<MediaServerItem, std::vector<MediaServerItem>>> playTarget() const;
    std::optional<MediaServerMediaSource> playSource(const MediaServerItem& target) const;
    std::optional<MediaServerItem> seasonWithEpisodes() const;
    void startChangeReload();
    void anchorAtTopRight(UIViewController& sheet);
    void showMarkSheet(bool played);
    void sendPlayed(const std::string& itemId, bool played);
    void changeFinished(const std::optional<NSError>& error, MediaServerDetailStateChangedType change);
    void presentDownloadSheet(const std::vector<std::pair<std::string, void (MediaServerItemDetailVC::*)()>>& entries);
    std::vector<MediaServerDetailStateChangedType> pendingChanges_;
    bool changeReloadRunning_ = false;
    void fillHeader(const MediaServerItem& shown);
    void updateCollectionHeight();
    std::shared_ptr<UIBarButtonItem> menuBarItem_;
    bool mediaResumeable_ = false;
    int runningLoads_ = 0;
    int completedRenders_ = 0;
    int appliedBatches_ = 0;
    NotificationToken progressObserver_;
    // The navigation controller the page appeared in: a pop takes the page out of it before
    // the page hears that it disappears, and the bar must still be hidden then.
    std::weak_ptr<UIViewController> shownIn_;
};

// Registers the storyboard "MediaServer" entry "MediaServerItemDetailVC" and the page's interface
// files; idempotent.
void registerMediaServerItemDetailInterfaceFiles();
