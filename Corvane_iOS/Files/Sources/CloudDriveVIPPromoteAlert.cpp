/*
 * Assembles a dimmed full-window prompt in code and links its two buttons to the playing player.
 * registerNib stores build as the factory for the class name; build creates the views, keeps weak
 * outlets to them and wires the buttons to cancelAction and confirmAction. Both actions look up
 * the player when tapped, so they work on the one associated at that moment.
 */
#include "Corvane_iOS/Files/Sources/CloudDriveVIPPromoteAlert.h"

#include "Corvane_iOS/App/Foundation/CXLogger.h"
#include "Corvane_iOS/App/Foundation/Localized.h"
#include "Corvane_iOS/Playback/AppPlayerState.h"
#include "Corvane_iOS/Playback/MPVPlayerManager.h"
#include "Corvane_iOS/SharedUI/AlertAnimations.h"
#include "Corvane_iOS/SharedUI/AlertButtons.h"
#include "Corvane_iOS/SharedUI/CXAlertView.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UIButton.h"
#include "Platform/UIKit/UIStoryboard.h"
#include "Platform/UIKit/UIWindowScene.h"

#include <mutex>

namespace {

// May be null when no player is associated, so both actions test the result.
std::shared_ptr<MPVPlayerManager> playingManager() {
    return AppPlayerState::associatedPlayer();
}

std::vector<std::shared_ptr<UIView>> build() {
    auto& scenes = UIApplication::shared().connectedScenes();
    // Without a connected scene a size of 390 by 844 is used, which puts the 300 by 260 card at
    // 45, 292.
    const CGSize size = scenes.empty() ? CGSize{390, 844} : scenes.front()->size();
    auto alert = std::make_shared<CloudDriveVIPPromoteAlert>(CGRect{0, 0, size.width, size.height});
    alert->setBackgroundColor(UIColor::named("AlertDimColor").value_or(UIColor(0, 0.4)));
    auto card = std::make_shared<CXAlertView>(CGRect{(size.width - 300) / 2, (size.height - 260) / 2, 300, 260});
    auto icon = UIImageView::make();
    icon->setFrame({122, 20, 56, 56});
    auto heading = UILabel::make();
    heading->setFont(UIFont::systemFont(17, UIFont::Weight::semibold));
    heading->textAlignment = NSTextAlignment::center;
    heading->setFrame({20, 88, 260, 24});
    auto message = UILabel::make();
    message->setFont(UIFont::systemFont(14));
    message->textAlignment = NSTextAlignment::center;
    message->setNumberOfLines(0);
    message->setFrame({20, 118, 260, 70});
    auto cancel = alertButton("vippromote.cancel", localized("Alert.Action.Cancel"), false);
    cancel->setFrame({20, 200, 124, 40});
    auto confirm = alertButton("vippromote.primary", localized("Alert.Action.OK"), true);
    // The buttons share the card's width of 300: 20 to 144 for cancel, a gap of 12, then 156 to
    // 280, leaving the same margin of 20 on the right.
    confirm->setFrame({156, 200, 124, 40});
    for (auto v : std::initializer_list<std::shared_ptr<UIView>>{icon, heading, message, cancel, confirm})
        card->addSubview(v);
    alert->addSubview(card);
    alert->iconImageView = icon;
    alert->titleLabel = heading;
    alert->msgLabel = message;
    // The alert owns the card and, through it, the buttons with their handlers; a strong capture
    // would form a cycle and the alert would not be destroyed.
    std::weak_ptr<CloudDriveVIPPromoteAlert> weak = alert;
    cancel->addTarget(
        [weak](UIControl&) {
            if (auto a = weak.lock()) a->cancelAction();
        },
        UIControlEvents::touchUpInside);
    confirm->addTarget(
        [weak](UIControl&) {
            if (auto a = weak.lock()) a->confirmAction();
        },
        UIControlEvents::touchUpInside);
    return {alert};
}

} // namespace

CloudDriveVIPPromoteAlert::~CloudDriveVIPPromoteAlert() {
    CXLogger::info("[CloudDriveVIPPromoteAlert] deinit");
}

void CloudDriveVIPPromoteAlert::registerNib() {
    static std::once_flag once;
    std::call_once(once, [] { UINib::registerNib(className, build); });
}

void CloudDriveVIPPromoteAlert::dismiss() {
    AlertAnimations::fadeOut(shared());
}

void CloudDriveVIPPromoteAlert::cancelAction() {
    dismiss();
    if (auto manager = playingManager()) manager->resume(true);
}

void CloudDriveVIPPromoteAlert::confirmAction() {
    if (auto manager = playingManager()) manager->pause(true);
    if (upgradeURL) UIApplication::shared().open(*upgradeURL);
}
