/*
 * Builds the player's control bar: the time line, the transport buttons and the menus, or the
 * playlist strip in their place. body() reads the published values, picks a layout from device and
 * orientation, and calls the free functions, which build one piece each from the values of that
 * moment. A menu choice comes back through the setter of its Binding, which changes the player
 * layer, the coordinator or the view model. Those bindings lock weak pointers at each call, while
 * the actions of the plain buttons hold shared ones.
 */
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
#include "Platform/Foundation/NumberFormatter.h"
#include "KZPlayerUI/KZDefaults.h"
#include "KZPlayerUI/SingleSelectionMenuButton.h"

#include <charconv>

namespace {

using CoordinatorPtr = std::shared_ptr<PlayerLayerCoordinatorView::Coordinator>;

// The identifier repeats the symbol name, so the icon on show can be told from the view tree, as
// in "symbol:pause.fill". An unknown name gives a null image but keeps the frame and the
// identifier.
AnyView symbol(const std::string& name, double width, double height) {
    auto image = UIImage::systemImage(name);
    return Image(image ? image->withTintColor(UIColor::white()) : nullptr, true)
        .frame(width, height)
        .accessibilityIdentifier("symbol:" + name);
}

// Error and finished are tested first, so they get their own symbols whatever isPlaying() says of
// them.
const char* playPauseSymbol(KZPlayerState state) {
    if (state == KZPlayerState::error) return "play.slash.fill";
    if (state == KZPlayerState::playFinished) return "memories";
    return isPlaying(state) ? "pause.fill" : "play.fill";
}

// Counts UTF-8 code points by skipping continuation bytes, whose top two bits are 10: "é" is the
// bytes C3 A9 and counts once. A letter followed by a separate combining accent counts twice.
size_t characterCount(const std::string& text) {
    size_t n = 0;
    for (unsigned char c : text)
        n += (c & 0xC0) != 0x80;
    return n;
}

// The shortest decimal text that reads back as the value, with at least one fraction digit.
std::string plainDecimal(float value) {
    // 8.0f is written as "8" and gets ".0" added, while 1.25f stays "1.25". Text with an exponent
    // is left alone, since ".0" after it would not read as a number.
    char buffer[32];
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    std::string text(buffer, error == std::errc() ? end : buffer);
    if (text.find_first_of(".eE") == std::string::npos) text += ".0";
    return text;
}

// Every menu of the controls holds their automatic hide while it is open.
template <class Menu> void keepControlsUpWhileOpen(Menu& menu, const CoordinatorPtr& coordinator) {
    // Both callbacks write the same flag, so it tells whether the latest menu event was an
    // opening; it does not count open menus. Setting one callback without the other would leave
    // the flag stuck.
    std::weak_ptr<PlayerLayerCoordinatorView::Coordinator> weak = coordinator;
    menu.onMenuShow = [weak] {
        if (auto c = weak.lock()) c->isPopupMenuShow = true;
    };
    menu.onMenuDismissed = [weak] {
        if (auto c = weak.lock()) c->isPopupMenuShow = false;
    };
}

AnyView whiteMenu(AnyView menu, const std::string& name) {
    return menu.foregroundColor(UIColor::white()).frame(44, 44).accessibilityIdentifier("menu:" + name);
}

} // namespace

