/*
 * Runs the search overlay from typed text to loaded subtitle. searchTapped() stores the trimmed
 * text in searchKey, and startSearch() locks the inputs and calls the finder, whose result or
 * error comes back through the main queue to endSearch(). Each row's button calls download(), and
 * the finder's answer is matched to its row again by markRow(). A single file goes straight to
 * load(), while several go through the document picker first. The table reads searchResults, so
 * row states are kept there as well as in the visible cells.
 */
#include "Corvane_iOS/VideoPlayer/OnlineSubtitleAlertVC.h"

#include "Corvane_iOS/App/Foundation/CXDefaults.h"
#include "Corvane_iOS/App/Foundation/CXLogger.h"
#include "Corvane_iOS/App/Foundation/CXUtils.h"
#include "Corvane_iOS/App/Foundation/Localized.h"
#include "Corvane_iOS/App/Foundation/MediaFileTypes.h"
#include "Corvane_iOS/App/Foundation/RunEnv.h"
#include "Corvane_iOS/Downloads/CXDownloadTaskInfo.h"
#include "Corvane_iOS/Model/CXSettings.h"
#include "Corvane_iOS/Playback/AppPlayerState.h"
#include "Corvane_iOS/Playback/MPVPlayerManager.h"
#include "Corvane_iOS/SharedUI/AppSceneState.h"
#include "Corvane_iOS/VideoPlayer/SubtitleImport.h"
#include "Corvane_iOS/VideoPlayer/VideoPlayerVC.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/UIKit/EmptyStateView.h"
#include "Platform/UIKit/UIActivityIndicatorView.h"
#include "Platform/UIKit/UIButton.h"
#include "Platform/UIKit/UIInterfaceOrientation.h"
#include "Platform/UIKit/UILabel.h"
#include "Platform/UIKit/UIMenu.h"
#include "Platform/UIKit/UITextField.h"
#include "Platform/UIKit/UIWindow.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

// The window keeps the overlay's controller while its view is shown.
std::shared_ptr<OnlineSubtitleAlertVC>& onScreen() {
    // This strong reference keeps the controller alive after the caller of show() lets go of it;
    // the fade-out in dismissAlert() clears it.
    static std::shared_ptr<OnlineSubtitleAlertVC> screen;
    return screen;
}

// Strips blanks from both ends and keeps those inside, so "  the  film " gives "the  film". Text
// made up of blanks gives an empty string, which callers take as nothing to search for.
std::string trimmed(const std::string& text) {
    const char* blanks = " \t\r\n\v\f";
    auto first = text.find_first_not_of(blanks);
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

std::shared_ptr<MPVPlayerManager> associatedPlayerManager() {
    return AppPlayerState::associatedPlayer();
}

} // namespace

OnlineSubtitleAlertVC::OnlineSubtitleAlertVC() : finder(ArdoSubtitleFinder::make()) {}

OnlineSubtitleAlertVC::~OnlineSubtitleAlertVC() {
    CXLogger::info("[OnlineSubtitleAlertVC] deinit");
}

std::shared_ptr<OnlineSubtitleAlertVC> OnlineSubtitleAlertVC::shown() {
    auto screen = onScreen();
    // isViewLoaded() comes before view(), so that merely asking does not build the view.
    return screen && screen->isViewLoaded() && screen->view()->superview() ? screen : nullptr;
}

void OnlineSubtitleAlertVC::loadView() {
    auto root = UIView::make();
    root->setBackgroundColor(UIColor(0, 0.45));
    root->accessibilityIdentifier = "OnlineSubtitleAlertVC";
    // Starts transparent because show() fades it in.
    root->setAlpha(0);

    // The card has to stay the root's first subview and the title the card's first: layoutCard()
    // finds both by position, not through a field.
    auto card = UIView::make();
    card->setBackgroundColor(UIColor::secondarySystemBackground());
    card->layer().cornerRadius = 14;
    card->accessibilityIdentifier = "OnlineSubtitleAlertVC.card";
    root->addSubview(card);

    auto title = UILabel::make();
    title->setText(localized("Subtitle.SearchOnline.Title"));
    title->setFont(UIFont::boldSystemFont(16));
    card->addSubview(title);

    closeBtn = UIButton::make();
    closeBtn->setImage(UIImage::systemImage("xmark", 16));
    closeBtn->accessibilityIdentifier = "OnlineSubtitleAlertVC.close";
    card->addSubview(closeBtn);

    languageBtn = UIButton::make();
    languageBtn->accessibilityIdentifier = "OnlineSubtitleAlertVC.language";
    card->addSubview(languageBtn);

    searchView = UIView::make();
    card->addSubview(searchView);
    searchTextField = UITextField::make();
    searchTextField->setAttributedPlaceholder(localized("Subtitle.SearchPlaceholder"), UIColor::secondaryLabel());
    searchTextField->accessibilityIdentifier = "OnlineSubtitleAlertVC.search";
    searchView->addSubview(searchTextField);

    searchBtn = UIButton::make();
    searchBtn->setTitle(localized("Subtitle.Search"));
    searchBtn->accessibilityIdentifier = "OnlineSubtitleAlertVC.searchButton";
    card->addSubview(searchBtn);

    loadingIndicator = UIActivityIndicatorView::make();
    card->addSubview(loadingIndicator);

    listTableView = std::make_shared<UITableView>();
    listTableView->accessibilityIdentifier = "OnlineSubtitleAlertVC.list";
    card->addSubview(listTableView);
    setView(root);
}

