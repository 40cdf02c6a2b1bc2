#pragma once
// The playlist as a horizontal strip of cards (thumbnail, title, season and episode), shown in
// the control bar in place of its buttons. The playing card is outlined and kept at the centre;
// tapping another stops the playback, makes it the current entry and hides the controls.

#include "KZPlayerUI/PlayerLayerCoordinatorView.h"
#include "KZPlayerUI/ViewUtilities.h"
#include "Platform/Declarative/Binding.h"
#include "Platform/Declarative/View.h"

#include <memory>
#include <optional>

class KZPlayerViewModel;

struct PlaylistScrollView {
    PlaylistScrollView(Binding<std::optional<FocusableView>> focusableView,
                       std::shared_ptr<PlayerLayerCoordinatorView::Coordinator> playerCoordinator,
                       std::shared_ptr<KZPlayerViewModel> playerViewModel)
        : focusableView(std::move(focusableView)), playerCoordinator(std::move(playerCoordinator)),
          playerViewModel(std::move(playerViewModel)) {}

    // Handed on by the control bar; the strip neither reads nor sets it.
    Binding<std::optional<FocusableView>> focusableView;
    std::shared_ptr<PlayerLayerCoordinatorView::Coordinator> playerCoordinator;
    std::shared_ptr<KZPlayerViewModel> playerViewModel;
    double itemWidth = 160;
    double itemHeight = 160;
    double imageHeight = 100;
    double listSpacing = 16;
    double titleFontSize = 12;
    double subtTitleFontSize = 12;

    AnyView body(ViewContext& context) const;
    // A card's tap.
    void selectItem(int index) const;
};
