// The classic screen's menus (speed, subtitles, versions), the subtitle document picker and
// the import of a picked subtitle file, the keyboard commands and the navigation controls.

#include "Corvane_iOS/VideoPlayer/VideoPlayerVC.h"
#include "Corvane_iOS/VideoPlayer/MembershipPage.h"

#include "ArdoFileProvider/Core/CloudDriveMediaSource.h"
#include "ArdoMPV/MPVManager.h"
#include "Corvane_iOS/App/Foundation/AppRenderCoordinator.h"
#include "Corvane_iOS/App/Foundation/CXDefaults.h"
#include "Corvane_iOS/App/Foundation/CXUtils.h"
#include "Corvane_iOS/App/Foundation/Localized.h"
#include "Corvane_iOS/App/Foundation/MediaFileTypes.h"
#include "Corvane_iOS/App/Foundation/NumberTexts.h"
#include "Corvane_iOS/App/Foundation/RunEnv.h"
#include "Corvane_iOS/Downloads/CXDownloadTaskInfo.h"
#include "Corvane_iOS/Playback/MPVPlayerManager.h"
#include "Corvane_iOS/SharedUI/CXAlert.h"
#include "Corvane_iOS/Settings/CustomizeSpeedAlert.h"
#include "Corvane_iOS/SharedUI/NibLoading.h"
#include "Corvane_iOS/VideoPlayer/OnlineSubtitleAlertVC.h"
#include "Corvane_iOS/VideoPlayer/PlaybackSpeed.h"
#include "Corvane_iOS/VideoPlayer/SubtitleImport.h"
#include "Platform/MediaPlayer/MPRemoteCommand.h"
#include "Platform/MediaPlayer/MPRemoteCommandCenter.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UIButton.h"
#include "Platform/UIKit/UIDocumentPickerViewController.h"
#include "Platform/UIKit/UIKeyCommand.h"
#include "Platform/UIKit/UIMenu.h"
#include "Platform/UIKit/UIScreen.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

bool isPad() { return UIDevice::current().userInterfaceIdiom() == UIUserInterfaceIdiom::pad; }

// Uses the shorter side, so 1920x1080 and a portrait 1080x1920 both give "1080P". If either
// dimension is missing the result is empty.
std::string resolutionText(const CloudDriveMediaSource& source) {
    if (!source.width || !source.height) return {};
    return std::to_string(std::min(*source.width, *source.height)) + "P";
}

} // namespace

// ---- Speed ----

std::optional<PlaybackSpeed> playbackSpeed(double value) {
    // The match is exact floating-point equality, so only a value that equals one of the presets
    // is found. A custom rate gives nullopt, which callers must handle.
    for (auto speed : allPlaybackSpeeds)
        if (::rawValue(speed) == value) return speed;
    return std::nullopt;
}

// Builds a snapshot: the checkmark reflects the rate at the time of the call, so the menu has to
// be built again after the speed changes.
std::shared_ptr<UIMenu> VideoPlayerVC::speedMenu() {
    std::weak_ptr<VideoPlayerVC> weak = std::static_pointer_cast<VideoPlayerVC>(shared());
    auto manager = playerManager();
    // The current rate is turned into text with the same function that makes the titles, so the
    // comparison below is between displayed rates and not raw doubles. Without an mpv manager the
    // rate counts as 1.0.
    const std::string current = playbackRateString(manager->mpvManager ? manager->mpvManager->getDouble("speed") : 1.0);
    std::vector<std::shared_ptr<UIAction>> actions;
    bool matched = false;
    for (auto speed : allPlaybackSpeeds) {
        const double value = rawValue(speed);
        auto action = UIAction::make(playbackRateString(value), {}, 0, [weak, value](UIAction&) {
            if (auto self = weak.lock()) self->playerManager()->setPlaybackSpeed(value, true);
        });
        if (action->title == current) {
            action->state = UIAction::State::on;
            matched = true;
        }
        actions.push_back(action);
    }
    auto customize = UIAction::make(localized("PlaybackSpeed.MenuItem.Customize"), {}, 0,
                                    [](UIAction&) {
                                        if (auto alert = loadFromNib<CustomizeSpeedAlert>()) alert->show();
                                    });
    // A rate that matches no preset must be a custom one, so the checkmark goes to the customize
    // entry and the menu still shows one as active.
    if (!matched) customize->state = UIAction::State::on;
    actions.push_back(customize);
    return UIMenu::make({}, std::move(actions));
}

