#include "KZPlayerUI/ControlBarView.h"

#include "KZPlayerCore/Player/KZPlayerState.h"
#include "KZPlayerCore/Player/Layer/KZPlayerLayer.h"
#include "KZPlayerUI/KZPlayerViewModel.h"
#include "KZPlayerUI/PlaylistScrollView.h"
#include "KZPlayerUI/SettingsMenuButton.h"
#include "KZPlayerUI/StatusBarView.h"
#include "Platform/Declarative/Views.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UIImage.h"
#include "Platform/UIKit/UIImpactFeedbackGenerator.h"

namespace {

using CoordinatorPtr = std::shared_ptr<PlayerLayerCoordinatorView::Coordinator>;

AnyView symbol(const std::string& name, double width, double height) {
    auto image = UIImage::systemImage(name);
    return Image(image ? image->withTintColor(UIColor::white()) : nullptr, true)
        .frame(width, height)
        .accessibilityIdentifier("symbol:" + name);
}

const char* playPauseSymbol(KZPlayerState state) {
    if (state == KZPlayerState::error) return "play.slash.fill";
    if (state == KZPlayerState::playFinished) return "memories";
    return isPlaying(state) ? "pause.fill" : "play.fill";
}

// Stand-in until the control buttons' menus (speed, version, subtitles, audio) are built: a
// labelled plate in the menu's place, with no menu.
AnyView menuStandIn(const std::string& name) {
    return Text(name)
        .font(UIFont::systemFont(13))
        .foregroundColor(UIColor::white())
        .frame(44, 44)
        .accessibilityIdentifier("menu:" + name);
}

// Stand-in until the time line and its sliders are built: the played fraction as a thin bar.
struct TimeLineStandIn {
    CoordinatorPtr coordinator;
    bool operator==(const TimeLineStandIn&) const = default;
    AnyView body(ViewContext&) const {
        return Capsule(UIColor(1, 1, 1, 0.3)).frame(FrameSpec().fixedHeight(4));
    }
};

} // namespace

std::vector<AnyView> playbackButtons(const CoordinatorPtr& coordinator, const std::shared_ptr<KZPlayerViewModel>& model,
                                     KZPlayerState state) {
    bool movable = model->playlistItems.get().size() >= 2 && !bool(model->isLoadingPlayItem);
    auto move = [coordinator, model](bool next) {
        if (auto layer = coordinator->playerLayer()) layer->stop();
        if (next)
            model->playNextItem();
        else
            model->playPreviousItem();
        coordinator->setMaskShow(true, true);
    };
    auto moveButton = [&](const char* name, bool next) {
        return Button(symbol(name, 22, 20).frame(44, 44), [move, next] { move(next); })
            .disabled(!movable)
            .opacity(movable ? 1.0 : 0.5)
            .accessibilityIdentifier(next ? "nextButton" : "previousButton");
    };
    AnyView playPause = Button(symbol(playPauseSymbol(state), 28, 30).frame(80, 60),
                               [coordinator] {
                                   coordinator->togglePlayPause(false);
                                   UIImpactFeedbackGenerator generator(UIImpactFeedbackGenerator::FeedbackStyle::medium);
                                   generator.prepare();
                                   generator.impactOccurred();
                                   coordinator->setMaskShow(true, true);
                               })
                            .accessibilityIdentifier("playPauseButton");
    return {moveButton("backward.end.fill", false), playPause, moveButton("forward.end.fill", true)};
}

AnyView playlistButtonImage() {
    // The device's own idiom, not the screen's device-type setting.
    bool pad = UIDevice::current().userInterfaceIdiom() == UIUserInterfaceIdiom::pad;
    return symbol("list.bullet", 21, 17)
        .padding({pad ? 20.0 : 15.0, 0, pad ? 20.0 : 15.0, 0})
        .padding({0, 0, 0, pad ? 15.0 : 5.0})
        .frame(44, 44);
}

double ControlBarView::height(bool showPlaylist, bool hasSeasonEpisodeInfo) {
    if (!showPlaylist) return 79;
    return hasSeasonEpisodeInfo ? 175 : 155;
}

