/*
 * Asks whether to delete only the tasks or the files too, in a card over a dimmed background.
 * buildAlert makes the views and is registered under the class name; show sets the message and
 * puts the alert in the main window. Each button ends in confirmAction or cancelAction, if set,
 * and in dismiss.
 */
#include "Corvane_iOS/Downloads/DownloadDeleteAlert.h"

#include "Corvane_iOS/App/Foundation/Localized.h"
#include "Corvane_iOS/SharedUI/AlertAnimations.h"
#include "Corvane_iOS/SharedUI/KitFoundation.h"
#include "Platform/UIKit/UIFont.h"
#include "Platform/UIKit/UIStoryboard.h"
#include "Platform/UIKit/UIWindow.h"

#include <mutex>

namespace {

std::shared_ptr<UIButton> choice(const std::string& title, const std::string& identifier, UIColor color) {
    auto button = UIButton::make(UIButton::ButtonType::system);
    button->setTitle(title);
    button->setTitleColor(color);
    button->titleLabel()->setFont(UIFont::systemFont(16, UIFont::Weight::medium));
    button->accessibilityIdentifier = identifier;
    return button;
}

std::vector<std::shared_ptr<UIView>> buildAlert() {
    auto alert = std::make_shared<DownloadDeleteAlert>(CGRect{0, 0, 375, 667});
    alert->accessibilityIdentifier = "download.delete";
    alert->setBackgroundColor(UIColor(0, 0, 0, 0.4));
    // Starts fully transparent; show brings it in with popIn.
    alert->setAlpha(0);
    alert->cardView = UIView::make({0, 0, 300, 240});
    alert->cardView->setBackgroundColor(UIColor::named("BackgroundColor").value_or(UIColor::systemBackground()));
    alert->cardView->layer().cornerRadius = 12;
    alert->msgLabel = UILabel::make();
    alert->msgLabel->setFont(UIFont::systemFont(15));
    alert->msgLabel->setNumberOfLines(0);
    alert->msgLabel->textAlignment = NSTextAlignment::center;
    alert->msgLabel->textColor = UIColor::named("TextColor").value_or(UIColor::label());
    alert->deleteTasksOnlyBtn = choice(localized("DownloadManager.UI.action.DeleteTasksOnly"), "download.delete.tasks",
                                       UIColor::named("MainTintColor").value_or(UIColor::systemBlue()));
    alert->deleteTasksAndFilesBtn = choice(localized("DownloadManager.UI.action.DeleteTasksAndFiles"),
                                           "download.delete.files", UIColor::systemRed());
    alert->cancelBtn = choice(localized("Alert.Action.Cancel"), "download.delete.cancel", UIColor::secondaryLabel());
    alert->cardView->addSubview(alert->msgLabel);
    // The alert owns its buttons and they own their handlers, so a strong capture here would keep
    // the alert alive forever.
    std::weak_ptr<DownloadDeleteAlert> weak = alert;
    // Also adds the button to the card, so a button that isn't wired wouldn't appear at all.
    auto wire = [&](const std::shared_ptr<UIButton>& button, void (DownloadDeleteAlert::*action)()) {
        alert->cardView->addSubview(button);
        button->addTarget(
            [weak, action](UIControl&) {
                if (auto self = weak.lock()) ((*self).*action)();
            },
            UIControlEvents::touchUpInside);
    };
    wire(alert->deleteTasksOnlyBtn, &DownloadDeleteAlert::deleteTasksOnlyAction);
    wire(alert->deleteTasksAndFilesBtn, &DownloadDeleteAlert::deleteTasksAndFilesAction);
    wire(alert->cancelBtn, &DownloadDeleteAlert::cancelButtonAction);
    alert->addSubview(alert->cardView);
    return {alert};
}

} // namespace

void DownloadDeleteAlert::registerNib() {
    // Makes repeated calls harmless, also from several threads: only the first one registers.
    static std::once_flag once;
    std::call_once(once, [] { UINib::registerNib(className, buildAlert); });
}

void DownloadDeleteAlert::show(const std::string& message) {
    msgLabel->setText(message);
    auto window = KitFoundation::mainWindow();
    // Without a window nothing is shown and neither callback runs, so the caller gets no answer.
    if (!window) return;
    AlertAnimations::placeInWindow(*this, *window);
    autoresizingMask = UIViewAutoresizing::flexibleWidth | UIViewAutoresizing::flexibleHeight;
    AlertAnimations::popIn(*this);
}

void DownloadDeleteAlert::dismiss() { AlertAnimations::fadeOut(UIView::shared()); }

void DownloadDeleteAlert::deleteTasksOnlyAction() {
    // Holds the alert until the method returns, since dismissing it or running the callback may
    // release the last other reference.
    auto keep = UIView::shared();
    dismiss();
    // The callback is copied before the call, so it stays valid even if it replaces or clears
    // confirmAction. False means the files stay, true that they go too.
    if (auto action = confirmAction) action(false);
}

void DownloadDeleteAlert::deleteTasksAndFilesAction() {
    auto keep = UIView::shared();
    dismiss();
    if (auto action = confirmAction) action(true);
}

void DownloadDeleteAlert::cancelButtonAction() {
    auto keep = UIView::shared();
    // Here the callback runs before the fade starts, the reverse of the two delete actions.
    if (auto action = cancelAction) action();
    dismiss();
}

// The accessibility escape gesture counts as cancelling, and true reports it as handled.
bool DownloadDeleteAlert::accessibilityPerformEscape() {
    cancelButtonAction();
    return true;
}

void DownloadDeleteAlert::layoutSubviews() {
    UIView::layoutSubviews();
    const CGRect b = bounds();
    // Leaves at least 24 on each side of the card, up to a width of 300: bounds of 375 give 300,
    // bounds of 320 give 272.
    const double w = std::min(300.0, std::max(0.0, b.width() - 48)), inner = w - 40;
    double y = 24;
    const double messageH = msgLabel->sizeThatFits({inner, 0}).height;
    msgLabel->setFrame({20, y, inner, messageH});
    y += messageH + 16;
    for (auto& button : {deleteTasksOnlyBtn, deleteTasksAndFilesBtn, cancelBtn}) {
        button->setFrame({20, y, inner, 44});
        y += 44;
    }
    y += 12;
    // Placed last because y has by now grown to the card's height. A message 40 high gives 24 + 40
    // + 16 + 3 * 44 + 12 = 224, so the card starts 112 above the middle.
    cardView->setFrame({b.midX() - w / 2, b.midY() - y / 2, w, y});
}