void OnlineSubtitleAlertVC::viewDidLoad() {
    setupViews();
}

// Wires the controls built in loadView(). The closures hold the controller weakly, since the
// controller owns the views that store them and a strong capture would keep both alive for good.
void OnlineSubtitleAlertVC::setupViews() {
    auto self = std::static_pointer_cast<OnlineSubtitleAlertVC>(shared());
    std::weak_ptr<OnlineSubtitleAlertVC> weak = self;
    searchView->layer().cornerRadius = 17;
    searchView->layer().borderWidth = 1;
    searchView->layer().borderColor = UIColor(66.0 / 255, 66.0 / 255, 66.0 / 255, 1);
    searchTextField->shouldReturn = [weak](UITextField&) {
        auto s = weak.lock();
        return s ? s->textFieldShouldReturn() : true;
    };
    searchBtn->addTarget([weak](UIControl&) { if (auto s = weak.lock()) s->searchTapped(); }, UIControlEvents::touchUpInside);
    closeBtn->addTarget([weak](UIControl&) { if (auto s = weak.lock()) s->closeTapped(); }, UIControlEvents::touchUpInside);

    listTableView->dataSource = std::static_pointer_cast<UITableViewDataSource>(self);
    listTableView->delegate = std::static_pointer_cast<UITableViewDelegate>(self);
    listTableView->registerClass([] { return std::make_shared<OnlineSubtitleCell>(); }, OnlineSubtitleCell::identifier);
    auto empty = EmptyStateView::make();
    empty->configure = [weak](EmptyStateView& view) {
        if (auto s = weak.lock()) s->showEmptyState(view);
    };
    listTableView->setEmptyStateView(empty);

    finder->setDelegate(std::static_pointer_cast<ArdoSubtitleFinderDelegate>(self));

    auto manager = associatedPlayerManager();
    // This fills in the field alone; searchKey stays empty until searchTapped() copies the text,
    // so opening the overlay starts no search.
    searchTextField->setText(manager && manager->currentPlayableMediaItem ? manager->currentPlayableMediaItem->subtitleSearchName
                                                                          : std::string());
    auto preferred = CXSettings::searchLanguageFirstly();
    auto all = finder->allLanguages();
    auto found = std::find(all.begin(), all.end(), preferred);
    // A stored language that the finder does not offer leaves the button without a title.
    languageBtn->setTitle(found != all.end() ? std::optional(languageDisplayName(*found)) : std::nullopt);
    updateLanguageMenu();
}

// Builds the menu from scratch, with the tick on the stored language. The tick is fixed when an
// action is made, so the handler calls this method again after a choice to move it.
void OnlineSubtitleAlertVC::updateLanguageMenu() {
    std::weak_ptr<OnlineSubtitleAlertVC> weak = std::static_pointer_cast<OnlineSubtitleAlertVC>(shared());
    auto preferred = CXSettings::searchLanguageFirstly();
    std::vector<std::shared_ptr<UIAction>> actions;
    for (const auto& language : finder->allLanguages()) {
        auto action = UIAction::make(languageDisplayName(language), {}, 0, [weak, language](UIAction& chosen) {
            auto self = weak.lock();
            if (!self) return;
            // The setting is stored first because startSearch() and the menu rebuild both read the
            // language back from it.
            CXSettings::setSearchLanguageFirstly(language);
            self->languageBtn->setTitle(chosen.title);
            self->startSearch();
            self->updateLanguageMenu();
        });
        action->state = language == preferred ? UIAction::State::on : UIAction::State::off;
        actions.push_back(action);
    }
    languageBtn->menu = UIMenu::make("", actions);
    languageBtn->showsMenuAsPrimaryAction = true;
}

