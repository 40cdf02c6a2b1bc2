/*
 * Runs one reusable modal alert. show refills the shared instance, stores the handlers, takes the
 * keyboard focus from what is behind, then places the view in the main window and animates it in;
 * layoutSubviews sizes the card from the texts and the visible buttons. The button actions call
 * dismiss first, which starts the fade and hands the focus back, and then run their handler. That
 * order matters because a handler may call show again on the same instance.
 */
#include "Corvane_iOS/SharedUI/CXAlert.h"

#include "Corvane_iOS/App/Foundation/Localized.h"
#include "Corvane_iOS/SharedUI/AlertAnimations.h"
#include "Corvane_iOS/SharedUI/KitFoundation.h"
#include "Corvane_iOS/SharedUI/NibLoading.h"
#include "Platform/UIKit/UIViewController.h"
#include "Platform/UIKit/UIWindow.h"

std::string title(CXAlertType type) {
    switch (type) {
    case CXAlertType::info: return localized("Alert.Title.Info");
    case CXAlertType::warning: return localized("Alert.Title.Warning");
    case CXAlertType::error: return localized("Alert.Title.Error");
    }
    // Reached by an integer cast to none of the three types: the title is then empty and
    // layoutSubviews gives it no height.
    return {};
}

CXAlert::CXAlert(const CGRect& frame) : UIView(frame) {}

std::shared_ptr<CXAlert> CXAlert::shared() {
    static std::shared_ptr<CXAlert> instance = loadFromNib<CXAlert>();
    return instance;
}

void CXAlert::applyButtonRowRule(UIButton& button, UIStackView& stack, const UIView& alert) {
    auto t = button.title(UIControlState::normal);
    if (!t || t->empty()) return;
    // In an alert 390 wide the limit is 130: a title 140 wide makes a column, one 130 wide leaves
    // the row as it is. The test only ever switches to vertical, so one long title of the two is
    // enough.
    if (width(*t, 30, UIFont::boldSystemFont(14)) > alert.frame().width() / 3) {
        stack.setAxis(UIStackView::Axis::vertical);
        stack.setDistribution(UIStackView::Distribution::fillEqually);
        stack.setSpacing(12);
    }
}

std::shared_ptr<CXAlert> CXAlert::show(std::optional<std::string> titleText, std::optional<std::string> message,
                                       CXAlertType type, std::optional<std::string> confirmTitle,
                                       std::optional<std::string> cancelTitle, std::optional<std::string> viewTitle,
                                       bool showCancel, Handler confirm, Handler cancel, Handler view) {
    auto alert = shared();
    alert->viewBtn->setHidden(true);
    alert->titleLabel->setText(titleText ? *titleText : title(type));
    alert->confirmBtn->setTitle(confirmTitle && !confirmTitle->empty() ? *confirmTitle : localized("Alert.Action.OK"));
    alert->cancelBtn->setTitle(cancelTitle && !cancelTitle->empty() ? *cancelTitle : localized("Alert.Action.Cancel"));
    applyButtonRowRule(*alert->confirmBtn, *alert->buttonStackView, *alert);
    applyButtonRowRule(*alert->cancelBtn, *alert->buttonStackView, *alert);
    if (viewTitle && !viewTitle->empty()) {
        alert->viewBtn->setTitle(*viewTitle);
        alert->viewBtn->setHidden(false);
    }
    alert->cancelBtn->setHidden(!showCancel);
    alert->messageLabel->setText(message && !message->empty() ? *message : "");
    alert->confirmHandler = confirm ? std::move(confirm) : Handler([] {});
    alert->cancelHandler = cancel ? std::move(cancel) : Handler([] {});
    alert->viewHandler = view ? std::move(view) : Handler([] {});
    alert->escapeDismissesOnly = false;
    if (auto first = UIResponder::currentFirstResponder()) {
        auto* view = dynamic_cast<UIView*>(first.get());
        // A responder that is not a view counts as outside the alert. When there is no responder,
        // as can happen on a second show while the alert is up, keysBefore keeps the one saved
        // earlier.
        if (!view || !view->isDescendant(alert.get())) {
            alert->keysBefore = first;
            first->resignFirstResponder();
        }
    }
    if (auto window = KitFoundation::mainWindow()) {
        AlertAnimations::placeInWindow(*alert, *window);
        AlertAnimations::popIn(*alert);
    }
    return alert;
}

