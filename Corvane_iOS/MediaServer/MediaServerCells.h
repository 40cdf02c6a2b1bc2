#pragma once
// The rows of the server list, the order screen and the Plex chooser. Main thread only.

#include "ArdoFileProvider/MediaServer/PlexServer.h"
#include "Corvane_iOS/Model/MediaServer.h"
#include "Platform/UIKit/NSLayoutConstraint.h"
#include "Platform/UIKit/UIButton.h"
#include "Platform/UIKit/UIImageView.h"
#include "Platform/UIKit/UILabel.h"
#include "Platform/UIKit/UITableViewCell.h"

#include <functional>
#include <memory>
#include <optional>

// A saved server (or a kind to add): its picture (drawn as a circle) or kind icon, name,
// detail line and the menu button. The owner stores the kind and the actions, then calls
// setupMenu(): move to top, edit (not for Plex), delete.
class MediaServerCell : public UITableViewCell {
public:
    static constexpr const char* className = "MediaServerCell";
    explicit MediaServerCell(const CGRect& frame = {});

    std::weak_ptr<UIImageView> serverIconImgView; // the user's picture
    std::weak_ptr<UIImageView> serverImgView;     // the kind's icon
    std::weak_ptr<UILabel> serverNameLabel;
    std::weak_ptr<UIButton> editBtn;
    std::weak_ptr<UILabel> serverDetailLabel;
    std::shared_ptr<NSLayoutConstraint> iconWidthConstraint;

    std::optional<MediaServerType> mediaServerType;
    std::function<void()> moveAction;
    std::function<void()> editAction;
    std::function<void()> deleteAction;

    void awakeFromNib() override;
    void layoutSubviews() override;
    void prepareForReuse() override;
    // The edit button's menu from mediaServerType, opened by a plain tap on the button. Its
    // entries call the actions the row holds when chosen.
    void setupMenu();

private:
    void roundServerPicture();
};

// A section title of the server list.
class MediaServerHeaderView : public UIView {
public:
    static constexpr const char* className = "MediaServerHeaderView";
    using UIView::UIView;
    std::weak_ptr<UILabel> headerLabel;
    void layoutSubviews() override;
};

// The header of a server search's suggestion list; its content is all in its nib.
class MediaServerSearchRecommendHeaderView : public UIView {
public:
    static constexpr const char* className = "MediaServerSearchRecommendHeaderView";
    using UIView::UIView;
};

// One account server in the chooser: its name and the tick button, which flips itself and
// reports the new state with the row's server.
class PlexServerListCell : public UITableViewCell {
public:
    static constexpr const char* className = "PlexServerListCell";
    explicit PlexServerListCell(const CGRect& frame = {});

    std::weak_ptr<UILabel> plexServerNameLabel;
    std::weak_ptr<UIButton> selectBtn;
    std::optional<PlexServer> plexServer;
    std::function<void(bool, std::optional<PlexServer>)> enableDisablePlexServer;

    void selectPlexServerAction(UIControl* sender);
    void layoutSubviews() override;
};

// The kind's icon asset name.
std::string mediaServerIconName(MediaServerType type);
// A server row's detail line: the kind's title, then " - scheme://address:port" when all three
// are known.
std::string mediaServerDetailText(const MediaServer& server);
// Fills a row for a saved server: picture or icon, name, kind, detail line (hidden when the
// user chose brief rows). The menu button is left to the caller.
void fillMediaServerCell(MediaServerCell& cell, const MediaServer& server, bool showDetail);

// Registers the cells' nibs; idempotent.
void registerMediaServerCellNibs();
