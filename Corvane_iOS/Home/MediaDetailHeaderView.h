#pragma once
// The title bar of one section of a detail page. For the episodes section it is a season
// pull-down: a button whose menu opens at a tap, one entry per season, the current one checked.
// The library's detail page passes season numbers, the media-server one the server's season
// items. Passive: the owner configures it at every dequeue and installs the closures. Main
// thread only; the menu handlers run there too.

#include "ArdoFileProvider/MediaServer/MediaServerItem.h"
#include "Corvane_iOS/Model/MediaType.h"
#include "Platform/UIKit/UIButton.h"
#include "Platform/UIKit/UICollectionViewCell.h"
#include "Platform/UIKit/UIImageView.h"
#include "Platform/UIKit/UILabel.h"
#include "Platform/UIKit/UIMenu.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class MediaDetailHeaderView : public UICollectionReusableView {
public:
    static constexpr const char* className = "MediaDetailHeaderView";
    explicit MediaDetailHeaderView(const CGRect& frame = {}) : UICollectionReusableView(frame) {}

    // Outlets, set by the interface file.
    std::weak_ptr<UILabel> headerTitleLabel;
    std::weak_ptr<UIButton> episodeBtn;
    std::weak_ptr<UIButton> viewAllBtn;
    // The arrow after the pull-down's title; shown with the pull-down.
    std::weak_ptr<UIImageView> pullDownMark;
    std::function<void()> viewAllAction;
    // The section type of the last configure call.
    std::optional<MediaDetailType> mediaDetailType;
    std::vector<int64_t> seasonNumberList;
    std::optional<int64_t> currentSeasonNumber;
    // Told of each choice: the season number for library seasons, the position in
    // mediaServerSeasonList for media-server seasons.
    std::function<void(int64_t)> mediaDetailSelectSeasonAction;
    std::vector<MediaServerItem> mediaServerSeasonList;
    std::optional<std::string> currentMediaServerSeasonId;

    // Every other type shows its title (the type's own when `title` is empty) and leaves the
    // stored seasons alone; tvEpisodes shows the pull-down titled `title`.
    void configure(MediaDetailType type, const std::string& title,
                   const std::vector<int64_t>& seasonNumberList, std::optional<int64_t> currentSeasonNumber);
    void configure(MediaDetailType type, const std::string& title,
                   const std::vector<MediaServerItem>& mediaServerSeasonList,
                   std::optional<std::string> currentMediaServerSeasonId);

    // The view-all button's action: runs viewAllAction when one is installed.
    void viewAllActionSent(UIControl* sender);

    void awakeFromNib() override;
    void layoutSubviews() override;

private:
    // The shared first steps; false when the type is not the episodes section.
    bool beginConfigure(MediaDetailType type, const std::string& title);
    // The menu of the pull-down, or a hidden button when there is nothing to choose.
    void applySeasonMenu(std::vector<std::shared_ptr<UIAction>> actions);
};