void CXAlert::dismiss() {
    AlertAnimations::fadeOut(UIView::shared());
    // Taking keysBefore out makes a second dismiss restore nothing.
    auto before = std::exchange(keysBefore, {}).lock();
    UIView* view = dynamic_cast<UIView*>(before.get());
    // A view controller is judged by its view, but only a loaded one: asking for the view could
    // otherwise load it just for this test.
    if (auto* screen = dynamic_cast<UIViewController*>(before.get()); screen && screen->isViewLoaded())
        view = screen->view().get();
    if (view && view->window() && !UIResponder::currentFirstResponder()) before->becomeFirstResponder();
}

void CXAlert::cancelAction() {
    dismiss();
    // Called through a copy: a handler that shows the alert again replaces cancelHandler, which
    // would destroy the function while it runs.
    auto handler = cancelHandler;
    handler();
}

void CXAlert::confirmAction() {
    dismiss();
    auto handler = confirmHandler;
    handler();
}

bool CXAlert::accessibilityPerformEscape() {
    // Escape is the cancel button; an alert with nothing to cancel is acknowledged.
    if (escapeDismissesOnly) dismiss();
    else if (!cancelBtn->isHidden()) cancelAction();
    else confirmAction();
    return true;
}

bool CXAlert::accessibilityActivate() {
    if (confirmBtn->isHidden()) return false;
    confirmAction();
    return true;
}

void CXAlert::viewAction() {
    dismiss();
    auto handler = viewHandler;
    handler();
}

void CXAlert::layoutSubviews() {
    // The card: centred, at most 300 points wide, as high as its texts and buttons need.
    CGRect b = bounds();
    double w = std::min(300.0, b.width() - 48);
    double inner = w - 40;
    double y = 22;
    double titleH = titleLabel->text().empty() ? 0 : titleLabel->sizeThatFits({inner, 0}).height;
    titleLabel->setFrame({20, y, inner, titleH});
    y += titleH + (titleH > 0 ? 10 : 0);
    double messageH = messageLabel->text().empty() ? 0 : messageLabel->sizeThatFits({inner, 0}).height;
    messageLabel->setFrame({20, y, inner, messageH});
    y += messageH + 20;
    size_t visibleButtons = 0;
    double widestButton = 0;
    for (auto& v : buttonStackView->arrangedSubviews())
        if (!v->isHidden()) {
            ++visibleButtons;
            widestButton = std::max(widestButton, v->intrinsicContentSize().width);
        }
    // The row rule measures against the whole alert; a row of three in the narrower card can
    // still cut a title ("View ..."): a row that cannot hold every title whole is a column.
    const double slot =
        (inner - buttonStackView->spacing() * double(std::max<size_t>(1, visibleButtons) - 1)) /
        double(std::max<size_t>(1, visibleButtons));
    // With 260 inside, three buttons and a spacing of 12, each slot is (260 - 24) / 3, about 78.7,
    // so a button needing 90 turns the row into a column. The count is taken as at least 1 above:
    // with no visible button it would otherwise divide by zero and wrap the unsigned subtraction.
    if (buttonStackView->axis() == UIStackView::Axis::horizontal && widestButton > slot) {
        buttonStackView->setAxis(UIStackView::Axis::vertical);
        buttonStackView->setDistribution(UIStackView::Distribution::fillEqually);
        buttonStackView->setSpacing(12);
    }
    double rowH = 40;
    double stackH = buttonStackView->axis() == UIStackView::Axis::vertical
                        ? rowH * double(visibleButtons) + buttonStackView->spacing() * double(std::max<size_t>(1, visibleButtons) - 1)
                        : rowH;
    buttonStackView->setFrame({20, y, inner, stackH});
    y += stackH + 18;
    // y has become the card's full height. A title 21 high, a message 34 high and one row of
    // buttons give 22 + 21 + 10 + 34 + 20 + 40 + 18 = 165.
    alertView->setFrame({b.midX() - w / 2, b.midY() - y / 2, w, y});
}
