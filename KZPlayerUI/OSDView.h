#pragma once
// The on-screen display: a small frosted plate near the top centre that shows the
// coordinator's current message (play or pause, a jump or scrub with the position it leads
// to, the rate, the brightness, the volume, or a text). Which message shows, and when it goes,
// is the coordinator's business; the root view sets the display's opacity from isOsdShow.
// Main thread.

#include "KZPlayerUI/PlayerLayerCoordinatorView.h"
#include "Platform/Declarative/View.h"

#include <memory>
#include <string>

struct OSDView {
    std::shared_ptr<PlayerLayerCoordinatorView::Coordinator> playerCoordinator;

    bool operator==(const OSDView&) const = default;
    AnyView body(ViewContext& context) const;

    // The pieces, for the message types that use them.
    static AnyView playPauseItem(bool isPlay);
    AnyView seekItem(bool forward, float seconds) const;
    static AnyView rateItem(const std::optional<std::string>& value);
    static AnyView levelItem(double width, AnyView content);
    static AnyView brightnessRow();
    AnyView volumeRow(const std::optional<std::string>& value) const;
    static AnyView textItem(const std::optional<std::string>& value);

    // min(total, current + s) forward, max(current - s, 0) backward.
    float seekTarget(bool forward, float seconds) const;
    // The symbols the level rows show.
    static std::string brightnessSymbol(double brightness);
    static std::string volumeSymbol(float volume);
    // A scrub amount from the message text: absent reads "0", not a number reads 0.
    static float scrubAmount(const std::optional<std::string>& value);

private:
    AnyView messageContent() const;
};