AnyView ControlBarView::body(ViewContext& context) const {
    const auto& environment = context.environment();
    bool compactWidth = environment.horizontalSizeClass == UIUserInterfaceSizeClass::compact;
    bool phone = deviceTypeOf(environment) == UIUserInterfaceIdiom::phone;
    bool pad = deviceTypeOf(environment) == UIUserInterfaceIdiom::pad;
    bool portraitPhone = StatusBarView::isPortraitLayout(environment) && phone;
    bool showPlaylist = context.read(playerCoordinator->showPlaylistScrollView);
    KZPlayerState state = context.read(playerCoordinator->state);
    auto items = context.read(playerViewModel->playlistItems);
    auto versions = context.read(playerViewModel->playItemVersions);
    context.read(playerViewModel->currentPlayListItemIndex);

    auto coordinator = playerCoordinator;
    auto transport = [&] {
        return HStack(playbackButtons(playerCoordinator, playerViewModel, state), VerticalAlignment::center,
                      compactWidth ? 12 : 24)
            .foregroundColor(UIColor::white())
            .accessibilityIdentifier("transportRow");
    };
    std::optional<AnyView> playlistButton;
    if (items.size() >= 2)
        playlistButton = Button(playlistButtonImage(), [coordinator] { coordinator->showPlaylistScrollView.set(true); })
                             .accessibilityIdentifier("playlistButton");
    std::optional<AnyView> versionMenu;
    if (versions.size() >= 2) versionMenu = menuStandIn("version");
    // Audio needs a layer that reports at least one audio stream; it cannot be asked before
    // the control buttons are built, so the menu is shown whenever there is a layer.
    std::optional<AnyView> audioMenu;
    if (playerCoordinator->playerLayer()) audioMenu = menuStandIn("audio");
    AnyView settings = AnyView(SettingsMenuButton{playerCoordinator, playerViewModel}).accessibilityIdentifier("menu:settings");
    auto strip = [&] { return AnyView(PlaylistScrollView(focusableView, playerCoordinator, playerViewModel)); };

    std::vector<AnyView> parts;
    if (!showPlaylist)
        parts.push_back(AnyView(TimeLineStandIn{playerCoordinator})
                            .padding({0, portraitPhone ? 10.0 : 0.0, 0, portraitPhone ? 10.0 : 0.0})
                            .accessibilityIdentifier("timeLine"));
    if (portraitPhone) {
        if (showPlaylist) {
            parts.push_back(strip());
        } else {
            std::vector<AnyView> menus{settings};
            if (items.size() < 2 && versions.size() < 2) {
                menus.push_back(menuStandIn("speed"));
                menus.push_back(Spacer());
                menus.push_back(menuStandIn("subtitles"));
            } else {
                if (playlistButton) menus.push_back(*playlistButton);
                if (versionMenu) menus.push_back(*versionMenu);
                menus.push_back(Spacer());
                menus.push_back(menuStandIn("speed"));
                menus.push_back(menuStandIn("subtitles"));
            }
            if (audioMenu) menus.push_back(*audioMenu);
            parts.push_back(transport());
            parts.push_back(HStack(std::move(menus), VerticalAlignment::center, 10)
                                .padding({0, 10, 0, 10})
                                .accessibilityIdentifier("menuRow"));
        }
    } else {
        std::vector<AnyView> back;
        if (showPlaylist) {
            back.push_back(strip());
        } else {
            if (playlistButton) back.push_back(*playlistButton);
            if (versionMenu) back.push_back(*versionMenu);
            back.push_back(Spacer());
            back.push_back(menuStandIn("speed"));
            back.push_back(menuStandIn("subtitles"));
            if (audioMenu) back.push_back(*audioMenu);
            back.push_back(settings);
        }
        std::vector<AnyView> layers{HStack(std::move(back), VerticalAlignment::center, 10).accessibilityIdentifier("menuRow")};
        if (!showPlaylist) layers.push_back(transport());
        parts.push_back(ZStack(std::move(layers)));
    }
    double side = portraitPhone ? 0 : pad ? 48 : 36;
    return VStack(std::move(parts))
        .padding({0, side, 0, side})
        .frame(FrameSpec().fixedHeight(height(showPlaylist, playerViewModel->hasSeasonEpisodeInfo())))
        .accessibilityIdentifier("controlBar");
}
