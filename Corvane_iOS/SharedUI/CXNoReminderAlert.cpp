/*
 * Shows one shared alert with a reminder toggle above its two buttons. show refills the handlers,
 * clears the toggle and fades the view in; confirm and cancel start the fade-out before they run
 * their handler, while the toggle reports each change and leaves the alert up. The button-row rule
 * is CXAlert's, so both alerts turn long button titles into a column by the same measure.
 */
#include "Corvane_iOS/SharedUI/CXNoReminderAlert.h"

#include "Corvane_iOS/App/Foundation/Localized.h"
#include "Corvane_iOS/SharedUI/AlertAnimations.h"
#include "Corvane_iOS/SharedUI/CXAlert.h"
#include "Corvane_iOS/SharedUI/KitFoundation.h"
#include "Corvane_iOS/SharedUI/NibLoading.h"
#include "Platform/UIKit/UIWindow.h"

std::shared_ptr<CXNoReminderAlert> CXNoReminderAlert::shared() {
    static std::shared_ptr<CXNoReminderAlert> instance = loadFromNib<CXNoReminderAlert>();
    return instance;
}

std::shared_ptr<CXNoReminderAlert> CXNoReminderAlert::show(std::optional<std::string> title,
                                                           std::optional<std::string> message,
                                                           std::optional<std::string> confirmTitle,
                                                           std::optional<std::string> cancelTitle, Handler confirm,
                                                           Handler cancel, std::function<void(bool)> reminder) {
    auto alert = shared();
    // The instance is reused, so the toggle's state from the last show has to be cleared.
    alert->reminderBtn->setSelected(false);
    if (title && !title->empty()) alert->titleLabel->setText(*title);
    else alert->titleLabel->setHidden(true);
    if (message && !message->empty()) alert->msgLabel->setText(*message);
    else alert->msgLabel->setHidden(true);
    alert->confirmBtn->setTitle(confirmTitle && !confirmTitle->empty() ? *confirmTitle : localized("Alert.Action.OK"));
    alert->cancelBtn->setTitle(cancelTitle && !cancelTitle->empty() ? *cancelTitle : localized("Alert.Action.Cancel"));
    CXAlert::applyButtonRowRule(*alert->confirmBtn, *alert->buttonStackView, *alert);
    CXAlert::applyButtonRowRule(*alert->cancelBtn, *alert->buttonStackView, *alert);
    // An empty std::function throws when called, so a missing handler becomes one that does
    // nothing.
    alert->confirmHandler = confirm ? std::move(confirm) : Handler([] {});
    alert->cancelHandler = cancel ? std::move(cancel) : Handler([] {});
    alert->reminderClickHandler = reminder ? std::move(reminder) : std::function<void(bool)>([](bool) {});
    if (auto window = KitFoundation::mainWindow()) {
        AlertAnimations::placeInWindow(*alert, *window);
        // A plain fade-in, without the pop-in's scale.
        UIView::animate(0.2, [&] { alert->setAlpha(1); });
    }
    return alert;
}

void CXNoReminderAlert::dismiss() { AlertAnimations::fadeOut(UIView::shared()); }

void CXNoReminderAlert::confirmAction(UIButton&) {
    dismiss();
    // The copy keeps the function alive if it calls show, which replaces the stored one.
    auto handler = confirmHandler;
    handler();
}

void CXNoReminderAlert::cancelAction(UIButton&) {
    dismiss();
    auto handler = cancelHandler;
    handler();
}

void CXNoReminderAlert::reminderBtnAction(UIButton& sender) {
    // Flipped before the call, so the handler gets the new state: the first press after a show
    // passes true.
    sender.setSelected(!sender.isSelected());
    auto handler = reminderClickHandler;
    handler(sender.isSelected());
}

void CXNoReminderAlert::layoutSubviews() {
    CGRect b = bounds();
    double w = std::min(300.0, b.width() - 48), inner = w - 40, y = 22;
    for (auto& label : {titleLabel, msgLabel}) {
        double h = label->isHidden() ? 0 : label->sizeThatFits({inner, 0}).height;
        label->setFrame({20, y, inner, h});
        if (h > 0) y += h + 10;
    }
    y += 4;
    reminderBtn->setFrame({20, y, inner, 30});
    y += 30 + 14;
    // The height is reckoned for two buttons: with a spacing of 12 a column is 40 * 2 + 12 = 92
    // high.
    double stackH = buttonStackView->axis() == UIStackView::Axis::vertical ? 40 * 2 + buttonStackView->spacing() : 40;
    buttonStackView->setFrame({20, y, inner, stackH});
    y += stackH + 18;
    // y now holds the full height: a title of 21, a message of 34 and one row of buttons give 22 +
    // 31 + 44 + 4 + 44 + 40 + 18 = 203.
    alertView->setFrame({b.midX() - w / 2, b.midY() - y / 2, w, y});
}
