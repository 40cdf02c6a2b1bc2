/*
 * Builds, fills and lays out the table rows and headers for media servers without any interface
 * file: the nib functions at the end create the view trees in code and are registered under the
 * class names. The view tree owns the subviews, the cells hold them weakly, so each use locks the
 * pointer first. Filling a row sets its texts, pictures and kind and then rebuilds its menu, while
 * the positions come later in layoutSubviews, which reads which views are hidden. The row's
 * closures are looked up when a menu entry is chosen, not when the menu is built.
 */
#include "Corvane_iOS/MediaServer/MediaServerCells.h"

#include "Corvane_iOS/App/Foundation/Localized.h"
#include "Corvane_iOS/SharedUI/ImageViewLoading.h"
#include "Platform/Foundation/ControlCharacters.h"
#include "Platform/UIKit/UIFont.h"
#include "Platform/UIKit/UIImage.h"
#include "Platform/UIKit/UIMenu.h"
#include "Platform/UIKit/UIStoryboard.h"

#include <algorithm>
#include <mutex>

MediaServerCell::MediaServerCell(const CGRect& frame) : UITableViewCell(frame) {}

// Needs mediaServerType to be set already, and a cell owned by a shared_ptr, because
// shared_from_this is used; it cannot run from the constructor. A second call replaces the earlier
// menu.
void MediaServerCell::setupMenu() {
    auto button = editBtn.lock();
    if (!button) return;
    // The entries call whatever closures the row holds when chosen, so a refilled row acts on
    // its new server.
    std::weak_ptr<MediaServerCell> weak = std::static_pointer_cast<MediaServerCell>(shared_from_this());
    // Takes a pointer to the member rather than its value, so the closure is read at the moment of
    // choice. It is copied before the call, so the action stays alive even if running it leads to
    // prepareForReuse clearing the member.
    auto run = [weak](std::function<void()> MediaServerCell::*member) {
        return [weak, member](UIAction&) {
            auto cell = weak.lock();
            if (!cell) return;
            auto action = (*cell).*member;
            if (action) action();
        };
    };
    std::vector<std::shared_ptr<UIAction>> entries{
        UIAction::make(localized("MediaServer.MoveToTop"), "arrow.up", 0, run(&MediaServerCell::moveAction))};
    // An unset kind differs from Plex too, so such a row gets the edit entry.
    if (mediaServerType != MediaServerType::Plex)
        entries.push_back(UIAction::make(localized("FileSource.Edit"), "pencil", 0, run(&MediaServerCell::editAction)));
    entries.push_back(UIAction::make(localized("FileSource.Delete"), "trash", UIMenuElementAttributes::destructive,
                                     run(&MediaServerCell::deleteAction)));
    button->menu = UIMenu::make("", std::move(entries));
    button->showsMenuAsPrimaryAction = true;
}

// Half the width gives a circle only for a square frame, which layoutSubviews provides: 32 wide
// gives a radius of 16.
void MediaServerCell::roundServerPicture() {
    if (auto icon = serverIconImgView.lock()) icon->layer().cornerRadius = icon->frame().width() / 2;
}

void MediaServerCell::awakeFromNib() {
    UITableViewCell::awakeFromNib();
    // The nib below creates the picture with an empty frame, so the radius that counts is the one
    // layoutSubviews sets later.
    roundServerPicture();
}

void MediaServerCell::prepareForReuse() {
    UITableViewCell::prepareForReuse();
    // With the closures cleared, an entry chosen before the row is filled again does nothing
    // instead of acting on the previous server.
    moveAction = nullptr;
    editAction = nullptr;
    deleteAction = nullptr;
    // A picture still loading for the old server must not land in the row of the next one.
    if (auto icon = serverIconImgView.lock()) cancelImageLoad(*icon);
}

void MediaServerCell::layoutSubviews() {
    UITableViewCell::layoutSubviews();
    const CGRect b = contentView()->bounds();
    const double iconWidth = iconWidthConstraint ? iconWidthConstraint->constant() : 32;
    const CGRect icon{16, b.midY() - iconWidth / 2, iconWidth, iconWidth};
    if (auto v = serverIconImgView.lock()) v->setFrame(icon);
    if (auto v = serverImgView.lock()) v->setFrame(icon);
    // In a 375 wide row with a 32 icon the text starts at 60. With the button shown it is 375 - 60
    // - 52 = 263 wide and ends at 323, 4 before the button at 327; with the button hidden it is
    // 299 wide.
    const double textX = 16 + iconWidth + 12;
    auto button = editBtn.lock();
    const bool buttonShown = button && !button->isHidden();
    const double textWidth = std::max(0.0, b.width() - textX - (buttonShown ? 52 : 16));
    if (button) button->setFrame({b.width() - 48, b.midY() - 22, 44, 44});
    auto detail = serverDetailLabel.lock();
    // With a detail line the two labels meet at 2 below the middle: in a 60 high row the name
    // covers 10 to 32 and the detail 32 to 50. Without it the name takes the full height and so
    // stays centred.
    const bool detailShown = detail && !detail->isHidden();
    if (auto name = serverNameLabel.lock())
        name->setFrame(detailShown ? CGRect{textX, b.midY() - 20, textWidth, 22} : CGRect{textX, 0, textWidth, b.height()});
    if (detail) detail->setFrame({textX, b.midY() + 2, textWidth, 18});
    // Must follow the new frames, as the radius is taken from the picture's width.
    roundServerPicture();
}