void OnlineSubtitleAlertVC::show() {
    auto app = AppSceneState::shared();
    auto window = app ? app->mainWindow() : nullptr;
    // With no main window the call does nothing, and the view is not even loaded.
    if (!window) return;
    auto v = view();
    // The frame must be set before layoutCard(), which sizes the card from the view's bounds.
    v->setFrame(window->bounds());
    layoutCard();
    window->addSubview(v);
    onScreen() = std::static_pointer_cast<OnlineSubtitleAlertVC>(shared());
    searchTextField->becomeFirstResponder();
    std::weak_ptr<UIView> weakView = v;
    // Two steps of 0.2 seconds: the view fades in while growing to 105 percent, then settles back
    // to its normal size.
    UIView::animate(
        0.2,
        [v] {
            v->setAlpha(1);
            v->setTransform(CGAffineTransform::scale(1.05, 1.05));
        },
        [weakView](bool) {
            if (auto view = weakView.lock()) UIView::animate(0.2, [view] { view->setTransform(CGAffineTransform::identity()); });
        });
}

// Centres the card, at most 520 by 420 and with at least 16 points free on each side. In a 390 by
// 844 window it becomes 358 by 420 at (16, 212), and the search field between language menu and
// search button gets 358 - 174 - 96 = 88 points. Frames are computed once, when show() calls this.
void OnlineSubtitleAlertVC::layoutCard() {
    auto v = view();
    CGRect b = v->bounds();
    double width = std::min(520.0, b.size.width - 32);
    double height = std::min(420.0, b.size.height - 32);
    auto card = v->subviews().front();
    card->setFrame({{(b.size.width - width) / 2, (b.size.height - height) / 2}, {width, height}});
    auto& subviews = card->subviews();
    // title, close, language, search frame, search button, indicator, list
    subviews[0]->setFrame({{16, 12}, {width - 64, 24}});
    closeBtn->setFrame({{width - 44, 8}, {36, 32}});
    languageBtn->setFrame({{16, 48}, {150, 34}});
    searchView->setFrame({{174, 48}, {width - 174 - 96, 34}});
    searchTextField->setFrame({{12, 2}, {searchView->frame().size.width - 24, 30}});
    searchBtn->setFrame({{width - 88, 48}, {72, 34}});
    loadingIndicator->setFrame({{(width - 20) / 2, 100}, {20, 20}});
    // Starting at 92 with a height of height - 100 leaves 8 points free below the list.
    listTableView->setFrame({{0, 92}, {width, height - 100}});
}

// Fades the overlay out and then removes it. Playback is not touched here; closeTapped() resumes
// it separately.
void OnlineSubtitleAlertVC::dismissAlert() {
    if (!isViewLoaded()) return;
    auto v = view();
    auto self = std::static_pointer_cast<OnlineSubtitleAlertVC>(shared());
    view()->endEditing(true);
    // The completion captures the controller strongly, so it lives until the view is off the
    // window.
    UIView::animate(0.2, [v] { v->setAlpha(0); },
                    [self, v](bool) {
                        v->removeFromSuperview();
                        // The slot is cleared only if it still holds this overlay; another one
                        // shown during the fade keeps its place.
                        if (onScreen() == self) onScreen().reset();
                    });
}

void OnlineSubtitleAlertVC::closeTapped() {
    dismissAlert();
    if (auto manager = associatedPlayerManager()) manager->resume(true);
}

// Return closes the keyboard but starts no search; that takes the search button. With blank text
// the keyboard stays open.
bool OnlineSubtitleAlertVC::textFieldShouldReturn() {
    if (!trimmed(searchTextField->text().value_or("")).empty()) view()->endEditing(true);
    return true;
}

void OnlineSubtitleAlertVC::searchTapped() {
    std::string text = trimmed(searchTextField->text().value_or(""));
    // Blank text leaves the previous searchKey and the results as they are.
    if (text.empty()) return;
    searchKey = text;
    startSearch();
    std::printf("search subtitle: %s\n", searchKey.c_str());
}

