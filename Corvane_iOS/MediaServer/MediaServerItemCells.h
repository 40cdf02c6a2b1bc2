#pragma once
// The two tiles of a media-server item: the wide backdrop tile of the home's My Media, Resume
// and Next Up rows, and the poster tile of the other rows and the browser's grid. Each fills
// itself from its item; the screen that dequeues it decides the favourite mark, the play
// button and what that button does. Main thread only.

#include "ArdoFileProvider/MediaServer/MediaServerItem.h"
#include "Corvane_iOS/MediaServer/MediaServerItemSection.h"
#include "Corvane_iOS/Model/MediaServer.h"
#include "Platform/UIKit/UIButton.h"
#include "Platform/UIKit/UICollectionViewCell.h"
#include "Platform/UIKit/UIGestureRecognizer.h"
#include "Platform/UIKit/UIImageView.h"
#include "Platform/UIKit/UILabel.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

class CXProgressBar;

// The two text lines of a backdrop tile.
struct MediaServerItemTexts {
    std::string name;
    std::string detail;
};
MediaServerItemTexts backdropTexts(const MediaServerItem& item);
// The backdrop tile's artwork: the first backdrop, else the primary image, else the series'
// primary image, each with "&maxWidth=400" appended; none when no candidate forms a URL.
std::optional<URL> backdropArtworkURL(const MediaServerItem& item);
// The centred placeholder of a backdrop tile without artwork ("" for none).
std::string centerPlaceholderName(const MediaServerItem& item);
// The picture a Plex section or the Plex playlists entry shows without artwork ("" for none).
std::string plexSectionPictureName(const MediaServerItem& item);

class MediaServerItemHorizontalCell : public UICollectionViewCell {
public:
    static constexpr const char* className = "MediaServerItemHorizontalCell";
    static std::string nibName() { return className; }
    explicit MediaServerItemHorizontalCell(const CGRect& frame = {}) : UICollectionViewCell(frame) {}

    std::weak_ptr<UIView> containerView;
    std::weak_ptr<UIView> bgView;
    std::weak_ptr<UIImageView> backgroundImgView;
    std::weak_ptr<UIImageView> centerImageView;
    std::weak_ptr<UILabel> nameLabel;
    std::weak_ptr<UILabel> detailLabel;
    std::weak_ptr<CXProgressBar> progressBar;
    std::weak_ptr<UIView> watchView;
    std::weak_ptr<UIButton> playBtn;
    std::weak_ptr<UIButton> favBtn;

    std::function<void(std::optional<MediaServerItem>)> playAction;
    std::optional<MediaServerType> mediaServerType;
    std::optional<MediaServerDisplayType> displayType; // set by the home, not read here
    std::optional<MediaServerItem> mediaServerItem;

    void awakeFromNib() override;
    // Fills the tile from mediaServerItem; the caller sets the item and the server kind first.
    void configure();
    // The play button's action.
    void playActionSent(UIControl* sender);
};

// The poster tile of every media-server grid. configure(item:) fills everything but the
// favourite mark, which each owner sets itself. A double tap reaches only a selected tile: its
// recogniser sits on the selection frame, hidden otherwise.
class MediaServerItemVerticalCell : public UICollectionViewCell {
public:
    static constexpr const char* className = "MediaServerItemVerticalCell";
    static std::string nibName() { return className; }
    explicit MediaServerItemVerticalCell(const CGRect& frame = {}) : UICollectionViewCell(frame) {}

    std::weak_ptr<UIView> containerView; // carries the shadow
    std::weak_ptr<UIView> bgView;
    std::weak_ptr<UIView> selectedView;
    std::weak_ptr<UIImageView> backgroundImgView;
    std::weak_ptr<UIImageView> centerImageView;
    std::weak_ptr<UIImageView> folderImageView;
    std::weak_ptr<UILabel> nameLabel;
    std::weak_ptr<UILabel> detailLabel;
    std::weak_ptr<CXProgressBar> progressBar;
    std::weak_ptr<UIView> watchedView;
    std::weak_ptr<UIImageView> favImgView;

    std::function<void()> doubleClick;
    std::optional<MediaServerItem> mediaServerItem;

    void awakeFromNib() override;
    bool cellSelected() const { return cellSelected_; }
    // Shows the selection frame and tints the name at once.
    void setCellSelected(bool selected);
    void doubleClickAction();
    // Stores the item and fills the tile from it.
    void configure(const std::optional<MediaServerItem>& item);

private:
    bool cellSelected_ = false;
    std::shared_ptr<UITapGestureRecognizer> doubleTap_;
};

// The poster tile's two lines.
MediaServerItemTexts verticalTileTexts(const MediaServerItem& item);
// The poster tile's art: the series' primary image, else the item's own, each with
// "&maxWidth=400" appended; none when neither forms a URL.
std::optional<URL> verticalTileArtworkURL(const MediaServerItem& item);
// The centred icon of a poster tile without art ("" for none).
std::string verticalTilePlaceholderName(const MediaServerItem& item);

// Registers both tiles' nibs; idempotent.
void registerMediaServerItemCellNibs();
