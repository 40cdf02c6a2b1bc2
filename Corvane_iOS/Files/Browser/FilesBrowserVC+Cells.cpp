// The browser's rows and grid items, taps, and the selection of edit mode.
#include "Corvane_iOS/Files/Browser/FilesBrowserVC.h"

#include "ArdoFileProvider/Core/FileProvider.h"
#include "ArdoFileProvider/Local/LocalFileProvider.h"
#include "Corvane_iOS/App/Foundation/CXDefaults.h"
#include "Corvane_iOS/App/Foundation/CXUtils.h"
#include "Corvane_iOS/App/Foundation/DateTexts.h"
#include "Corvane_iOS/App/Foundation/Localized.h"
#include "Corvane_iOS/App/Foundation/NumberTexts.h"
#include "Corvane_iOS/Files/Browser/FilesBrowserGridCell.h"
#include "Corvane_iOS/Files/Browser/FilesBrowserListCell.h"
#include "Corvane_iOS/Files/FileListViews.h"
#include "Corvane_iOS/Files/Sources/FileSourcesVC.h"
#include "Corvane_iOS/SharedUI/UIKitExtensions.h"
#include "Platform/Foundation/NumberFormatter.h"
#include "Platform/UIKit/UIBarButtonItem.h"
#include "Platform/UIKit/UIImage.h"
#include "Platform/UIKit/UIMenu.h"
#include "Platform/UIKit/UINavigationController.h"

#include <cctype>
#include <cfloat>
#include <cstdio>
#include <set>

namespace {
// The watched text's green.
constexpr UIColor kWatchedColor{0, 198 / 255.0, 123 / 255.0, 1};

// Folders are decided first, so the privacy flag has no effect on files. Results look like
// "ic_privacy_folder_grid" or "ios_file_list_video", and images under these names have to exist in
// both forms.
std::string iconName(const FileObject& item, bool privacy, bool grid) {
    const std::string form = grid ? "grid" : "list";
    if (item.isDirectory()) return privacy ? "ic_privacy_folder_" + form : "ic_filesource_" + form;
    if (item.isVideo()) return "ios_file_" + form + "_video";
    if (item.isSubtitle()) return "ios_file_" + form + "_subtitle";
    return "ios_file_" + form + "_other";
}

// Sound files of a video folder play too: both engines play a file without pictures.
bool isAudioFile(const FileObject& item) {
    static const std::set<std::string> extensions{"mp3", "flac", "m4a",  "aac", "ogg", "oga",  "opus", "wav",
                                                  "wma", "ape",  "aiff", "aif", "ac3", "eac3", "dts",  "mka"};
    const std::string name = item.name();
    const auto dot = name.find_last_of('.');
    // A name without a dot has no extension, and one whose only dot comes first, such as ".mp3",
    // is a hidden file and not a sound file.
    if (dot == std::string::npos || dot == 0) return false;
    std::string extension = name.substr(dot + 1);
    for (char& c : extension)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return extensions.count(extension) > 0;
}
} // namespace

void FilesBrowserVC::configureCellCommon(UIView&, const FileObject& item, bool grid,
                                         const std::shared_ptr<UIImageView>& icon,
                                         const std::shared_ptr<UILabel>& name,
                                         const std::shared_ptr<UILabel>& detail) {
    // Shared by rows and grid items. Each branch sets the name, the icon and the detail text, so a
    // reused cell keeps nothing of the item it showed before.
    name->setText(item.name());
    const auto modified = item.modifiedDate();
    const std::string date = modified ? dateAndTimeString(*modified, " ") : "";
    if (item.isDirectory()) {
        // Privacy folders are marked by their icon also while they are shown.
        std::string path = item.realPath();
        // privacyFolderPathes is searched for an exact match, so the path must be brought into the
        // form stored there: the trailing part for a local source, the path made of names for
        // accounts that work with ids. The second rule runs last and wins if both apply.
        if (selectedFileSource && selectedFileSource->providerType == FileSourceProviderType::Local)
            path = trailingPath(path, "").value_or(path);
        if (fileSourceProvider && isFileIDBased(fileSourceProvider->type)) path = namePath(item);
        const bool privacy = std::find(privacyFolderPathes.begin(), privacyFolderPathes.end(), path) !=
                             privacyFolderPathes.end();
        icon->setImage(UIImage::named(iconName(item, privacy, grid)));
        detail->setText(date);
    } else {
        icon->setImage(UIImage::named(iconName(item, false, grid)));
        std::string size;
        // A size below 1 is not shown, so the detail is the date alone without a space in front.
        if (item.size() >= 1) {
            ByteCountFormatter formatter;
            formatter.countStyle = ByteCountFormatter::CountStyle::file;
            formatter.zeroPadsFractionDigits = true;
            size = formatter.string(item.size());
        }
        const std::string text = size.empty() ? date : size + " " + date;
        // The watched text is passed twice: at the start of the whole line, and again as the part
        // to be coloured.
        if (auto watched = watchedProgressText(item))
            detail->setText(*watched + " " + text, *watched, kWatchedColor);
        else
            detail->setText(text);
    }
}

