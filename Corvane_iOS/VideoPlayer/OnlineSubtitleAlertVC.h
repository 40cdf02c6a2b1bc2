#pragma once
// The in-player search for subtitles on the internet: a card over the main window with the
// search field (the playing item's search name), the language menu, and the merged hits of
// both services. A tapped row downloads into "Online_Subs" and is loaded into the classic
// player at once; an archive of several files opens the document picker in its folder, and
// the pick is copied into "Local_Subs" and loaded.

#include "ArdoSubtitleManager_iOS/ArdoSubtitleFinder.h"
#include "Corvane_iOS/VideoPlayer/OnlineSubtitleCell.h"
#include "Platform/UIKit/UIDocumentPickerViewController.h"
#include "Platform/UIKit/UITableView.h"
#include "Platform/UIKit/UIViewController.h"

#include <memory>

class EmptyStateView;
class UIActivityIndicatorView;
class UIButton;
class UITextField;
class VideoPlayerVC;

class OnlineSubtitleAlertVCDelegate {
public:
    virtual ~OnlineSubtitleAlertVCDelegate() = default;
    // A downloaded or imported subtitle was handed to the player (also without a player).
    virtual void onlineSubtitleDidLoad() = 0;
};

class OnlineSubtitleAlertVC : public UIViewController,
                              public UITableViewDataSource,
                              public UITableViewDelegate,
                              public ArdoSubtitleFinderDelegate,
                              public UIDocumentPickerDelegate {
public:
    OnlineSubtitleAlertVC();
    ~OnlineSubtitleAlertVC() override;

    std::shared_ptr<UIView> searchView;
    std::shared_ptr<UITableView> listTableView;
    std::shared_ptr<UIButton> languageBtn, searchBtn, closeBtn;
    std::shared_ptr<UITextField> searchTextField;
    std::shared_ptr<UIActivityIndicatorView> loadingIndicator;
    std::vector<SubtitleItem> searchResults;
    std::weak_ptr<VideoPlayerVC> playerVC;
    std::weak_ptr<OnlineSubtitleAlertVCDelegate> delegate;
    std::shared_ptr<ArdoSubtitleFinder> finder;
    std::string searchKey;
    bool isSearching = false;

    void loadView() override;
    void viewDidLoad() override;
    virtual void setupViews();
    virtual void show();
    virtual void dismissAlert();
    virtual void showEmptyState(EmptyStateView& view);
    virtual void updateLanguageMenu();
    virtual void startSearch();
    virtual void searchTapped();
    virtual void closeTapped();
    bool textFieldShouldReturn();
    unsigned supportedInterfaceOrientations() const override;

    int numberOfRowsInSection(UITableView&, int) override;
    std::shared_ptr<UITableViewCell> cellForRowAt(UITableView& tableView, const IndexPath& indexPath) override;
    std::optional<double> heightForRowAt(UITableView&, const IndexPath&) override { return 50; }
    std::optional<double> heightForHeaderInSection(UITableView&, int) override { return 0.01; }
    std::optional<double> heightForFooterInSection(UITableView&, int) override { return 0.01; }

    void finderDidFinishSearch(std::vector<ArdoSubtitleItem> results) override;
    void finderDidFailSearch(SubtitleLoadError error) override;
    void finderDidFailDownload(ArdoSubtitleItem item, SubtitleLoadError error) override;
    void finderDidFinishDownload(ArdoSubtitleItem item, std::vector<URL> files) override;
    void documentPickerDidPickDocumentsAtURLs(UIDocumentPickerViewController& picker, const std::vector<URL>& urls) override;

    // The overlay on screen now, if any: the window keeps its controller while it shows.
    static std::shared_ptr<OnlineSubtitleAlertVC> shown();
    // The picker opened for an archive of several files (tests pick through it).
    std::shared_ptr<UIDocumentPickerViewController> presentedPicker() const { return picker_.lock(); }

private:
    void endSearch();
    void download(int row, const ArdoSubtitleItem& hit, std::weak_ptr<OnlineSubtitleCell> cell);
    void markRow(const ArdoSubtitleItem& hit, SubtitleDownloadState state);
    void load(const URL& file);
    void presentPicker(const URL& folder);
    void layoutCard();
    std::weak_ptr<UIDocumentPickerViewController> picker_;
};