// ---- Subtitles ----

void VideoPlayerVC::subtitleMenu() {
    // The actions end up in a menu held by buttons that this controller holds. A strong capture
    // would close that cycle and keep the screen alive, hence the weak pointer.
    std::weak_ptr<VideoPlayerVC> weak = std::static_pointer_cast<VideoPlayerVC>(shared());
    auto manager = playerManager();
    // Zero stands for no subtitle here: it checks the disable entry below, and the same value is
    // passed to selectMainSubtitle to turn subtitles off. A missing mpv manager is treated the
    // same way.
    const int64_t sid = manager->mpvManager ? manager->mpvManager->getInt("sid") : 0;
    std::vector<std::shared_ptr<UIAction>> section;
    auto disable = UIAction::make(localized("Subtitle.Menu.Disable"), {}, 0, [weak](UIAction&) {
        if (auto self = weak.lock()) self->playerManager()->selectMainSubtitle(0);
    });
    if (sid == 0) disable->state = UIAction::State::on;
    section.push_back(disable);
    for (const auto& track : manager->subtitleTracks()) {
        // Only the id is captured, not the track, because the track list may have changed by the
        // time the entry is tapped.
        const int64_t id = track.id;
        auto action = UIAction::make(track.displayTitle(), {}, 0, [weak, id](UIAction&) {
            auto self = weak.lock();
            if (!self) return;
            auto m = self->playerManager();
            m->selectMainSubtitle(id);
            // The tracks are read again after the selection, so the file path comes from the
            // current list. Only a track with an external file path goes through encoding
            // detection; embedded tracks have none and are skipped.
            for (const auto& fresh : m->subtitleTracks())
                if (fresh.id == id && fresh.externalFilePath) m->detectSubtitleEncoding(fresh.externalFilePath, true);
        });
        if (id == sid) action->state = UIAction::State::on;
        section.push_back(action);
    }
    auto load = UIAction::make(localized("Subtitle.Menu.LoadSubtitle"), {}, 0, [weak](UIAction&) {
        auto self = weak.lock();
        if (!self) return;
        // Playback stops while the user is choosing a file. documentPickerDidPickDocumentsAtURLs
        // resumes it once the picked file has been added.
        if (self->playerManager()->isVideoLoaded) self->playerManager()->pause(true);
        self->presentSubtitleDocumentPicker();
    });
    auto search = UIAction::make(localized("Subtitle.Menu.SearchSubtitle"), {}, 0, [weak](UIAction&) {
        auto self = weak.lock();
        if (!self) return;
        if (self->playerManager()->isVideoLoaded) self->playerManager()->pause(true);
        auto alert = std::make_shared<OnlineSubtitleAlertVC>();
        alert->playerVC = self;
        alert->show();
    });
    auto menu = UIMenu::make({}, {load, search});
    // displayInline puts the disable entry and the tracks in the same menu as a separate section,
    // below load and search, instead of behind a submenu.
    menu->menus.push_back(UIMenu::make({}, std::move(section), UIMenuOptions::displayInline));
    // The normal and the cast button share one menu object, so both show the same tracks and
    // checkmark. As primary action the menu opens on a plain tap, not a long press.
    for (const auto& button : {subtitleBtn, castSubtitleBtn}) {
        button->menu = menu;
        button->showsMenuAsPrimaryAction = true;
    }
}

void VideoPlayerVC::presentSubtitleDocumentPicker() {
    auto picker = subtitleDocumentPicker(CXUtils::documentsDirectory());
    picker->delegate = std::static_pointer_cast<VideoPlayerVC>(shared());
    present(picker, true);
}

// Only the first URL is used, even if several are delivered. The player is given the path returned
// by importPickedSubtitle, not the picked URL itself.
void VideoPlayerVC::documentPickerDidPickDocumentsAtURLs(UIDocumentPickerViewController&, const std::vector<URL>& urls) {
    if (urls.empty()) return;
    auto destination = importPickedSubtitle(urls.front());
    if (!destination) return;
    auto manager = playerManager();
    manager->addExternalSubtitle(destination->path(), true, false);
    manager->resume(true);
}

