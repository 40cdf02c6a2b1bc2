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

class KZPlayerViewModel;
class SubtitleInfo;

// The previous, play-or-pause and next buttons.
std::vector<AnyView> playbackButtons(const std::shared_ptr<PlayerLayerCoordinatorView::Coordinator>& coordinator,
                                     const std::shared_ptr<KZPlayerViewModel>& playerViewModel,
                                     KZPlayerState state);
// The playlist button's label.
AnyView playlistButtonImage();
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