int FilesBrowserVC::numberOfRowsInSection(UITableView&, int) {
    return int(fileObjects.size());
}

std::shared_ptr<UITableViewCell> FilesBrowserVC::cellForRowAt(UITableView& tableView,
                                                              const IndexPath& indexPath) {
    auto cell = std::dynamic_pointer_cast<FilesBrowserListCell>(
        tableView.dequeueReusableCell("FilesBrowserListCell"));
    // The table must get a cell in any case, so a plain one stands in when the nib gives none of
    // the expected type.
    if (!cell) return std::make_shared<UITableViewCell>();
    // The table may ask for a row that the listing no longer has; such a cell is returned without
    // new content.
    if (size_t(indexPath.row()) < fileObjects.size()) {
        cell->setBackgroundColor(UIColor::clear());
        configureCellCommon(*cell->contentView(), *fileObjects[size_t(indexPath.row())], false,
                            cell->typeImgView, cell->nameLabel, cell->detailLabel);
    }
    // The cell refers to the interaction weakly. On a reused cell the lock succeeds and nothing is
    // attached a second time.
    if (!cell->menuInteraction.lock()) {
        auto interaction = UIContextMenuInteraction::make(self());
        interaction->attach(cell->contentView());
        cell->menuInteraction = interaction;
    }
    return cell;
}

std::optional<double> FilesBrowserVC::heightForHeaderInSection(UITableView&, int) {
    // The smallest positive double, so in effect no header. UIKit can take zero as a request for
    // the default height.
    return DBL_MIN;
}

int FilesBrowserVC::numberOfItemsInSection(UICollectionView&, int) {
    return int(fileObjects.size());
}

std::shared_ptr<UICollectionViewCell> FilesBrowserVC::cellForItemAt(UICollectionView& collectionView,
                                                                    const IndexPath& indexPath) {
    auto cell = std::dynamic_pointer_cast<FilesBrowserGridCell>(
        collectionView.dequeueReusableCell("FilesBrowserGridCell", indexPath));
    if (!cell) return std::make_shared<UICollectionViewCell>();
    if (size_t(indexPath.item) < fileObjects.size())
        configureCellCommon(*cell->contentView(), *fileObjects[size_t(indexPath.item)], true,
                            cell->typeImgView, cell->nameLabel, cell->detailLabel);
    if (!cell->menuInteraction.lock()) {
        auto interaction = UIContextMenuInteraction::make(self());
        interaction->attach(cell->contentView());
        cell->menuInteraction = interaction;
    }
    // The order counts: setSelected reads isEditing. Passing false clears the frame and the mark
    // that a reused item may still show.
    cell->isEditing = isEditing();
    cell->setSelected(false);
    // The mark is hidden altogether outside edit mode, as setSelected only switches its image.
    cell->selectedImgView->setHidden(!isEditing());
    return cell;
}

void FilesBrowserVC::didSelectRowAt(UITableView&, const IndexPath& indexPath) {
    openItem(indexPath, false);
}

void FilesBrowserVC::didDeselectRowAt(UITableView& tableView, const IndexPath&) {
    // openItem also deselects rows outside edit mode, where there is no selection to count.
    if (tableView.isEditing()) updateSelectionToolbar();
}

bool FilesBrowserVC::shouldBeginMultipleSelectionInteraction(UITableView& tableView, const IndexPath&) {
    // Keeps the gesture that selects several rows from starting while the table is not in edit
    // mode.
    return tableView.isEditing();
}

void FilesBrowserVC::didBeginMultipleSelectionInteraction(UITableView&, const IndexPath&) {
    updateSelectionToolbar();
}

bool FilesBrowserVC::shouldBeginMultipleSelectionInteraction(UICollectionView&, const IndexPath&) {
    return isEditing();
}

void FilesBrowserVC::didBeginMultipleSelectionInteraction(UICollectionView&, const IndexPath&) {
    updateSelectionToolbar();
}

void FilesBrowserVC::didSelectItemAt(UICollectionView&, const IndexPath& indexPath) {
    openItem(indexPath, true);
}

void FilesBrowserVC::didDeselectItemAt(UICollectionView&, const IndexPath&) {
    if (isEditing()) updateSelectionToolbar();
}

// Gives nothing for other files and for videos the library has no progress entry for. The first
// entry with the same path decides.
std::optional<std::string> FilesBrowserVC::watchedProgressText(const FileObject& item) const {
    if (!item.isVideo()) return std::nullopt;
    std::string key = item.path();
    // The library keeps local files under their absolute path.
    if (auto local = std::dynamic_pointer_cast<LocalFileProvider>(fileProvider))
        key = local->url(item.path()).path();
    for (const auto& entry : mediaItemProgressList) {
        if (entry.filePath != key) continue;
        // Exactly 1 counts as watched; any other value, 0 included, is shown as a percentage.
        if (entry.progress == 1) return localized("Home.Title.MediaType.Watched");
        return percentString(entry.progress);
    }
    return std::nullopt;
}