std::vector<AnyView> playbackButtons(const CoordinatorPtr& coordinator, const std::shared_ptr<KZPlayerViewModel>& model,
                                     KZPlayerState state) {
    // Moving needs a second item and no item load under way. The same value disables the two outer
    // buttons and dims them to half opacity.
    bool movable = model->playlistItems.get().size() >= 2 && !bool(model->isLoadingPlayItem);
    // Copies the shared pointers because a press comes after this function has returned. The layer
    // is looked up at the press and stopped before the model changes item, so the item being left
    // is the one that stops.
    auto move = [coordinator, model](bool next) {
        if (auto layer = coordinator->playerLayer()) layer->stop();
        if (next)
            model->playNextItem();
        else
            model->playPreviousItem();
        coordinator->setMaskShow(true, true);
    };
    // Captures by reference, which holds because it is called before the function returns; the
    // action inside takes its own copy of `move`.
    auto moveButton = [&](const char* name, bool next) {
        return Button(symbol(name, 22, 20).frame(44, 44), [move, next] { move(next); })
            .disabled(!movable)
            .opacity(movable ? 1.0 : 0.5)
            .accessibilityIdentifier(next ? "nextButton" : "previousButton");
    };
    // The symbol is fixed from the state passed in, so it follows playback only when the bar is
    // rebuilt with a new state.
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
    // The padded symbol sits inside the 44-point frame (a frame on the padding itself would
    // add the padding around it): a taller button pushed the time line out of the bar's box,
    // where the line took no clicks.
    return ZStack({symbol("list.bullet", 21, 17)
                       .padding({pad ? 20.0 : 15.0, 0, pad ? 20.0 : 15.0, 0})
                       .padding({0, 0, 0, pad ? 15.0 : 5.0})})
        .frame(44, 44);
}

void selectSubtitle(const CoordinatorPtr& coordinator, const std::shared_ptr<KZPlayerViewModel>& model,
                    std::shared_ptr<SubtitleInfo> value) {
    // Null is ignored here and does not mean "off"; the menu's off entry goes through onSelectOff
    // instead.
    if (!value) return;
    auto layer = coordinator->playerLayer();
    std::shared_ptr<SubtitleInfo> match;
    std::vector<std::shared_ptr<KZMediaStream>> embedded;
    if (layer)
        for (const auto& info : layer->subManager()->subInfos().get()) {
            // Matched by id, so the object used from here on is the one in the manager's list,
            // even if the menu handed over another object with the same id. With duplicate ids the
            // first wins.
            if (!match && info->subtitleID() == value->subtitleID()) match = info;
            if (auto stream = std::dynamic_pointer_cast<KZMediaStream>(info)) embedded.push_back(stream);
        }
    KZLogger::info("Selected Subtitle: " + (match ? match->name() : std::string("None")), "KZPlayerUI/ControlViewBuilder",
                   "subtitleButton(coordinator:playerViewModel:onSearch:)", 296);
    // Casting a null match gives null, and a match can come only from the layer's list, so `layer`
    // is set inside this branch.
    if (auto stream = std::dynamic_pointer_cast<KZMediaStream>(match)) {
        layer->player()->select(stream);
        // The index counts embedded streams alone, not places in the whole list: in a list of one
        // external file, stream A and stream B, choosing B records 1.
        std::optional<int> index;
        for (size_t i = 0; i < embedded.size(); ++i)
            if (embedded[i]->subtitleID() == value->subtitleID()) {
                index = static_cast<int>(i);
                break;
            }
        if (model) model->currentSelectedSubtitleTrack.set(SelectedSubtitleTrack{index, false, stream});
    } else if (match && model) {
        // A subtitle that is no media stream is recorded without an index, as it has no place
        // among the embedded ones.
        model->currentSelectedSubtitleTrack.set(SelectedSubtitleTrack{std::nullopt, false, match});
    }
    // A choice not in the list turns subtitles off.
    if (layer) layer->subManager()->setSelectedSubInfo(match);
}

