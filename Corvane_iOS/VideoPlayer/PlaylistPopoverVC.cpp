#include "Corvane_iOS/VideoPlayer/PlaylistPopoverVC.h"

#include "ArdoFileProvider/Core/FileObject.h"
#include "Corvane_iOS/Model/PlayableMediaItem.h"
#include "Corvane_iOS/SharedUI/Controls/ControlsInterfaceFiles.h"
#include "Corvane_iOS/SharedUI/Controls/PlaylistPopoverCell.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/UIKit/UIApplication.h"

#include <algorithm>

void PlaylistPopoverVC::loadView() {
    tableView_ = std::make_shared<UITableView>(CGRect{{0, 0}, {250, 400}});
    setView(tableView_);
}

void PlaylistPopoverVC::viewDidLoad() {
    UIViewController::viewDidLoad();
    view()->setBackgroundColor(UIColor::clear());
    tableView_->allowsMultipleSelection = false;
    // Names may wrap: rows size themselves.
    tableView_->rowHeight = UITableView::automaticDimension;
    // The popover takes its height from the rows: each is measured, none estimated.
    tableView_->estimatedRowHeight = 0;
    registerControlsInterfaceFiles();
    tableView_->registerNib(PlaylistPopoverCell::className, cellIdentifier);
    auto self = std::static_pointer_cast<PlaylistPopoverVC>(shared());
    tableView_->dataSource = std::static_pointer_cast<UITableViewDataSource>(self);
    tableView_->delegate = std::static_pointer_cast<UITableViewDelegate>(self);
    tableView_->reloadData();
}

void PlaylistPopoverVC::viewWillAppear(bool animated) {
    UIViewController::viewWillAppear(animated);
    // The lists may have changed since the last showing even when no entry matches now: the
    // rows of the old list must not stay.
    tableView_->reloadData();
    updateSelectedIndex();
    // The popover takes its size before it is first laid out: the rows are measured now, at
    // the popover's width.
    CGRect frame = tableView_->frame();
    tableView_->setFrame({frame.origin, {250, std::max(frame.height(), 1.0)}});
    tableView_->layoutSubviews();
    sizeToRows();
}

void PlaylistPopoverVC::viewWillLayoutSubviews() {
    UIViewController::viewWillLayoutSubviews();
    sizeToRows();
}

void PlaylistPopoverVC::sizeToRows() {
    const auto orientation = UIDevice::current().orientation();
    const bool landscape =
        orientation == UIDeviceOrientation::landscapeLeft || orientation == UIDeviceOrientation::landscapeRight;
    preferredContentSize = {250, std::min(tableView_->contentSize().height, landscape ? 260.0 : 400.0)};
}

PlaylistPopoverVC::ActiveList PlaylistPopoverVC::activeList() const {
    if (playableMediaItemList.size() >= 2) return ActiveList::library;
    if (playableFileObjectList.size() >= 2) return ActiveList::folder;
    if (mediaServerItemList.size() >= 2) return ActiveList::server;
    return ActiveList::none;
}

bool PlaylistPopoverVC::matches(const PlaylistPlayableMediaItem& entry) const {
    return selectedMediaItemId && *selectedMediaItemId == entry.mediaItemId;
}
bool PlaylistPopoverVC::matches(const FileObject& file) const {
    return selectedFileName && *selectedFileName == file.name();
}
bool PlaylistPopoverVC::matches(const MediaServerItem& item) const {
    return selectedMediaServerItemId && *selectedMediaServerItemId == item.id;
}

void PlaylistPopoverVC::updateSelectedIndex() {
    std::optional<int> found;
    auto firstMatch = [&](const auto& list, auto&& match) {
        if (list.size() < 2) return;
        for (size_t i = 0; i < list.size(); ++i)
            if (match(list[i])) {
                found = int(i);
                return;
            }
    };
    firstMatch(playableMediaItemList, [&](const PlaylistPlayableMediaItem& e) { return matches(e); });
    firstMatch(playableFileObjectList, [&](const std::shared_ptr<FileObject>& f) { return f && matches(*f); });
    firstMatch(mediaServerItemList, [&](const MediaServerItem& m) { return matches(m); });
    currentSelectedIndex = found;
    if (!found) return;
    loadViewIfNeeded();
    tableView_->reloadData();
    auto self = std::static_pointer_cast<PlaylistPopoverVC>(shared());
    const int row = *found;
    DispatchQueue::main()->async([self, row] { self->scrollRowToMiddle(row); });
}

