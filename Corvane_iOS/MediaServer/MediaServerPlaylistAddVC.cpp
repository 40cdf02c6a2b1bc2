/*
 * Shows the server's playlists in a sheet with its own bar, and adds the selected item to the
 * tapped one or to a new one named in an alert. The view tree is built first, then wired to its
 * data source, and only then is the list requested, so the reload finds a table that is ready.
 * Provider and selected item are optional: without them the screen still opens and closes, but
 * sends no add or create request. Those requests are not waited for; the sheet closes at once and
 * their results are only printed.
 */
#include "Corvane_iOS/MediaServer/MediaServerPlaylistAddVC.h"

#include "Corvane_iOS/App/Foundation/Localized.h"
#include "Corvane_iOS/MediaServer/MediaServerPlaylistAddCell.h"
#include "Corvane_iOS/SharedUI/AddNewPlaylistAlert.h"
#include "Corvane_iOS/SharedUI/ImageViewLoading.h"
#include "Corvane_iOS/SharedUI/NibLoading.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/UIKit/EmptyStateView.h"
#include "Platform/UIKit/UIFont.h"

#include <iostream>

MediaServerPlaylistAddVC::MediaServerPlaylistAddVC() { modalPresentationStyle = UIModalPresentationStyle::formSheet; }

void MediaServerPlaylistAddVC::loadView() {
    // The nib: the screen's own bar with close and "+", the table below it.
    auto root = UIView::make({0, 0, 375, 667});
    root->setBackgroundColor(UIColor::named("BgColor").value_or(UIColor::systemBackground()));
    auto bar = std::make_shared<UINavigationBar>(CGRect{0, 0, 375, UINavigationBar::barHeight});
    bar->accessibilityIdentifier = "playlistadd.navibar";
    // The close button below sits at the bar's left end, where this screen has no use for a back
    // button.
    bar->backButton()->setHidden(true);
    // The controller owns the view tree and the buttons in it hold these handlers, so strong
    // pointers would form a cycle.
    std::weak_ptr<MediaServerPlaylistAddVC> weak = std::static_pointer_cast<MediaServerPlaylistAddVC>(shared());
    auto close = UIButton::make();
    close->accessibilityIdentifier = "playlistadd.close";
    close->setImage(UIImage::systemImage("xmark", 17));
    close->setFrame({8, 0, 44, UINavigationBar::barHeight});
    close->addTarget([weak](UIControl&) { if (auto self = weak.lock()) self->dismissAction(); },
                     UIControlEvents::touchUpInside);
    auto add = UIButton::make();
    add->accessibilityIdentifier = "playlistadd.add";
    add->setImage(UIImage::systemImage("plus", 17));
    // The button starts at 375 - 52 = 323 and ends at 367, 8 from the right edge; the flexible
    // left margin keeps that gap when the bar is wider than 375.
    add->setFrame({375 - 52, 0, 44, UINavigationBar::barHeight});
    add->autoresizingMask = UIViewAutoresizing::flexibleLeftMargin;
    add->addTarget([weak](UIControl&) { if (auto self = weak.lock()) self->addNewPlaylistAction(); },
                   UIControlEvents::touchUpInside);
    bar->addSubview(close);
    bar->addSubview(add);
    auto table = std::make_shared<UITableView>();
    table->accessibilityIdentifier = "playlistadd.table";
    root->addSubview(table);
    // Added after the table, so the bar lies in front of it.
    root->addSubview(bar);
    setView(root);
    // Both members are weak; the root view keeps the table and the bar alive, which is why later
    // uses lock them first.
    listTableView = table;
    naviBar = bar;
}

void MediaServerPlaylistAddVC::viewDidLoad() {
    UIViewController::viewDidLoad();
    // Runs before the provider check, so the title, the data source and the empty state are in
    // place even when there is nothing to fetch from.
    setupUI();
    if (!plexServerFileProvider) return;
    std::weak_ptr<MediaServerPlaylistAddVC> weak = std::static_pointer_cast<MediaServerPlaylistAddVC>(shared());
    plexServerFileProvider->getPlaylists([weak](std::optional<std::vector<MediaServerItem>> list) {
        // A failed fetch leaves the list as it is and reloads nothing, whereas an empty answer
        // goes on and reloads the table.
        if (!list) return;
        // The list is changed only on the main queue, where the table reads it. The sheet may have
        // been closed while the request ran, hence the weak pointer.
        DispatchQueue::main()->async([weak, list = std::move(*list)] {
            auto self = weak.lock();
            if (!self) return;
            self->playlists = list;
            if (auto table = self->listTableView.lock()) table->reloadData();
        });
    });
}

void MediaServerPlaylistAddVC::viewDidLayoutSubviews() {
    UIViewController::viewDidLayoutSubviews();
    const CGRect safe = view()->safeAreaFrame();
    // The frames set in loadView are only starting values; here the bar takes the top of the safe
    // area and the table the rest. The clamp gives the table zero height when the safe area is
    // shorter than the bar.
    if (auto bar = naviBar.lock()) bar->setFrame({safe.minX(), safe.minY(), safe.width(), UINavigationBar::barHeight});
    if (auto table = listTableView.lock())
        table->setFrame({safe.minX(), safe.minY() + UINavigationBar::barHeight, safe.width(),
                         std::max(0.0, safe.height() - UINavigationBar::barHeight)});
}