AnyView subtitleButton(const CoordinatorPtr& coordinator, const std::shared_ptr<KZPlayerViewModel>& model,
                       std::function<void()> onSearch) {
    auto layer = coordinator->playerLayer();
    auto menu = std::make_shared<SubtitleSelectionMenuButton>();
    // A snapshot of the list. body() reads the same list, so a subtitle added later rebuilds the
    // bar and with it this menu; without a layer the options are not filled in.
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
    keepControlsUpWhileOpen(*menu, coordinator);
    // The getter asks the manager at each call, so the checkmark follows a selection made
    // elsewhere. Null stands for no selection, no layer or no coordinator.
    menu->selection = Binding<std::shared_ptr<SubtitleInfo>>(
        [weakCoordinator]() -> std::shared_ptr<SubtitleInfo> {
            auto c = weakCoordinator.lock();
            return c && c->playerLayer() ? c->playerLayer()->subManager()->selectedSubInfo() : nullptr;
        },
        [weakCoordinator, weakModel](std::shared_ptr<SubtitleInfo> value) {
            auto c = weakCoordinator.lock();
            if (c) selectSubtitle(c, weakModel.lock(), std::move(value));
        });
    return whiteMenu(Representable(menu), "subtitles");
}

const std::vector<float>& playbackSpeeds() {
    // Every value is a sum of powers of two and so exact as a float, which lets the speed menu
    // compare with == and keeps the value intact when it is stored as a double.
    static const std::vector<float> speeds{8.0f, 4.0f, 2.0f, 1.5f, 1.25f, 1.0f, 0.75f, 0.5f};
    return speeds;
}

// One to two fraction digits: 1 becomes 1.0 and 1.25 keeps both. An empty result from the
// formatter falls back to the plain text, so the speed button has a label.
std::string formatPlaybackSpeed(float speed) {
    NumberFormatter formatter;
    formatter.numberStyle = NumberFormatter::Style::decimal;
    formatter.minimumFractionDigits = 1;
    formatter.maximumFractionDigits = 2;
    std::string text = formatter.string(double(speed));
    return text.empty() ? plainDecimal(speed) : text;
}

// The upper bound matters when the list has shrunk: index 3 with two versions gives null instead
// of a read past the end. The list can hold null entries as well, so callers must test the result
// in either case.
std::shared_ptr<KZPlayerItemVersionConvertible> currentVersion(const KZPlayerViewModel& model) {
    const auto& versions = model.playItemVersions.get();
    int index = model.currentPlayListItemVersionIndex.get();
    // The index is -1 until a version is chosen: no current version then.
    if (index < 0 || size_t(index) >= versions.size()) return nullptr;
    return versions[size_t(index)];
}

// Finds the version by id and makes its index current; the first match wins, and an id not in the
// list changes nothing.
void selectVersion(const CoordinatorPtr& coordinator, KZPlayerViewModel& model,
                   const std::shared_ptr<KZPlayerItemVersionConvertible>& value) {
    if (!value) return;
    // A copy, so a change to the published list set off by stop() leaves this loop's indices and
    // elements valid.
    const auto versions = model.playItemVersions.get();
    for (size_t i = 0; i < versions.size(); ++i) {
        if (!versions[i] || versions[i]->id() != value->id()) continue;
        // Choosing the version that already plays does not stop it. For another one the layer is
        // stopped before the index changes, so whatever reacts to the index finds the old playback
        // already told to stop.
        if (int(i) != model.currentPlayListItemVersionIndex.get())
            if (auto layer = coordinator->playerLayer()) layer->stop();
        model.currentPlayListItemVersionIndex.set(int(i));
        return;
    }
}