void PlaylistPopoverVC::scrollRowToMiddle(int row) {
    tableView_->setNeedsLayout();
    tableView_->layoutIfNeeded();
    auto rect = tableView_->rectForRow(IndexPath::forRow(row, 0));
    if (!rect) return;
    const double y = rect->midY() - tableView_->bounds().height() / 2;
    tableView_->setContentOffset(tableView_->clampedOffset({0, y}), false);
}

int PlaylistPopoverVC::numberOfRowsInSection(UITableView&, int) {
    switch (activeList()) {
    case ActiveList::library:
        return int(playableMediaItemList.size());
    case ActiveList::folder:
        return int(playableFileObjectList.size());
    case ActiveList::server:
        return int(mediaServerItemList.size());
    case ActiveList::none:
        break;
    }
    return 0;
}

std::string PlaylistPopoverVC::mediaServerItemTitle(const MediaServerItem& item) {
    if (item.type == MediaServerItemType::Episode && item.parentIndexNumber && item.indexNumber &&
        *item.parentIndexNumber >= 0 && *item.indexNumber >= 0)
        return item.seriesName.value_or("") + " " +
               PlayableMediaItem::seasonEpisodeText(*item.parentIndexNumber, *item.indexNumber) + " - " + item.name;
    return item.name;
}

std::shared_ptr<UITableViewCell> PlaylistPopoverVC::cellForRowAt(UITableView& tableView, const IndexPath& indexPath) {
    auto cell = tableView.dequeueReusableCell(cellIdentifier, indexPath);
    auto popoverCell = std::dynamic_pointer_cast<PlaylistPopoverCell>(cell);
    if (!popoverCell) return cell;
    auto label = popoverCell->contentLabel.lock();
    auto mark = popoverCell->checkMarkImgView.lock();
    const size_t row = size_t(indexPath.row());
    auto show = [&](const std::string& text, bool marked) {
        if (label) label->setText(text);
        if (mark) mark->setHidden(!marked);
    };
    switch (activeList()) {
    case ActiveList::library:
        show(playableMediaItemList[row].title, matches(playableMediaItemList[row]));
        break;
    case ActiveList::folder: {
        const auto& file = playableFileObjectList[row];
        show(file ? file->name() : "", file && matches(*file));
        break;
    }
    case ActiveList::server:
        show(mediaServerItemTitle(mediaServerItemList[row]), matches(mediaServerItemList[row]));
        break;
    case ActiveList::none:
        break;
    }
    return cell;
}

void PlaylistPopoverVC::didSelectRowAt(UITableView& tableView, const IndexPath& indexPath) {
    tableView.deselectRow(indexPath, true);
    const int row = indexPath.row();
    if (currentSelectedIndex == row) {
        dismiss(true);
        return;
    }
    selectedMediaItemId.reset();
    selectedFileName.reset();
    selectedMediaServerItemId.reset();
    switch (activeList()) {
    case ActiveList::library: {
        const auto entry = playableMediaItemList[size_t(row)];
        if (selectAction) selectAction(entry, nullptr, std::nullopt);
        selectedMediaItemId = entry.mediaItemId;
        break;
    }
    case ActiveList::folder: {
        const auto file = playableFileObjectList[size_t(row)];
        if (selectAction) selectAction(std::nullopt, file, std::nullopt);
        if (file) selectedFileName = file->name();
        break;
    }
    case ActiveList::server: {
        const auto item = mediaServerItemList[size_t(row)];
        if (selectAction) selectAction(std::nullopt, nullptr, item);
        selectedMediaServerItemId = item.id;
        break;
    }
    case ActiveList::none:
        break;
    }
    std::weak_ptr<PlaylistPopoverVC> weak = std::static_pointer_cast<PlaylistPopoverVC>(shared());
    dismiss(true, [weak] {
        if (auto self = weak.lock()) self->tableView_->reloadData();
    });
}