// Puts the overlay into its searching state and hands the key and stored language to the finder.
// The field and the language button stay disabled until endSearch(), which both the success and
// the failure callback reach.
void OnlineSubtitleAlertVC::startSearch() {
    // Must be set before the empty view reloads, since showEmptyState() reads it to hide the "not
    // found" text during a search.
    isSearching = true;
    searchTextField->setEnabled(false);
    languageBtn->setEnabled(false);
    if (auto empty = listTableView->emptyStateView()) empty->reload();
    loadingIndicator->startAnimating();
    finder->search(searchKey, CXSettings::searchLanguageFirstly());
}

// Undoes startSearch(). Callers replace searchResults first, because reloadData() reads the rows
// from it, and isSearching is cleared before the empty view picks its text.
void OnlineSubtitleAlertVC::endSearch() {
    isSearching = false;
    searchTextField->setEnabled(true);
    languageBtn->setEnabled(true);
    loadingIndicator->stopAnimating();
    listTableView->reloadData();
    if (auto empty = listTableView->emptyStateView()) empty->reload();
}

void OnlineSubtitleAlertVC::showEmptyState(EmptyStateView& view) {
    // Before the first search the key is empty, and during a search isSearching is true; both give
    // a blank text. The message is left for a finished search with a key.
    std::string text = !searchKey.empty() && !isSearching ? localized("Subtitle.NoFound") : std::string();
    view.titleLabel()->setText(text);
    view.titleLabel()->setFont(UIFont::boldSystemFont(16));
    view.titleLabel()->textColor = UIColor::named("TextColor").value_or(UIColor::label());
    view.setVerticalOffset(0);
}

// A manual switch on the player decides first, and landscape wins if both flags are set. The
// portrait flag allows all orientations rather than portrait alone. With no player or no flag set,
// the default-landscape setting decides, and it counts as on when never stored.
unsigned OnlineSubtitleAlertVC::supportedInterfaceOrientations() const {
    if (auto player = playerVC.lock()) {
        if (player->manuallyChangeToLandscape) return UIInterfaceOrientationMask::landscape;
        if (player->manuallyChangeToPortrait) return UIInterfaceOrientationMask::all;
    }
    return CXDefaults::boolForKey("enableDefaultLandscapeDisplay", true) ? UIInterfaceOrientationMask::landscape
                                                                          : UIInterfaceOrientationMask::all;
}

int OnlineSubtitleAlertVC::numberOfRowsInSection(UITableView&, int) {
    return static_cast<int>(searchResults.size());
}

std::shared_ptr<UITableViewCell> OnlineSubtitleAlertVC::cellForRowAt(UITableView& tableView, const IndexPath& indexPath) {
    auto dequeued = tableView.dequeueReusableCell(OnlineSubtitleCell::identifier, indexPath);
    auto cell = std::dynamic_pointer_cast<OnlineSubtitleCell>(dequeued);
    int row = indexPath.item;
    // A cell of another class or a row outside the results is returned unfilled instead of
    // indexing past the end.
    if (!cell || row < 0 || row >= static_cast<int>(searchResults.size())) return dequeued;
    cell->setSubtitleItem(searchResults[row]);
    std::weak_ptr<OnlineSubtitleAlertVC> weak = std::static_pointer_cast<OnlineSubtitleAlertVC>(shared());
    std::weak_ptr<OnlineSubtitleCell> weakCell = cell;
    // The hit is copied, so a tap downloads what the row showed even if searchResults has changed
    // since. The cell is held weakly because it stores this closure itself.
    cell->downloadAction = [weak, weakCell, row, hit = searchResults[row].subtitle] {
        if (auto self = weak.lock()) self->download(row, hit, weakCell);
    };
    return cell;
}

void OnlineSubtitleAlertVC::download(int row, const ArdoSubtitleItem& hit, std::weak_ptr<OnlineSubtitleCell> weakCell) {
    if (auto cell = weakCell.lock()) cell->setState(SubtitleDownloadState::downloading);
    // The state goes into the model too; otherwise a row scrolled away and back would show the
    // download button again. The range check is needed because the row number dates from when the
    // cell was filled.
    if (row >= 0 && row < static_cast<int>(searchResults.size())) searchResults[row].state = SubtitleDownloadState::downloading;
    auto folder = CXUtils::onlineSubtitlesFolder();
    if (!folder.ok()) {
        // Without a target folder the finder is never called, so no callback would come and the
        // row has to be marked here.
        markRow(hit, SubtitleDownloadState::failed);
        return;
    }
    finder->download(hit, folder->path());
    CXLogger::info("Subtitle Finder - download to " + folder->path() + ", source is " +
                   (hit.source == ArdoSubtitleSource::OpenSubtitle ? "OpenSubtitle" : "Assrt") + ", name is " + hit.name);
}