// ---- Versions ----

void VideoPlayerVC::updateVersionMenu() {
    // Cloud sources take precedence: the media server list is looked at only when there are fewer
    // than two cloud sources. Either list needs at least two entries, since a single version
    // leaves nothing to choose.
    std::weak_ptr<VideoPlayerVC> weak = std::static_pointer_cast<VideoPlayerVC>(shared());
    auto manager = playerManager();
    std::vector<std::shared_ptr<UIAction>> actions;
    if (manager->cloudMediaSourceList.size() >= 2) {
        // Cloud sources are told apart by name, both for the checkmark and in the tap handler, so
        // names need to be distinct within the list.
        const auto selectedName = manager->selectedCloudMediaSource ? manager->selectedCloudMediaSource->name : std::nullopt;
        for (const auto& source : manager->cloudMediaSourceList) {
            const std::string resolution = resolutionText(source);
            std::string title = resolution;
            // The name is put before the resolution only when it adds something: "Original" at
            // 1080 lines becomes "Original 1080P", while a source already named "1080P" is not
            // shown as "1080P 1080P".
            if (source.name && !source.name->empty() && *source.name != resolution) title = *source.name + " " + resolution;
            // The source is captured by copy, so the action stays valid after the manager replaces
            // its list.
            auto action = UIAction::make(title, {}, 0, [weak, source](UIAction&) {
                auto self = weak.lock();
                if (!self) return;
                auto m = self->playerManager();
                // The selection is read again at tap time because it may have changed since the
                // menu was built. This test comes before the membership checks, so tapping the
                // version already playing neither prompts nor reloads.
                const auto chosen = m->selectedCloudMediaSource ? m->selectedCloudMediaSource->name : std::nullopt;
                if (source.name == chosen) return;
                if (source.isNeedThirdPartyVIP) {
                    // Playback waits while the alert is open. Purchasing opens the membership page
                    // and leaves the player; the other choice resumes the current version. Neither
                    // switches to the tapped source.
                    m->pause(true);
                    // The alert's callbacks get their own weak pointer, so an open alert does not
                    // keep the player screen alive through the locked self.
                    std::weak_ptr<VideoPlayerVC> again = self;
                    CXAlert::show(
                        std::nullopt, localized("Aliyun.ThirdParty.Alert.Play.Msg"), CXAlertType::info,
                        localized("Aliyun.ThirdParty.Alert.Purchase"), localized("Aliyun.ThirdParty.Alert.Resume"),
                        std::nullopt, true,
                        [again] {
                            openMembershipPage(CXDefaults::string("aliyunThirdPartyMembershipURL")
                                                   .value_or("https://www.aliyundrive.com/cpx/member"));
                            if (auto screen = again.lock()) {
                                // dismissAction expects the button that sent it, and no button was
                                // pressed here, so a temporary one stands in.
                                auto sender = UIButton::make(UIButton::ButtonType::custom);
                                screen->dismissAction(*sender);
                            }
                        },
                        [again] {
                            if (auto screen = again.lock()) screen->playerManager()->resume(true);
                        });
                    return;
                }
                if (source.needDrive115VIP) {
                    // Without a product URL the tap has no effect; in both cases the current
                    // version keeps playing.
                    if (self->drive115ProductURL) openMembershipPage(*self->drive115ProductURL);
                    return;
                }
                m->switchCloudDriveMediaSource(source);
            });
            if (source.name == selectedName) action->state = UIAction::State::on;
            actions.push_back(action);
        }
    } else if (manager->mediaServerMediaSourceList.size() >= 2) {
        // Media server sources are compared by id, not by name, and carry no membership checks.
        const auto selectedId =
            manager->selectedMediaServerMediaSource ? manager->selectedMediaServerMediaSource->id : std::nullopt;
        for (const auto& source : manager->mediaServerMediaSourceList) {
            auto action = UIAction::make(source.name.value_or("udn"), {}, 0, [weak, source](UIAction&) {
                auto self = weak.lock();
                if (!self) return;
                auto m = self->playerManager();
                const auto chosen = m->selectedMediaServerMediaSource ? m->selectedMediaServerMediaSource->id : std::nullopt;
                if (source.id == chosen) return;
                m->switchMediaServerMediaSource(source);
            });
            if (source.id == selectedId) action->state = UIAction::State::on;
            actions.push_back(action);
        }
    } else {
        // The buttons keep whatever menu they had. updateNavigationControls applies the same
        // two-entry test and then hides versionBtn and disables castVersionBtn, so the two
        // conditions must stay in step.
        return;
    }
    auto menu = UIMenu::make({}, std::move(actions));
    for (const auto& button : {versionBtn, castVersionBtn}) {
        button->menu = menu;
        button->showsMenuAsPrimaryAction = true;
    }
}