// The one entry point for taps in both views. In edit mode a tap only changes the selection;
// otherwise it plays a file or opens a folder.
void FilesBrowserVC::openItem(const IndexPath& indexPath, bool inGrid) {
    const size_t position = size_t(inGrid ? indexPath.item : indexPath.row());
    if (!inGrid) {
        if (listTableView->isEditing()) return updateSelectionToolbar();
        // Comes before the range check, so the highlight is removed even if the row has no item
        // any more.
        listTableView->deselectRow(indexPath, true);
        if (position >= fileObjects.size()) return;
    } else {
        if (position >= fileObjects.size()) return;
        if (isEditing()) return updateSelectionToolbar();
    }
    auto item = fileObjects[position];
    if (!item->isDirectory()) {
        // Other files, subtitles among them, do not react to a tap.
        if (item->isVideo() || isAudioFile(*item)) playFileObject(item);
        return;
    }
    auto next = make(selectedFileSource, fileSourceProvider, item, false);
    // The chain ends with the folder being opened: from a browser with the chain A, opening B
    // gives the new one A, B. This browser's own chain stays as it is, so going back needs no
    // repair.
    next->parentFileFolderObjects = parentFileFolderObjects;
    next->parentFileFolderObjects.push_back(item);
    next->hidesBottomBarWhenPushed = false;
    if (auto* navigation = navigationController()) navigation->pushViewController(next, true);
}

void FilesBrowserVC::updateSelectionToolbar() {
    // The lists dereferenced below exist only once the view is loaded.
    if (!isViewLoaded()) return;
    const size_t count = FileListViews::selectedCount(*listTableView, *listCollectionView);
    char text[128];
    // The localized text is itself the format and must take exactly one int, which is why the
    // count is cast. A text longer than 127 bytes is cut off.
    std::snprintf(text, sizeof text, localized("MenuEdit.SelectedCount").c_str(), int(count));
    selectCountLabel()->setText(text);
    // Without the first condition an empty folder would count as fully selected, 0 being equal to
    // 0, and offer to deselect.
    const bool all = count > 0 && count == fileObjects.size();
    selectAllItem()->title = localized(all ? "MenuEdit.DeselectAll" : "MenuEdit.SelectAll");
    bottomActionItem()->isEnabled = count > 0;
    bottomActionItem()->menu = bottomActionMenu();
    // The bar belongs to the topmost screen, so a browser covered by another one leaves it alone.
    if (auto* navigation = navigationController();
        navigation && navigation->topViewController().get() == this)
        navigation->updateBar();
}

// Reads the selection from whichever view is shown, in the order that view reports it;
// batchRenameSelected and downloadSelected sort the result themselves. Before the view is loaded
// it is empty.
FileObjects FilesBrowserVC::selectedFileObjects() const {
    FileObjects selected;
    if (!listTableView) return selected;
    const bool grid = showsGrid();
    for (const auto& index : grid ? listCollectionView->indexPathsForSelectedItems()
                                  : listTableView->indexPathsForSelectedRows()) {
        const size_t position = size_t(grid ? index.item : index.row());
        // Drops positions that lie beyond the current listing.
        if (position < fileObjects.size()) selected.push_back(fileObjects[position]);
    }
    return selected;
}

void FilesBrowserVC::handleSelectAllAction() {
    // Needed before the two lists are dereferenced.
    loadViewIfNeeded();
    const size_t selected = FileListViews::selectedCount(*listTableView, *listCollectionView);
    // The flag follows the rule behind the button's title: with 3 of 5 selected it is false and
    // the button reads select all, with 5 of 5 it is true and the button reads deselect all.
    FileListViews::toggleSelectAll(*listTableView, *listCollectionView, selected > 0 && selected == fileObjects.size());
    updateSelectionToolbar();
}

std::shared_ptr<UIContextMenuConfiguration>
FilesBrowserVC::configurationForMenuAtLocation(UIContextMenuInteraction& interaction, CGPoint location) {
    // No menu in edit mode, where the toolbar's menu serves the selection. The source must be set
    // because it is copied below.
    if (isInEditing || !listTableView || !selectedFileSource) return nullptr;
    // The interaction sits on a cell's content view: find the item through the list it is in.
    auto* view = interaction.view();
    if (!view) return nullptr;
    const bool grid = showsGrid();
    UIView* list =
        grid ? static_cast<UIView*>(listCollectionView.get()) : static_cast<UIView*>(listTableView.get());
    // The location is relative to the cell's content view, while the lookup expects the list's own
    // coordinates.
    auto point = view->convert(location, list);
    auto index = grid ? listCollectionView->indexPathForItem(point) : listTableView->indexPathForRow(point);
    if (!index) return nullptr;
    const size_t position = size_t(grid ? index->item : index->row());
    if (position >= fileObjects.size()) return nullptr;
    // The item and the source are fixed now, while the position is known to be valid. The menu
    // itself is built later, when the listing may already have been reloaded.
    auto item = fileObjects[position];
    auto source = *selectedFileSource;
    auto weak = weakSelf();
    return UIContextMenuConfiguration::make(
        std::nullopt, nullptr, [weak, item, source](const std::vector<std::shared_ptr<UIAction>>&) {
            auto browser = weak.lock();
            return browser ? browser->contextMenu(item, source) : nullptr;
        });
}

