// The two questions around a core-engine playback: where to start a partly watched item, and
// whether to go on over cellular data.

#include "Corvane_iOS/App/Foundation/CXDefaults.h"
#include "Corvane_iOS/App/Foundation/Localized.h"
#include "Corvane_iOS/CXOptions/CXOptions.h"
#include "Corvane_iOS/Model/MediaTime.h"
#include "Corvane_iOS/PlayLauncher/PlayLauncher.h"
#include "Corvane_iOS/SharedUI/CXAlert.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Foundation/MainQueueAnswer.h"
#include "Platform/UIKit/UIAlertController.h"
#include "Platform/UIKit/UIColor.h"

// These numbers are compared with the integer stored under "resumePlaySetType". Only 2 and 0 have
// a branch of their own; 1 and any unlisted number fall through to keeping the stored position.
enum class ResumePlaySetType { ask = 0, resume = 1, replay = 2 };

void PlayLauncher::refinePlayableItemWithResumePlayType(
    const std::shared_ptr<UIViewController>& fromVC, PlayableMediaItem item,
    std::function<void(std::optional<PlayableMediaItem>)> completion) {
    // Both bounds are strict, so an item that has barely begun (0.00005) or is finished (1.0)
    // passes on unchanged without a question, while one at 0.4 goes on to the setting.
    if (!(item.progress > 0.0001 && item.progress < 1)) return completion(std::move(item));
    auto type = CXDefaults::integer("resumePlaySetType", 1);
    if (type == static_cast<int64_t>(ResumePlaySetType::replay)) {
        item.progress = 0;
        return completion(std::move(item));
    }
    if (type == static_cast<int64_t>(ResumePlaySetType::ask))
        return showResumePrompt(fromVC, std::move(item), std::move(completion));
    completion(std::move(item));
}

void PlayLauncher::showResumePrompt(const std::shared_ptr<UIViewController>& fromVC, PlayableMediaItem item,
                                    std::function<void(std::optional<PlayableMediaItem>)> completion) {
    // The early exit and the three buttons all report through this one object, so whichever way
    // the question ends, the result reaches the same completion.
    auto answer = MainQueueAnswer<std::optional<PlayableMediaItem>>::make(std::move(completion));
    // The question goes over the screen that fromVC presents, since UIKit does not let a
    // controller present a second one while its first is still up.
    auto screen = fromVC ? fromVC->presentedViewController() : nullptr;
    // Without the core screen there is nothing to ask over; an unanswerable question would hold
    // the hand-over for ever, so it counts as cancelled.
    if (!screen) {
        answer->answer(std::nullopt);
        return;
    }
    std::string resumeTitle = localized("ResumePlayAlert.Action.Resume");
    // Progress is a fraction of the duration: 3600 at 0.25 gives 900 as the position shown in
    // brackets. Without a known duration the button carries its plain title.
    if (item.duration)
        resumeTitle += " (" + MediaTime{*item.duration * item.progress}.stringRepresentation(0) + ")";
    auto alert = UIAlertController::make(std::nullopt, localized("ResumePlayAlert.Title"),
                                         UIAlertController::Style::alert);
    alert->addAction(UIAlertAction::make(resumeTitle, UIAlertAction::Style::defaultStyle,
                                         [answer, item](UIAlertAction&) { answer->answer(item); }));
    alert->addAction(UIAlertAction::make(localized("ResumePlayAlert.Action.Replay"),
                                         UIAlertAction::Style::defaultStyle, [answer, item](UIAlertAction&) {
                                             // The captured item is const inside this lambda, so
                                             // the progress is cleared on a copy.
                                             auto replay = item;
                                             replay.progress = 0;
                                             answer->answer(replay);
                                         }));
    alert->addAction(UIAlertAction::make(localized("ResumePlayAlert.Action.Cancel"),
                                         UIAlertAction::Style::defaultStyle,
                                         [answer](UIAlertAction&) { answer->answer(std::nullopt); }));
    alert->view()->setTintColor(UIColor::named("AccentColor"));
    screen->present(alert, true);
}

void PlayLauncher::handleNetworkChanged() {
    // The launcher's references are main-thread state, so even the first look happens there.
    DispatchQueue::main()->async([this] {
        // Both are held for the rest of the block. If either is gone there is no open playback to
        // check, and the change is ignored.
        auto options = currentCXOptions.lock();
        auto model = playViewModel.lock();
        if (!options || !model) return;
        if (!CXDefaults::boolForKey("enableCellularSwitchoverAlert", true)) return;
        auto status = networkStatus();
        if (status == NetworkStatusType::cellular) {
            auto& item = options->playableMediaItem;
            // A local file uses no network, so it leaves before the pause below and keeps playing.
            if (item && item->fileSourceType == FileSourceProviderType::Local) return;
            // Paused before the question appears, so that playback does not run on over cellular
            // while the user decides.
            model->pause();
            // The alert's callbacks hold the view model only weakly: an open question must not
            // keep a closed player's model alive.
            std::weak_ptr<KZPlayerViewModel> weakModel = model;
            cellularAlert = CXAlert::show(
                std::nullopt, localized("Alert.UseCellularData.Message"), CXAlertType::warning,
                localized("Alert.UseCellularData.Button"), std::nullopt, std::nullopt, true,
                [this, weakModel] {
                    if (auto model = weakModel.lock()) model->play();
                    // Dropping the handle marks the question as answered; the wifi branch below
                    // acts only while it is set.
                    cellularAlert.reset();
                },
                [this, weakModel] {
                    if (auto model = weakModel.lock()) model->dismissPlayer();
                    cellularAlert.reset();
                });
        } else if (status == NetworkStatusType::wifi && cellularAlert) {
            // Returning to wifi withdraws an open question and undoes its pause. Once the user has
            // answered, the handle is empty, so a later wifi change does not restart a video the
            // user paused by hand.
            cellularAlert->dismiss();
            cellularAlert.reset();
            model->play();
        }
    });
}