void MediaServerHeaderView::layoutSubviews() {
    UIView::layoutSubviews();
    const CGRect b = bounds();
    if (auto label = headerLabel.lock()) label->setFrame({20, 8, std::max(0.0, b.width() - 40), std::max(0.0, b.height() - 12)});
}

PlexServerListCell::PlexServerListCell(const CGRect& frame) : UITableViewCell(frame) {}

void PlexServerListCell::selectPlexServerAction(UIControl* sender) {
    if (!sender) return;
    // The flip comes before the report, so the callback receives the state the button now shows. A
    // row without a callback still flips.
    sender->setSelected(!sender->isSelected());
    if (enableDisablePlexServer) enableDisablePlexServer(sender->isSelected(), plexServer);
}

void PlexServerListCell::layoutSubviews() {
    UITableViewCell::layoutSubviews();
    const CGRect b = contentView()->bounds();
    if (auto v = selectBtn.lock()) v->setFrame({8, b.midY() - 22, 44, 44});
    // The name starts 4 after the button's right edge at 52 and leaves 16 free on the right: 375
    // wide gives 303.
    if (auto v = plexServerNameLabel.lock()) v->setFrame({56, 0, std::max(0.0, b.width() - 72), b.height()});
}

std::string mediaServerIconName(MediaServerType type) {
    switch (type) {
    case MediaServerType::Emby: return "ic_mediaserver_emby";
    case MediaServerType::Jellyfin: return "ic_mediaserver_jellyfin";
    case MediaServerType::Plex: return "ic_mediaserver_plex";
    case MediaServerType::FNOS: return "ic_mediaserver_fnos";
    }
    // Reached only by a value outside the listed kinds; leaving out a default lets the compiler
    // warn when a new kind is not handled above.
    return "ic_mediaserver_emby";
}

std::string mediaServerDetailText(const MediaServer& server) {
    std::string text = ::title(server.type);
    if (server.httpScheme && server.server && server.httpPort)
        text += " - " + rawValue(*server.httpScheme) + "://" + *server.server + ":" + std::to_string(*server.httpPort);
    return text;
}

void fillMediaServerCell(MediaServerCell& cell, const MediaServer& server, bool showDetail) {
    auto icon = cell.serverIconImgView.lock();
    auto kind = cell.serverImgView.lock();
    // No picture, or one whose text does not parse as a URL, leads to the kind icon. When both
    // image views exist, one of them is shown and the other hidden in either branch.
    auto picture = server.primaryImage ? URL::string(*server.primaryImage) : std::nullopt;
    if (picture && icon) {
        icon->setHidden(false);
        if (kind) kind->setHidden(true);
        ImageViewLoadOptions options;
        options.placeholderImage = UIImage::named(mediaServerIconName(server.type));
        loadImage(icon, ImageResource{picture->absoluteString(), *picture}, options);
    } else {
        if (icon) {
            // A reused row may still be loading a picture, so the load is cancelled as well as the
            // view hidden.
            cancelImageLoad(*icon);
            icon->setHidden(true);
        }
        if (kind) {
            kind->setHidden(false);
            kind->setImage(UIImage::named(mediaServerIconName(server.type)));
        }
    }
    // The name is the server's own: whatever bidi controls it holds end with it.
    if (auto name = cell.serverNameLabel.lock()) name->setText(ControlCharacters::bidiIsolated(server.name));
    // Must come before setupMenu, which reads the kind to decide on the edit entry.
    cell.mediaServerType = server.type;
    cell.setupMenu();
    if (auto detail = cell.serverDetailLabel.lock()) {
        detail->setHidden(!showDetail);
        detail->setText(mediaServerDetailText(server));
    }
    if (cell.iconWidthConstraint) cell.iconWidthConstraint->setConstant(32);
    cell.accessibilityIdentifier = "mediaserver.row." + server.id.uuidString();
    // The hidden state of the detail line and the icon width changed above, and layoutSubviews
    // derives the frames from them.
    cell.setNeedsLayout();
}

