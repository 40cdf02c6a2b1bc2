#include "KZPlayerUI/ControlBarView.h"

#include "KZPlayerCore/Player/KZPlayerState.h"
#include "KZPlayerCore/Player/Layer/KZPlayerLayer.h"
#include "KZPlayerCore/Core/KZLogger.h"
#include "KZPlayerCore/Player/KZMediaStream.h"
#include "KZPlayerCore/Subtitles/SubtitleManager.h"
#include "KZPlayerUI/KZPlayerViewModel.h"
#include "KZPlayerUI/PlaylistScrollView.h"
#include "KZPlayerUI/SettingsMenuButton.h"
#include "KZPlayerUI/ResourceBundle.h"
#include "KZPlayerUI/StatusBarView.h"
#include "KZPlayerUI/SubtitleSelectionMenuButton.h"
#include "KZPlayerUI/TimeSilderView.h"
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

void selectSubtitle(const CoordinatorPtr& coordinator, const std::shared_ptr<KZPlayerViewModel>& model,
                    std::shared_ptr<SubtitleInfo> value) {
    if (!value) return;
    auto layer = coordinator->playerLayer();
    std::shared_ptr<SubtitleInfo> match;
    std::vector<std::shared_ptr<KZMediaStream>> embedded;
    if (layer)
        for (const auto& info : layer->subManager()->subInfos().get()) {
            if (!match && info->subtitleID() == value->subtitleID()) match = info;
            if (auto stream = std::dynamic_pointer_cast<KZMediaStream>(info)) embedded.push_back(stream);
        }
    KZLogger::info("Selected Subtitle: " + (match ? match->name() : std::string("None")), "KZPlayerUI/ControlViewBuilder",
                   "subtitleButton(coordinator:playerViewModel:onSearch:)", 296);
    if (auto stream = std::dynamic_pointer_cast<KZMediaStream>(match)) {
        layer->player()->select(stream);
        std::optional<int> index;
        for (size_t i = 0; i < embedded.size(); ++i)
            if (embedded[i]->subtitleID() == value->subtitleID()) {
                index = static_cast<int>(i);
                break;
            }
        if (model) model->currentSelectedSubtitleTrack.set(SelectedSubtitleTrack{index, false, stream});
    } else if (match && model) {
        model->currentSelectedSubtitleTrack.set(SelectedSubtitleTrack{std::nullopt, false, match});
    }
    // A choice not in the list turns subtitles off.
    if (layer) layer->subManager()->setSelectedSubInfo(match);
}

AnyView subtitleButton(const CoordinatorPtr& coordinator, const std::shared_ptr<KZPlayerViewModel>& model,
                       std::function<void()> onSearch) {
    auto layer = coordinator->playerLayer();
    auto menu = std::make_shared<SubtitleSelectionMenuButton>();
    if (layer) menu->options = layer->subManager()->subInfos().get();
    std::weak_ptr<PlayerLayerCoordinatorView::Coordinator> weakCoordinator = coordinator;
    std::weak_ptr<KZPlayerViewModel> weakModel = model;
    menu->onSelectOff = [weakCoordinator] {
        auto c = weakCoordinator.lock();
        if (c && c->playerLayer()) c->playerLayer()->subManager()->setSelectedSubInfo(nullptr);
    };
    menu->onSelectSubSetting = [weakCoordinator] {
        if (auto c = weakCoordinator.lock()) c->showAdvancedSubtitleSettings.set(true);
    };
    menu->onSelectSubSearch = std::move(onSearch);
    menu->onMenuShow = [weakCoordinator] {
        if (auto c = weakCoordinator.lock()) c->isPopupMenuShow = true;
    };
    menu->onMenuDismissed = [weakCoordinator] {
        if (auto c = weakCoordinator.lock()) c->isPopupMenuShow = false;
    };
    menu->selection = Binding<std::shared_ptr<SubtitleInfo>>(
        [weakCoordinator]() -> std::shared_ptr<SubtitleInfo> {
            auto c = weakCoordinator.lock();
            return c && c->playerLayer() ? c->playerLayer()->subManager()->selectedSubInfo() : nullptr;
        },
        [weakCoordinator, weakModel](std::shared_ptr<SubtitleInfo> value) {
            auto c = weakCoordinator.lock();
            if (c) selectSubtitle(c, weakModel.lock(), std::move(value));
        });
    return Representable(menu).foregroundColor(UIColor::white()).frame(44, 44).accessibilityIdentifier("menu:subtitles");
}

AnyView skipButtonLabel(const std::string& key) {
    return Text(ResourceBundle::localized(key)).font(UIFont::systemFont(13, UIFont::Weight::medium)).foregroundColor(UIColor::white());
}

void skipIntro(const CoordinatorPtr& coordinator) { coordinator->skipIntro(); }

void skipEnd(const CoordinatorPtr& coordinator) { coordinator->skipEndCredits(); }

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
    // The subtitle list and the selection live in the layer's subtitle manager.
    if (auto layer = playerCoordinator->playerLayer()) context.read(layer->subManager()->subInfos());
    auto subtitles = [&] {
        return subtitleButton(playerCoordinator, playerViewModel, [coordinator] {
            coordinator->isSearchOnlineSubtitle.set(!coordinator->isSearchOnlineSubtitle.get());
        });
    };
    AnyView settings = AnyView(SettingsMenuButton{playerCoordinator, playerViewModel}).accessibilityIdentifier("menu:settings");
    auto strip = [&] {
        return AnyView(PlaylistScrollView(focusableView, playerCoordinator, playerViewModel))
            .transition(AnyTransition::move(Edge::bottom))
            .id("strip");
    };

    std::vector<AnyView> parts;
    if (!showPlaylist)
        parts.push_back(AnyView(TimeSilderView(playerCoordinator, playerCoordinator->timeModel))
                            .padding({0, portraitPhone ? 10.0 : 0.0, 0, portraitPhone ? 10.0 : 0.0})
                            .transition(AnyTransition::move(Edge::bottom))
                            .id("timeLine")
                            .accessibilityIdentifier("timeLine"));
    if (portraitPhone) {
        if (showPlaylist) {
            parts.push_back(strip());
        } else {
            std::vector<AnyView> menus{settings};
            if (items.size() < 2 && versions.size() < 2) {
                menus.push_back(menuStandIn("speed"));
                menus.push_back(Spacer());
                menus.push_back(subtitles());
            } else {
                if (playlistButton) menus.push_back(*playlistButton);
                if (versionMenu) menus.push_back(*versionMenu);
                menus.push_back(Spacer());
                menus.push_back(menuStandIn("speed"));
                menus.push_back(subtitles());
            }
            if (audioMenu) menus.push_back(*audioMenu);
            parts.push_back(transport().id("transport"));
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
            back.push_back(subtitles());
            if (audioMenu) back.push_back(*audioMenu);
            back.push_back(settings);
        }
        std::vector<AnyView> layers{HStack(std::move(back), VerticalAlignment::center, 10).accessibilityIdentifier("menuRow")};
        if (!showPlaylist) layers.push_back(transport());
        // Named: the row keeps its views when the time line above it goes.
        parts.push_back(ZStack(std::move(layers)).id("buttons"));
    }
    double side = portraitPhone ? 0 : pad ? 48 : 36;
    return VStack(std::move(parts))
        .padding({0, side, 0, side})
        .frame(FrameSpec().fixedHeight(height(showPlaylist, playerViewModel->hasSeasonEpisodeInfo())))
        .accessibilityIdentifier("controlBar");
}