AnyView versionButton(const CoordinatorPtr& coordinator, const std::shared_ptr<KZPlayerViewModel>& model) {
    using Version = std::shared_ptr<KZPlayerItemVersionConvertible>;
    auto menu = std::make_shared<SingleSelectionMenuButton<Version>>();
    menu->options = model->playItemVersions.get();
    auto current = currentVersion(*model);
    std::string shortName = current ? current->shortName() : std::string();
    // Width goes by characters, not bytes: "1080p" has five and gets 40 points, "Director" has
    // eight and gets 60. With no current version the name is empty, the width is 40 and the menu
    // keeps its own default text.
    menu->buttonSize = CGSize{characterCount(shortName) < 6 ? 40.0 : 60.0, 30};
    if (current) menu->buttonText = shortName;
    menu->buttonTextFont = UIFont::systemFont(14, UIFont::Weight::semibold);
    menu->titleProvider = [](const Version& v) { return v ? v->displayName() : std::string(); };
    // A null version equals nothing, not even another null, so an empty entry is not taken for the
    // current one.
    menu->areEqual = [](const Version& a, const Version& b) { return a && b && a->id() == b->id(); };
    keepControlsUpWhileOpen(*menu, coordinator);
    std::weak_ptr<PlayerLayerCoordinatorView::Coordinator> weakCoordinator = coordinator;
    std::weak_ptr<KZPlayerViewModel> weakModel = model;
    menu->selection = Binding<std::optional<Version>>(
        [weakModel]() -> std::optional<Version> {
            auto m = weakModel.lock();
            auto version = m ? currentVersion(*m) : nullptr;
            return version ? std::optional<Version>(version) : std::nullopt;
        },
        [weakCoordinator, weakModel](std::optional<Version> value) {
            auto c = weakCoordinator.lock();
            auto m = weakModel.lock();
            if (c && m && value) selectVersion(c, *m, *value);
        });
    return whiteMenu(Representable(menu), "version");
}

AnyView playbackSpeedButton(const CoordinatorPtr& coordinator) {
    auto menu = std::make_shared<SingleSelectionMenuButton<float>>();
    menu->options = playbackSpeeds();
    // The label is fixed when the menu is built; body() reads the rate so that a new speed brings
    // a new label.
    menu->buttonText = formatPlaybackSpeed(coordinator->playbackRate().get()) + "x";
    menu->buttonTextFont = UIFont::systemFont(14, UIFont::Weight::semibold);
    menu->titleProvider = [](const float& speed) { return plainDecimal(speed); };
    // Exact comparison: a rate outside the offered list, such as 1.1, matches no entry.
    menu->areEqual = [](const float& a, const float& b) { return a == b; };
    keepControlsUpWhileOpen(*menu, coordinator);
    std::weak_ptr<PlayerLayerCoordinatorView::Coordinator> weak = coordinator;
    menu->selection = Binding<std::optional<float>>(
        [weak]() -> std::optional<float> {
            auto c = weak.lock();
            return c ? std::optional<float>(c->playbackRate().get()) : std::nullopt;
        },
        [weak](std::optional<float> value) {
            auto c = weak.lock();
            if (!c || !value) return;
            // The rate goes to the running player through the coordinator and, separately, to the
            // defaults, so the choice is also kept outside this coordinator.
            c->setPlaybackRate(*value);
            KZDefaults::setPlaybackSpeed(double(*value));
        });
    return whiteMenu(Representable(menu), "speed");
}

// All or nothing: one audio stream that is not a KZMediaStream, or no audio at all, gives nullopt.
// A caller that gets a list can therefore count on at least one entry and no null ones.
std::optional<std::vector<std::shared_ptr<KZMediaStream>>> audioStreams(const std::shared_ptr<KZPlayerLayer>& layer) {
    if (!layer) return std::nullopt;
    std::vector<std::shared_ptr<KZMediaStream>> streams;
    for (const auto& stream : layer->player()->stream(AVMEDIA_TYPE_AUDIO)) {
        auto media = std::dynamic_pointer_cast<KZMediaStream>(stream);
        if (!media) return std::nullopt;
        streams.push_back(std::move(media));
    }
    if (streams.empty()) return std::nullopt;
    return streams;
}