// Finds the row by source and index, not by the row number of the tap, since a new search may have
// replaced the list before the download ended. Both are compared because the list mixes hits of
// two services. If the hit is gone, nothing happens.
void OnlineSubtitleAlertVC::markRow(const ArdoSubtitleItem& hit, SubtitleDownloadState state) {
    for (size_t row = 0; row < searchResults.size(); ++row) {
        auto& entry = searchResults[row];
        if (entry.subtitle.source != hit.source || entry.subtitle.index != hit.index) continue;
        entry.state = state;
        // The table returns no cell for a row that is off screen; the state stored above then
        // shows when cellForRowAt() fills it.
        if (auto cell = std::dynamic_pointer_cast<OnlineSubtitleCell>(listTableView->cellForRow(IndexPath::forRow(int(row), 0)))) {
            cell->setState(state);
            cell->setAlpha(0);
            UIView::animate(0.2, [cell] { cell->setAlpha(1); });
        }
        return;
    }
}

void OnlineSubtitleAlertVC::finderDidFinishSearch(std::vector<ArdoSubtitleItem> results) {
    auto self = std::static_pointer_cast<OnlineSubtitleAlertVC>(shared());
    // Results and views are changed on the main queue alone, whichever thread the finder calls
    // from. The strong capture keeps the controller until the block has run.
    DispatchQueue::main()->async([self, results = std::move(results)] {
        self->searchResults.clear();
        // New hits start as unknown, the state in which the cell offers its download button.
        for (auto& hit : results) self->searchResults.push_back({hit, SubtitleDownloadState::unknown});
        self->endSearch();
    });
}

void OnlineSubtitleAlertVC::finderDidFailSearch(SubtitleLoadError) {
    auto self = std::static_pointer_cast<OnlineSubtitleAlertVC>(shared());
    DispatchQueue::main()->async([self] {
        // A failed search drops the old hits, so the list ends up empty as it does for a search
        // without hits.
        self->searchResults.clear();
        self->endSearch();
    });
}

void OnlineSubtitleAlertVC::finderDidFailDownload(ArdoSubtitleItem item, SubtitleLoadError) {
    auto self = std::static_pointer_cast<OnlineSubtitleAlertVC>(shared());
    DispatchQueue::main()->async([self, item] { self->markRow(item, SubtitleDownloadState::failed); });
}

// Unlike the search callbacks, the block holds the controller weakly: if it is gone by the time
// the block runs, the subtitle is not loaded.
void OnlineSubtitleAlertVC::finderDidFinishDownload(ArdoSubtitleItem item, std::vector<URL> files) {
    std::weak_ptr<OnlineSubtitleAlertVC> weak = std::static_pointer_cast<OnlineSubtitleAlertVC>(shared());
    DispatchQueue::main()->async([weak, item, files = std::move(files)] {
        auto self = weak.lock();
        if (!self) return;
        // Several files open the picker in the folder of the first one, and the row is marked as
        // succeeded right away, without waiting for a pick.
        if (files.size() == 1)
            self->load(files.front());
        else if (files.size() > 1)
            self->presentPicker(files.front().deletingLastPathComponent());
        self->markRow(item, SubtitleDownloadState::succeed);
    });
}

// Common end of both paths, the direct download and the picked file. The delegate is told after
// the player has been handed the file.
void OnlineSubtitleAlertVC::load(const URL& file) {
    URL path = withoutPrivatePrefix(file);
    if (auto manager = associatedPlayerManager()) manager->addExternalSubtitle(path.path(), true, false);
    if (auto d = delegate.lock()) d->onlineSubtitleDidLoad();
}

void OnlineSubtitleAlertVC::presentPicker(const URL& folder) {
    auto picker = subtitleDocumentPicker(folder);
    picker->delegate = std::static_pointer_cast<UIDocumentPickerDelegate>(std::static_pointer_cast<OnlineSubtitleAlertVC>(shared()));
    // Kept weakly for presentedPicker(), which gives null once the picker has been released.
    picker_ = picker;
    present(picker, true);
}

void OnlineSubtitleAlertVC::documentPickerDidPickDocumentsAtURLs(UIDocumentPickerViewController&, const std::vector<URL>& urls) {
    // An empty pick is ignored, and of several picked files the first is used. Nothing is loaded
    // if the import gives no destination.
    if (urls.empty()) return;
    if (auto destination = importPickedSubtitle(urls.front())) load(*destination);
}