void MediaServerPlaylistAddVC::setupUI() {
    if (auto bar = naviBar.lock()) bar->titleLabel()->setText(localized("Menu.AddToPlaylist"));
    auto table = listTableView.lock();
    if (!table) return;
    auto self = std::static_pointer_cast<MediaServerPlaylistAddVC>(shared());
    table->dataSource = std::static_pointer_cast<UITableViewDataSource>(self);
    table->delegate = std::static_pointer_cast<UITableViewDelegate>(self);
    // The nib has to be known under this name before the table dequeues its first row.
    registerMediaServerPlaylistAddCellNib();
    table->registerNib(MediaServerPlaylistAddCell::className, MediaServerPlaylistAddCell::className);
    auto empty = EmptyStateView::make();
    empty->accessibilityIdentifier = "playlistadd.empty";
    // The closure captures nothing, so the empty view holds no pointer back to the controller or
    // the table.
    empty->configure = [](EmptyStateView& v) {
        v.titleLabel()->setText(localized("Home.Title.Playlist.Empty"));
        v.titleLabel()->setFont(UIFont::systemFont(16, UIFont::Weight::bold));
        v.titleLabel()->textColor = UIColor::named("TextColor").value_or(UIColor::label());
        v.imageView()->setImage(UIImage::named("ic_media_playlist_empty_ios"));
        v.setSpacing(8);
        v.setVerticalOffset(-36);
        v.allowsScroll = false;
    };
    empty->reload();
    table->setEmptyStateView(empty);
}

std::shared_ptr<UITableViewCell> MediaServerPlaylistAddVC::cellForRowAt(UITableView& table, const IndexPath& indexPath) {
    auto cell = std::dynamic_pointer_cast<MediaServerPlaylistAddCell>(
        table.dequeueReusableCell(MediaServerPlaylistAddCell::className, indexPath));
    // The table must be given a cell in every case, so a wrong cell type or an index outside the
    // list yields a blank one.
    if (!cell || indexPath.row() < 0 || size_t(indexPath.row()) >= playlists.size())
        return std::make_shared<UITableViewCell>();
    const auto& playlist = playlists[size_t(indexPath.row())];
    if (auto label = cell->playlistName.lock()) label->setText(playlist.name);
    auto picture = cell->playlistImageView.lock();
    if (!picture) return cell;
    // A reused row must not keep, or later receive, another playlist's picture.
    cancelImageLoad(*picture);
    // Cleared before the address is looked at, so a playlist without a usable picture shows none.
    picture->setImage(nullptr);
    if (!playlist.primaryImage) return cell;
    // An address must also have a host: a bare path such as "/thumb/1" may parse but is not
    // loaded.
    if (auto url = URL::string(*playlist.primaryImage); url && url->host())
        loadImage(picture, ImageResource{url->absoluteString(), *url});
    return cell;
}

void MediaServerPlaylistAddVC::didSelectRowAt(UITableView&, const IndexPath& indexPath) {
    // With three playlists, rows 0 to 2 pass; row 3 returns here and leaves the sheet open.
    if (indexPath.row() < 0 || size_t(indexPath.row()) >= playlists.size()) return;
    // The completion captures nothing of the controller, so it may run after the sheet has gone.
    if (plexServerFileProvider && selectedMediaItem)
        plexServerFileProvider->addToPlaylist(playlists[size_t(indexPath.row())].id, selectedMediaItem->id,
                                              selectedMediaItem->type, [](bool done) {
                                                  std::cout << "Add to plex playlist: " << (done ? "true" : "false")
                                                            << std::endl;
                                              });
    // Reached with or without a request having been sent, so a tap on a valid row always closes
    // the sheet.
    dismiss(true);
}

void MediaServerPlaylistAddVC::addNewPlaylistAction() {
    auto alert = loadFromNib<AddNewPlaylistAlert>();
    if (!alert) return;
    std::weak_ptr<MediaServerPlaylistAddVC> weak = std::static_pointer_cast<MediaServerPlaylistAddVC>(shared());
    // The alert holds this action, so it keeps only a weak pointer to the controller and does
    // nothing if that has gone.
    alert->confirmAction = [weak](const std::string& name) {
        auto self = weak.lock();
        if (!self) return;
        if (self->plexServerFileProvider && self->selectedMediaItem)
            self->plexServerFileProvider->createPlaylist(name, self->selectedMediaItem->id, [](bool done) {
                std::cout << "create plex playlist: " << (done ? "true" : "false") << std::endl;
            });
        // The sheet stays open behind the alert until a name is confirmed; then it closes without
        // waiting for the server's answer.
        self->dismiss(true);
    };
    alert->show();
}

void MediaServerPlaylistAddVC::dismissAction() { dismiss(true); }