// `streams` must hold no null pointers, because the title, equality and selection closures
// dereference each entry; audioStreams() keeps that rule.
AnyView audioTrackButton(std::vector<std::shared_ptr<KZMediaStream>> streams, const CoordinatorPtr& coordinator,
                         const std::shared_ptr<KZPlayerViewModel>& model) {
    using Stream = std::shared_ptr<KZMediaStream>;
    auto menu = std::make_shared<SingleSelectionMenuButton<Stream>>();
    menu->options = streams;
    menu->buttonSymbolName = "waveform.circle";
    menu->symbolPointSize = 22;
    menu->titleProvider = [](const Stream& s) { return s->description(); };
    menu->areEqual = [](const Stream& a, const Stream& b) { return a->streamIndex() == b->streamIndex(); };
    keepControlsUpWhileOpen(*menu, coordinator);
    std::weak_ptr<PlayerLayerCoordinatorView::Coordinator> weakCoordinator = coordinator;
    std::weak_ptr<KZPlayerViewModel> weakModel = model;
    // The list is a snapshot but its stream objects are shared, so isEnabled() is asked afresh at
    // each call. The first enabled stream counts as the selection.
    menu->selection = Binding<std::optional<Stream>>(
        [streams]() -> std::optional<Stream> {
            for (const auto& s : streams)
                if (s->isEnabled()) return s;
            return std::nullopt;
        },
        [streams, weakCoordinator, weakModel](std::optional<Stream> value) {
            if (!value || !*value) return;
            // The recorded index is the place in this audio list, not the stream's own
            // streamIndex(): with streams 1 and 3 in the list, choosing stream 3 records 1. A
            // choice that equals no entry changes nothing.
            for (size_t i = 0; i < streams.size(); ++i) {
                if (!(static_cast<const SubtitleInfo&>(*streams[i]) == **value)) continue;
                auto c = weakCoordinator.lock();
                if (c && c->playerLayer()) c->playerLayer()->player()->select(*value);
                if (auto m = weakModel.lock()) m->currentSelectedAudioTrack.set(SelectedAudioTrack{int(i), *value});
                return;
            }
        });
    return whiteMenu(Representable(menu), "audio");
}

AnyView skipButtonLabel(const std::string& key) {
    return Text(ResourceBundle::localized(key)).font(UIFont::systemFont(13, UIFont::Weight::medium)).foregroundColor(UIColor::white());
}

void skipIntro(const CoordinatorPtr& coordinator) { coordinator->skipIntro(); }

void skipEnd(const CoordinatorPtr& coordinator) { coordinator->skipEndCredits(); }

// The height hangs on these two flags alone, and body() fixes the frame to it, so anything added
// to the bar must fit into 79 points, or into 155 or 175 with the strip. Season information adds
// 20 points only while the playlist is shown.
double ControlBarView::height(bool showPlaylist, bool hasSeasonEpisodeInfo) {
    if (!showPlaylist) return 79;
    return hasSeasonEpisodeInfo ? 175 : 155;
}

