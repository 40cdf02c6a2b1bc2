/*
 * Fetches the playlists once at load, shows them in a table and sends the user's choice to the
 * provider. A tapped row and the new-playlist button lead to separate requests, but both answers
 * return to the main queue and end in the same finishing step. That step closes the screen only on
 * success. The progress display is up from the request until its answer, even if the controller
 * has gone by then.
 */
#include "Corvane_iOS/MediaServer/MediaServerPlaylistAddStandIn.h"

#include "Corvane_iOS/App/Foundation/Localized.h"
#include "Corvane_iOS/MediaServer/MediaServerPlaylistAddCell.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/UIKit/ProgressHUD.h"

void MediaServerPlaylistAddVC::viewDidLoad() {
    UIViewController::viewDidLoad();
    view()->setBackgroundColor(UIColor::named("BackgroundColor").value_or(UIColor::systemBackground()));
    registerMediaServerPlaylistAddCellNib();
    newPlaylistBtn = UIButton::make(UIButton::ButtonType::system);
    newPlaylistBtn->accessibilityIdentifier = "playlistadd.new";
    newPlaylistBtn->setTitle(localized("Menu.NewPlaylist"));
    // The controller owns the button and the button holds the handler, so a strong pointer here
    // would keep the controller alive for good.
    std::weak_ptr<MediaServerPlaylistAddVC> weak = std::static_pointer_cast<MediaServerPlaylistAddVC>(shared_from_this());
    newPlaylistBtn->addTarget([weak](UIControl&) {
        auto self = weak.lock();
        // No title is asked for: the new playlist takes the selected item's own name.
        if (self && self->selectedMediaItem) self->createPlaylist(self->selectedMediaItem->name);
    }, UIControlEvents::touchUpInside);
    playlistTableView = std::make_shared<UITableView>();
    playlistTableView->accessibilityIdentifier = "playlistadd.table";
    playlistTableView->rowHeight = 64;
    playlistTableView->registerNib(MediaServerPlaylistAddCell::className, MediaServerPlaylistAddCell::className);
    auto me = std::static_pointer_cast<MediaServerPlaylistAddVC>(shared_from_this());
    playlistTableView->dataSource = me;
    playlistTableView->delegate = me;
    view()->addSubview(newPlaylistBtn);
    view()->addSubview(playlistTableView);
    // Without a provider the table stays empty and hasLoaded stays false.
    if (!plexServerFileProvider) return;
    plexServerFileProvider->getPlaylists([weak](std::optional<std::vector<MediaServerItem>> found) {
        DispatchQueue::main()->async([weak, found] {
            auto self = weak.lock();
            if (!self) return;
            self->hasLoaded = true;
            // A failed fetch arrives as no value and is treated like an empty list; hasLoaded
            // becomes true in both cases.
            self->playlists = found.value_or(std::vector<MediaServerItem>{});
            self->playlistTableView->reloadData();
        });
    });
}

void MediaServerPlaylistAddVC::viewWillLayoutSubviews() {
    UIViewController::viewWillLayoutSubviews();
    const CGRect b = view()->bounds();
    const double top = std::max(0.0, view()->safeAreaFrame().minY());
    newPlaylistBtn->setFrame({16, top + 8, b.width() - 32, 44});
    // With a top inset of 20 and a height of 667, the button spans 28 to 72 and the table starts
    // at 80 with a height of 587. The clamp keeps a very short view from giving a negative height.
    playlistTableView->setFrame({0, top + 60, b.width(), std::max(0.0, b.height() - top - 60)});
}

std::shared_ptr<UITableViewCell> MediaServerPlaylistAddVC::cellForRowAt(UITableView& table, const IndexPath& indexPath) {
    auto cell = table.dequeueReusableCell(MediaServerPlaylistAddCell::className, indexPath);
    if (auto row = std::dynamic_pointer_cast<MediaServerPlaylistAddCell>(cell);
        row && indexPath.item >= 0 && size_t(indexPath.item) < playlists.size())
        row->fill(playlists[size_t(indexPath.item)]);
    return cell;
}

void MediaServerPlaylistAddVC::didSelectRowAt(UITableView&, const IndexPath& indexPath) {
    if (!plexServerFileProvider || !selectedMediaItem || indexPath.item < 0 || size_t(indexPath.item) >= playlists.size())
        return;
    std::weak_ptr<MediaServerPlaylistAddVC> weak = std::static_pointer_cast<MediaServerPlaylistAddVC>(shared_from_this());
    ProgressHUD::show();
    plexServerFileProvider->addToPlaylist(playlists[size_t(indexPath.item)].id, selectedMediaItem->id,
                                          selectedMediaItem->type, [weak](bool added) {
                                              DispatchQueue::main()->async([weak, added] {
                                                  // The progress display does not belong to this
                                                  // controller, so it has to be taken down even when
                                                  // the controller is gone.
                                                  if (auto self = weak.lock()) self->finished(added);
                                                  else ProgressHUD::dismiss();
                                              });
                                          });
}

void MediaServerPlaylistAddVC::createPlaylist(const std::string& title) {
    if (!plexServerFileProvider || !selectedMediaItem) return;
    std::weak_ptr<MediaServerPlaylistAddVC> weak = std::static_pointer_cast<MediaServerPlaylistAddVC>(shared_from_this());
    ProgressHUD::show();
    plexServerFileProvider->createPlaylist(title, selectedMediaItem->id, [weak](bool added) {
        DispatchQueue::main()->async([weak, added] {
            if (auto self = weak.lock()) self->finished(added);
            else ProgressHUD::dismiss();
        });
    });
}

void MediaServerPlaylistAddVC::finished(bool added) {
    ProgressHUD::dismiss();
    // After a failure the picker stays open, so another playlist can be tapped.
    if (!added) return;
    dismiss(true);
}

bool MediaServerPlaylistAddVC::accessibilityPerformEscape() {
    dismiss(true);
    // True reports the escape gesture as handled.
    return true;
}