// ---- Keys ----

std::vector<UIKeyCommand> VideoPlayerVC::keyCommands() const {
    // shared() is not const, so constness is cast away only to obtain the weak pointer that the
    // key actions need.
    std::weak_ptr<VideoPlayerVC> weak =
        std::static_pointer_cast<VideoPlayerVC>(const_cast<VideoPlayerVC*>(this)->shared());
    std::vector<UIKeyCommand> commands;
    const std::pair<const char*, unsigned> keys[] = {
        {UIKeyInputLeftArrow, 0},
        {UIKeyInputRightArrow, 0},
        {UIKeyInputLeftArrow, UIKeyModifierFlags::command},
        {UIKeyInputRightArrow, UIKeyModifierFlags::command},
        {UIKeyInputUpArrow, 0},
        {UIKeyInputDownArrow, 0},
        {UIKeyInputUpArrow, UIKeyModifierFlags::command},
        {UIKeyInputDownArrow, UIKeyModifierFlags::command},
        {" ", 0},
        // The desktop's window keys.
        {"f", 0},
        {"f", UIKeyModifierFlags::shift},
        {UIKeyInputF11, 0},
        {UIKeyInputEscape, 0},
    };
    for (const auto& [input, flags] : keys) {
        UIKeyCommand command;
        command.input = input;
        command.modifierFlags = flags;
        // Without this the system may take arrows, space or escape for its own focus and scrolling
        // behaviour before the player sees them.
        command.wantsPriorityOverSystemBehavior = true;
        // The capture copies the command before its action is assigned, so input and flags must be
        // set above this line. The copy itself has an empty action and serves only to tell
        // handleKeyCommand which key was pressed.
        command.action = [weak, sender = command] {
            if (auto self = weak.lock()) self->handleKeyCommand(sender);
        };
        commands.push_back(std::move(command));
    }
    return commands;
}

void VideoPlayerVC::handleKeyCommand(const UIKeyCommand& command) {
    auto manager = playerManager();
    const bool loaded = manager->isVideoLoaded;
    const std::string& input = command.input;
    // Tested before the modifier filter below, so that shift+f gets through as well. It also works
    // with no video loaded.
    if (input == "f" || input == UIKeyInputF11) {
        toggleWindowFullScreen();
        return;
    }
    const bool withCommand = command.modifierFlags == UIKeyModifierFlags::command;
    // Past this point only a bare key or command alone is accepted; the comparison is exact, so
    // command combined with shift is dropped.
    if (command.modifierFlags != 0 && !withCommand) return;
    auto sender = UIButton::make(UIButton::ButtonType::custom);
    if (input == UIKeyInputLeftArrow || input == UIKeyInputRightArrow) {
        if (!loaded) return;
        const bool right = input == UIKeyInputRightArrow;
        if (!withCommand) {
            right ? fastForwardAction(*sender) : rewindAction(*sender);
        } else if (right && !nextBtn->isHidden()) {
            nextAction(*sender);
        } else if (!right && !previousBtn->isHidden()) {
            previousAction(*sender);
        }
    } else if (input == UIKeyInputUpArrow || input == UIKeyInputDownArrow) {
        // Volume and brightness move in steps of 0.05, for example from 0.50 to 0.55, and do so
        // even before a video is loaded.
        const float step = input == UIKeyInputUpArrow ? 0.05f : -0.05f;
        if (!withCommand) {
            setSystemVolume(systemVolume() + step);
            // The panel shows the value read back after the change, not the computed sum, so it
            // displays what the system reports.
            showSystemPanel(false, systemVolume());
        } else {
            auto screen = UIScreen::main();
            screen->setBrightness(screen->brightness() + step);
            showSystemPanel(true, static_cast<float>(screen->brightness()));
        }
    } else if (input == " " && !withCommand) {
        if (loaded) playAndPauseAction(*sender);
    } else if (input == UIKeyInputEscape && !withCommand) {
        escapeAction();
    }
}

