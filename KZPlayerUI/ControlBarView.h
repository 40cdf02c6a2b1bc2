#pragma once
// The control overlay's bar: the time line above the transport buttons and the row of menus,
// or the playlist strip in the buttons' place. Upright phones get two rows under the time
// line; every other case one row with the menus at both ends and the transport buttons
// floating in the centre.

#include "KZPlayerUI/PlayerLayerCoordinatorView.h"
#include "KZPlayerUI/ViewUtilities.h"
#include "Platform/Declarative/Binding.h"
#include "Platform/Declarative/View.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class KZMediaStream;
class KZPlayerItemVersionConvertible;
class KZPlayerLayer;
class KZPlayerViewModel;
class SubtitleInfo;

// The previous, play-or-pause and next buttons.
std::vector<AnyView> playbackButtons(const std::shared_ptr<PlayerLayerCoordinatorView::Coordinator>& coordinator,
                                     const std::shared_ptr<KZPlayerViewModel>& playerViewModel,
                                     KZPlayerState state);
// The playlist button's label.
AnyView playlistButtonImage();
// The speed menu's choices, fastest first.
const std::vector<float>& playbackSpeeds();
// A speed in the current locale with one or two fraction digits ("1.0", "1.25"), no unit.
std::string formatPlaybackSpeed(float speed);
// The speed menu: a choice sets the coordinator's rate and is stored as the playback speed.
AnyView playbackSpeedButton(const std::shared_ptr<PlayerLayerCoordinatorView::Coordinator>& coordinator);
// The version at the view model's version index; none while the index is outside the list.
std::shared_ptr<KZPlayerItemVersionConvertible> currentVersion(const KZPlayerViewModel& playerViewModel);
// A version chosen by id: another version than the current one stops the layer first, then
// becomes the current index. An id not in the list changes nothing.
void selectVersion(const std::shared_ptr<PlayerLayerCoordinatorView::Coordinator>& coordinator,
                   KZPlayerViewModel& playerViewModel, const std::shared_ptr<KZPlayerItemVersionConvertible>& value);
// The version menu over the view model's versions.
AnyView versionButton(const std::shared_ptr<PlayerLayerCoordinatorView::Coordinator>& coordinator,
                      const std::shared_ptr<KZPlayerViewModel>& playerViewModel);
// The engine's audio streams for the audio menu; none without a layer, without streams, or
// when one of them is not a media stream.
std::optional<std::vector<std::shared_ptr<KZMediaStream>>> audioStreams(const std::shared_ptr<KZPlayerLayer>& layer);
// The audio menu: the enabled stream is checked; a choice is selected in the engine and
// recorded in the view model with its position in `audioStreams`.
AnyView audioTrackButton(std::vector<std::shared_ptr<KZMediaStream>> audioStreams,
                         const std::shared_ptr<PlayerLayerCoordinatorView::Coordinator>& coordinator,
                         const std::shared_ptr<KZPlayerViewModel>& playerViewModel);
// The subtitle menu over the layer's subtitle manager; "Online Search" runs `onSearch`.
AnyView subtitleButton(const std::shared_ptr<PlayerLayerCoordinatorView::Coordinator>& coordinator,
                       const std::shared_ptr<KZPlayerViewModel>& playerViewModel, std::function<void()> onSearch);
// A subtitle chosen in that menu: the manager's entry with its identifier becomes the shown
// subtitle and is recorded in the view model (none found: subtitles off). Nil does nothing.
void selectSubtitle(const std::shared_ptr<PlayerLayerCoordinatorView::Coordinator>& coordinator,
                    const std::shared_ptr<KZPlayerViewModel>& playerViewModel, std::shared_ptr<SubtitleInfo> value);
// The time line's skip buttons: their text, and their actions on the coordinator.
AnyView skipButtonLabel(const std::string& key);
void skipIntro(const std::shared_ptr<PlayerLayerCoordinatorView::Coordinator>& coordinator);
void skipEnd(const std::shared_ptr<PlayerLayerCoordinatorView::Coordinator>& coordinator);

struct ControlBarView {
    ControlBarView(Binding<std::optional<FocusableView>> focusableView,
                   std::shared_ptr<PlayerLayerCoordinatorView::Coordinator> playerCoordinator,
                   std::shared_ptr<KZPlayerViewModel> playerViewModel)
        : focusableView(std::move(focusableView)), playerCoordinator(std::move(playerCoordinator)),
          playerViewModel(std::move(playerViewModel)) {}

    Binding<std::optional<FocusableView>> focusableView;
    std::shared_ptr<PlayerLayerCoordinatorView::Coordinator> playerCoordinator;
    std::shared_ptr<KZPlayerViewModel> playerViewModel;

    AnyView body(ViewContext& context) const;
    static double height(bool showPlaylist, bool hasSeasonEpisodeInfo);
};
