#pragma once
// The tile of one episode in the detail page's episodes row: picture, number and title,
// progress bar, watched mark and, while selected, a coloured frame. It shows either a library
// episode (setEpisodeInfo) or a media-server episode (setMediaServerEpisodeInfo); a page uses
// one of the two. A double tap on the selected tile runs doubleClick: the double-tap recogniser
// sits on selectedView, which only the selected tile shows. Loaded from the interface file
// "MediaDetailEpisodeCell"; main queue.
//
// There is no reset on reuse: each fill sets the title and the picture again. A library episode
// without a file hides the bar and the mark, so a reused tile never shows another episode's.

#include "ArdoFileProvider/MediaServer/MediaServerItem.h"
#include "Corvane_iOS/Model/MediaItemTVSeasonInfo.h"
#include "Corvane_iOS/SharedUI/Controls/CXProgressBar.h"
#include "Platform/UIKit/UICollectionViewCell.h"
#include "Platform/UIKit/UIGestureRecognizer.h"
#include "Platform/UIKit/UIImageView.h"
#include "Platform/UIKit/UILabel.h"

#include <functional>
#include <optional>
#include <string>

class MediaDetailEpisodeCell : public UICollectionViewCell {
public:
    static constexpr const char* className = "MediaDetailEpisodeCell";
    explicit MediaDetailEpisodeCell(const CGRect& frame = {}) : UICollectionViewCell(frame) {}

    // Outlets, set by the interface file.
    std::weak_ptr<UIView> bgView;
    std::weak_ptr<UIView> mediaCoverBgView;
    std::weak_ptr<UIImageView> posterImgView;
    std::weak_ptr<UIView> selectedView;
    std::weak_ptr<CXProgressBar> progressBar;
    std::weak_ptr<UILabel> episodeTitleTextField;
    std::weak_ptr<UIImageView> watchedImgView;

    // A fallback picture address (the show's backdrop); set before the episode.
    std::optional<std::string> backgroundImage;
    // Run on a double tap of the selected tile.
    std::function<void()> doubleClick;

    const std::optional<MediaItemTVEpisodeInfo>& episodeInfo() const { return episodeInfo_; }
    // Stores the episode and fills the tile with it; none changes nothing more.
    void setEpisodeInfo(std::optional<MediaItemTVEpisodeInfo> episode);
    const std::optional<MediaServerItem>& mediaServerEpisodeInfo() const { return mediaServerEpisodeInfo_; }
    void setMediaServerEpisodeInfo(std::optional<MediaServerItem> episode);

    void setSelected(bool selected) override;
    // The double-tap recogniser's action.
    void doubleClickAction();

    void awakeFromNib() override;
    void layoutSubviews() override;

    // The recogniser awakeFromNib put on selectedView.
    std::shared_ptr<UITapGestureRecognizer> doubleTapRecognizer() const { return doubleTap_; }

private:
    void fillLibraryEpisode();
    void fillMediaServerEpisode();
    void applySelectionLook();
    void showProgress(std::optional<double> progress, bool watched);

    std::optional<MediaItemTVEpisodeInfo> episodeInfo_;
    std::optional<MediaServerItem> mediaServerEpisodeInfo_;
    std::shared_ptr<UITapGestureRecognizer> doubleTap_;
};