// Collects the parts from top to bottom in `parts`. A phone in portrait stacks the transport
// buttons above a row of menus; the other layouts lay both over each other in one row.
AnyView ControlBarView::body(ViewContext& context) const {
    const auto& environment = context.environment();
    bool compactWidth = environment.horizontalSizeClass == UIUserInterfaceSizeClass::compact;
    bool phone = deviceTypeOf(environment) == UIUserInterfaceIdiom::phone;
    bool pad = deviceTypeOf(environment) == UIUserInterfaceIdiom::pad;
    bool portraitPhone = StatusBarView::isPortraitLayout(environment) && phone;
    // Rebuilt on any change of either: a menu's checkmark follows choices the bar does not read,
    // such as the audio track just chosen.
    context.observe(playerCoordinator);
    context.observe(playerViewModel);
    bool showPlaylist = context.read(playerCoordinator->showPlaylistScrollView);
    KZPlayerState state = context.read(playerCoordinator->state);
    auto items = context.read(playerViewModel->playlistItems);
    auto versions = context.read(playerViewModel->playItemVersions);
    // The results of these three reads are dropped on purpose: they tie the bar to the values, and
    // the builders called below fetch the version index and the rate again with get().
    context.read(playerViewModel->currentPlayListItemIndex);
    context.read(playerViewModel->currentPlayListItemVersionIndex);
    context.read(playerCoordinator->playbackRate());

    // A local copy for the button actions, which run after body() has returned and so must not
    // reach through `this`.
    auto coordinator = playerCoordinator;
    // A lambda, like the speed, subtitle and strip builders below, so a part is built only in a
    // layout that shows it. Capturing by reference works because the calls all happen within
    // body().
    auto transport = [&] {
        return HStack(playbackButtons(playerCoordinator, playerViewModel, state), VerticalAlignment::center,
                      compactWidth ? 12 : 24)
            .foregroundColor(UIColor::white())
            .accessibilityIdentifier("transportRow");
    };
    std::optional<AnyView> playlistButton;
    // One item leaves nothing to choose, so the button is missing rather than disabled; the
    // version menu follows the same rule.
    if (items.size() >= 2)
        playlistButton = Button(playlistButtonImage(), [coordinator] { coordinator->showPlaylistScrollView.set(true); })
                             .accessibilityIdentifier("playlistButton");
    std::optional<AnyView> versionMenu;
    if (versions.size() >= 2) versionMenu = versionButton(playerCoordinator, playerViewModel);
    // The streams are known once the media is open; the state read above brings the bar back then.
    std::optional<AnyView> audioMenu;
    if (auto streams = audioStreams(playerCoordinator->playerLayer()))
        audioMenu = audioTrackButton(std::move(*streams), playerCoordinator, playerViewModel);
    auto speed = [&] { return playbackSpeedButton(playerCoordinator); };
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
            // With neither a playlist nor a version menu to fill the left side, the speed menu
            // moves there beside the settings. Otherwise it sits right of the spacer with the
            // subtitles.
            if (items.size() < 2 && versions.size() < 2) {
                menus.push_back(speed());
                menus.push_back(Spacer());
                menus.push_back(subtitles());
            } else {
                if (playlistButton) menus.push_back(*playlistButton);
                if (versionMenu) menus.push_back(*versionMenu);
                menus.push_back(Spacer());
                menus.push_back(speed());
                menus.push_back(subtitles());
            }
            if (audioMenu) menus.push_back(*audioMenu);
            parts.push_back(transport().id("transport"));
            parts.push_back(HStack(std::move(menus), VerticalAlignment::center, 10)
                                .padding({0, 10, 0, 10})
                                .accessibilityIdentifier("menuRow"));
        }
    } else {
        // The menu row forms the lower layer and the transport buttons lie over it, so the buttons
        // stay centred however many menus stand on either side of the spacer. The strip takes the
        // whole row when the playlist is shown, and the transport buttons are then left out.
        std::vector<AnyView> back;
        if (showPlaylist) {
            back.push_back(strip());
        } else {
            if (playlistButton) back.push_back(*playlistButton);
            if (versionMenu) back.push_back(*versionMenu);
            back.push_back(Spacer());
            back.push_back(speed());
            back.push_back(subtitles());
            if (audioMenu) back.push_back(*audioMenu);
            back.push_back(settings);
        }
        std::vector<AnyView> layers{HStack(std::move(back), VerticalAlignment::center, 10).accessibilityIdentifier("menuRow")};
        if (!showPlaylist) layers.push_back(transport());
        // Named: the row keeps its views when the time line above it goes.
        parts.push_back(ZStack(std::move(layers)).id("buttons"));
    }
    // A portrait phone gets no outer margin because its time line and menu row bring 10 points
    // each, which leaves the strip the full width. A pad gets 48 and everything else, such as a
    // phone in landscape, 36.
    double side = portraitPhone ? 0 : pad ? 48 : 36;
    return VStack(std::move(parts))
        .padding({0, side, 0, side})
        .frame(FrameSpec().fixedHeight(height(showPlaylist, playerViewModel->hasSeasonEpisodeInfo())))
        .accessibilityIdentifier("controlBar");
}