// ---- Navigation controls ----

void VideoPlayerVC::updateNavigationControls(bool isLandscape) {
    // Brings the buttons in line with the manager's current lists, tracks and orientation. It
    // keeps no state of its own, so it has to run again whenever one of these changes.
    auto manager = playerManager();
    const bool hasList = manager->playableMediaItemList.size() >= 2 || manager->mediaServerItemList.size() >= 2 ||
                         manager->playableFileObjectList.size() >= 2;
    if (!hasList) {
        for (const auto& button : {previousBtn, castPreviousBtn, nextBtn, castNextBtn, playlistBtn}) button->setHidden(true);
        // The cast screen's playlist button is disabled instead of hidden, unlike playlistBtn.
        castPlaylistBtn->setEnabled(false);
    } else {
        // With a list the buttons stay visible and are only disabled at its ends: on the first of
        // three items, previous is shown but disabled while next is enabled.
        const bool hasPrevious = manager->hasAdjacentItem(false), hasNext = manager->hasAdjacentItem(true);
        for (const auto& button : {previousBtn, castPreviousBtn}) {
            button->setHidden(false);
            button->setEnabled(hasPrevious);
        }
        for (const auto& button : {nextBtn, castNextBtn}) {
            button->setHidden(false);
            button->setEnabled(hasNext);
        }
        playlistBtn->setHidden(false);
        playlistBtn->setEnabled(true);
        castPlaylistBtn->setEnabled(true);
    }
    auto& remote = MPRemoteCommandCenter::shared();
    // The system's remote controls follow the existence of a list, not the position within it.
    remote.previousTrackCommand->setEnabled(hasList);
    remote.nextTrackCommand->setEnabled(hasList);

    const bool versions = manager->cloudMediaSourceList.size() >= 2 || manager->mediaServerMediaSourceList.size() >= 2;
    const bool noChapters = manager->chapters().empty();
    if (isLandscape) {
        versionBtn->setHidden(!versions);
        chapterBtn->setHidden(noChapters);
        subtitleBtn->setHidden(false);
        scaleBtn->setHidden(false);
        changeOrientationBtn->setSelected(true);
        systemStatusView->setHidden(false);
    } else {
        // In portrait these controls are hidden whatever the video offers; the iPad block below
        // shows them again.
        for (const auto& button : {chapterBtn, versionBtn, subtitleBtn, scaleBtn}) button->setHidden(true);
        changeOrientationBtn->setSelected(false);
        systemStatusView->setHidden(true);
    }
    // Must run after the orientation branch, because it overrides its result: an iPad has room for
    // these buttons in portrait too. The status view stays visible there, but its time and battery
    // parts appear only in landscape.
    if (isPad()) {
        systemStatusView->setHidden(false);
        // The element type is spelled out because the label and the image views have to be
        // converted to their common UIView base to share one list.
        for (const auto& v : std::initializer_list<std::shared_ptr<UIView>>{systemTimeLabel, batteryImage,
                                                                           batteryChargingImage, batteryPercentageLabel})
            v->setHidden(!isLandscape);
        versionBtn->setHidden(!versions);
        chapterBtn->setHidden(noChapters);
        subtitleBtn->setHidden(false);
        scaleBtn->setHidden(false);
    }
    // The cast controls depend on neither orientation nor device; an unavailable version choice is
    // disabled, not hidden.
    castVersionBtn->setEnabled(versions);
    castSubtitleBtn->setEnabled(true);
    for (const auto& button : {playPauseBtn, fastForwardBtn, rewindBtn}) button->setEnabled(manager->isVideoLoaded);
    // Shown and hidden buttons change the rows' flow: lay them out now, so that nothing is
    // pressed where a button was a moment ago.
    if (isViewLoaded()) layoutControls();
}
