#pragma once
// Stand-ins for the detail page's tiles that come with the item menu and the shared views: the
// stream card, the additional-part tile and the cast tile of server people. Each shows the
// texts of what it was given on a plain card and nothing more; the page dequeues them under
// their class names. Main queue.

#include "ArdoFileProvider/MediaServer/MediaServerItem.h"
#include "Corvane_iOS/Model/MediaServer.h"
#include "Platform/UIKit/UICollectionViewCell.h"
#include "Platform/UIKit/UILabel.h"

#include <memory>
#include <optional>

// A card of two lines; the subclasses say what goes on them.
class MediaServerDetailCardStandIn : public UICollectionViewCell {
public:
    explicit MediaServerDetailCardStandIn(const CGRect& frame = {});
    std::weak_ptr<UILabel> titleLabel;
    std::weak_ptr<UILabel> detailLabel;
    void layoutSubviews() override;

protected:
    void show(const std::string& title, const std::string& detail);
};

class MediaStreamItemCellStandIn : public MediaServerDetailCardStandIn {
public:
    static constexpr const char* className = "MediaStreamItemCellStandIn";
    using MediaServerDetailCardStandIn::MediaServerDetailCardStandIn;
    std::optional<MediaServerMediaStream> mediaServerMediaStream;
    void configure();
};

class MediaServerAdditionalPartCellStandIn : public MediaServerDetailCardStandIn {
public:
    static constexpr const char* className = "MediaServerAdditionalPartCellStandIn";
    using MediaServerDetailCardStandIn::MediaServerDetailCardStandIn;
    std::optional<MediaServerType> mediaServerType;
    std::optional<MediaServerItem> mediaServerItem;
    void updateUI();
};

class MediaServerPeopleCellStandIn : public MediaServerDetailCardStandIn {
public:
    static constexpr const char* className = "MediaServerPeopleCellStandIn";
    using MediaServerDetailCardStandIn::MediaServerDetailCardStandIn;
    std::optional<MediaServerPeople> mediaServerPeople;
    void updateUI();
};

// Registers the three nibs; idempotent.
void registerMediaServerDetailCellStandIns();