namespace {

std::shared_ptr<UILabel> label(double size, UIColor color) {
    auto l = UILabel::make();
    l->setFont(UIFont::systemFont(size));
    l->textColor = color;
    return l;
}

std::vector<std::shared_ptr<UIView>> mediaServerCellNib() {
    auto cell = std::make_shared<MediaServerCell>(CGRect{0, 0, 375, 60});
    auto content = cell->contentView();
    auto picture = std::make_shared<UIImageView>(CGRect{});
    picture->accessibilityIdentifier = "serverIconImgView";
    picture->contentMode = UIViewContentMode::scaleAspectFill;
    // Without clipping the corner radius would not cut the picture to a circle.
    picture->setClipsToBounds(true);
    auto kind = std::make_shared<UIImageView>(CGRect{});
    kind->accessibilityIdentifier = "serverImgView";
    kind->contentMode = UIViewContentMode::scaleAspectFit;
    auto name = label(16, UIColor::named("TextColor").value_or(UIColor::label()));
    name->accessibilityIdentifier = "serverNameLabel";
    auto detail = label(12, UIColor::named("SecondaryTextColor").value_or(UIColor::secondaryLabel()));
    detail->accessibilityIdentifier = "serverDetailLabel";
    auto edit = UIButton::make(UIButton::ButtonType::custom);
    edit->accessibilityIdentifier = "editBtn";
    edit->setImage(UIImage::systemImage("ellipsis"));
    for (auto v : std::vector<std::shared_ptr<UIView>>{picture, kind, name, detail, edit})
        content->addSubview(v);
    // These are weak references, set after addSubview has given the views an owner that outlives
    // this function.
    cell->serverIconImgView = picture;
    cell->serverImgView = kind;
    cell->serverNameLabel = name;
    cell->serverDetailLabel = detail;
    cell->editBtn = edit;
    cell->iconWidthConstraint = std::make_shared<NSLayoutConstraint>(32, cell.get());
    return {cell};
}

std::vector<std::shared_ptr<UIView>> mediaServerHeaderViewNib() {
    auto header = std::make_shared<MediaServerHeaderView>(CGRect{0, 0, 375, 36});
    auto title = UILabel::make();
    title->setFont(UIFont::systemFont(14, UIFont::Weight::semibold));
    title->textColor = UIColor::named("SecondaryTextColor").value_or(UIColor::secondaryLabel());
    title->accessibilityIdentifier = "headerLabel";
    header->addSubview(title);
    header->headerLabel = title;
    return {header};
}

std::vector<std::shared_ptr<UIView>> searchRecommendHeaderViewNib() {
    auto header = std::make_shared<MediaServerSearchRecommendHeaderView>(CGRect{0, 0, 375, 40});
    auto title = UILabel::make({16, 0, 343, 40});
    // This header has no layoutSubviews of its own: the label begins with 16 free on both sides
    // (16 + 343 + 16 = 375) and keeps those margins by autoresizing.
    title->autoresizingMask = UIViewAutoresizing::flexibleWidth | UIViewAutoresizing::flexibleHeight;
    title->accessibilityIdentifier = "recommend.header.title";
    title->setFont(UIFont::boldSystemFont(16));
    title->textColor = UIColor::named("TextColor").value_or(UIColor::label());
    title->setText(localized("MediaServer.Search.Recommend"));
    header->addSubview(title);
    return {header};
}

std::vector<std::shared_ptr<UIView>> plexServerListCellNib() {
    auto cell = std::make_shared<PlexServerListCell>(CGRect{0, 0, 375, 52});
    auto button = UIButton::make(UIButton::ButtonType::custom);
    button->accessibilityIdentifier = "selectBtn";
    button->setImage(UIImage::named("ic_unselected"));
    button->setImage(UIImage::named("ic_selected"), UIControlState::selected);
    auto name = label(16, UIColor::named("TextColor").value_or(UIColor::label()));
    name->accessibilityIdentifier = "plexServerNameLabel";
    cell->contentView()->addSubview(button);
    cell->contentView()->addSubview(name);
    cell->selectBtn = button;
    cell->plexServerNameLabel = name;
    // The cell owns the button and the button owns this closure, so a strong capture would keep
    // the cell alive forever.
    std::weak_ptr<PlexServerListCell> weak = cell;
    button->addTarget(
        [weak](UIControl& sender) {
            if (auto c = weak.lock()) c->selectPlexServerAction(&sender);
        },
        UIControlEvents::touchUpInside);
    return {cell};
}

} // namespace

void registerMediaServerCellNibs() {
    static std::once_flag once;
    std::call_once(once, [] {
        UINib::registerNib(MediaServerCell::className, mediaServerCellNib);
        UINib::registerNib(PlexServerListCell::className, plexServerListCellNib);
        UINib::registerNib(MediaServerHeaderView::className, mediaServerHeaderViewNib);
        UINib::registerNib(MediaServerSearchRecommendHeaderView::className, searchRecommendHeaderViewNib);
    });
}
