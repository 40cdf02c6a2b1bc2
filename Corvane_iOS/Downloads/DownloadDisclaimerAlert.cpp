/*
 * Builds the disclaimer view in code, shows it over the main window and turns its two buttons into
 * the agree and cancel answers. loadFromNib registers the builder before it asks for an instance,
 * so callers need no registration of their own. Both button handlers end in dismiss. Whether the
 * cancel button is hidden is the state that show sets and that the escape gesture and the layout
 * then go by.
 */
#include "Corvane_iOS/Downloads/DownloadDisclaimerAlert.h"

#include "Corvane_iOS/App/Foundation/CXDefaults.h"
#include "Corvane_iOS/App/Foundation/Localized.h"
#include "Corvane_iOS/SharedUI/AlertAnimations.h"
#include "Corvane_iOS/SharedUI/KitFoundation.h"
#include "Corvane_iOS/SharedUI/NibLoading.h"
#include "Platform/UIKit/UIFont.h"
#include "Platform/UIKit/UIStoryboard.h"
#include "Platform/UIKit/UIWindow.h"

#include <mutex>

namespace {

std::vector<std::shared_ptr<UIView>> buildDisclaimer() {
    auto alert = std::make_shared<DownloadDisclaimerAlert>(CGRect{0, 0, 375, 667});
    alert->accessibilityIdentifier = "disclaimer";
    alert->setBackgroundColor(UIColor(0, 0, 0, 0.4));
    alert->setAlpha(0);
    alert->cardView = UIView::make({0, 0, 300, 260});
    alert->cardView->setBackgroundColor(UIColor::named("BackgroundColor").value_or(UIColor::systemBackground()));
    alert->cardView->layer().cornerRadius = 12;
    alert->titleLabel = UILabel::make();
    alert->titleLabel->setText(localized("MediaServer.Download.Disclaimer.Title"));
    alert->titleLabel->setFont(UIFont::boldSystemFont(17));
    alert->titleLabel->textAlignment = NSTextAlignment::center;
    alert->messageLabel = UILabel::make();
    alert->messageLabel->setText(localized("MediaServer.Download.Disclaimer.Message"));
    alert->messageLabel->setFont(UIFont::systemFont(14));
    alert->messageLabel->setNumberOfLines(0);
    alert->cancelBtn = UIButton::make(UIButton::ButtonType::system);
    alert->cancelBtn->accessibilityIdentifier = "disclaimer.cancel";
    alert->cancelBtn->setTitle(localized("Alert.Action.Cancel"));
    alert->confirmBtn = UIButton::make(UIButton::ButtonType::system);
    alert->confirmBtn->accessibilityIdentifier = "disclaimer.confirm";
    alert->confirmBtn->setTitle(localized("MediaServer.Download.Disclaimer.Agree"));
    alert->confirmBtn->titleLabel()->setFont(UIFont::boldSystemFont(15));
    for (auto v : std::initializer_list<std::shared_ptr<UIView>>{alert->titleLabel, alert->messageLabel,
                                                                 alert->cancelBtn, alert->confirmBtn})
        alert->cardView->addSubview(v);
    alert->addSubview(alert->cardView);
    // The alert owns its buttons and the buttons keep these closures, so a strong capture would
    // form a cycle and the alert would never be freed.
    std::weak_ptr<DownloadDisclaimerAlert> weak = alert;
    alert->confirmBtn->addTarget([weak](UIControl&) {
        if (auto a = weak.lock()) a->agreeAction();
    }, UIControlEvents::touchUpInside);
    alert->cancelBtn->addTarget([weak](UIControl&) {
        if (auto a = weak.lock()) a->cancelAction();
    }, UIControlEvents::touchUpInside);
    return {alert};
}

} // namespace

void registerDownloadDisclaimerAlertNib() {
    static std::once_flag once;
    std::call_once(once, [] { UINib::registerNib(DownloadDisclaimerAlert::className, buildDisclaimer); });
}

std::shared_ptr<DownloadDisclaimerAlert> DownloadDisclaimerAlert::loadFromNib() {
    registerDownloadDisclaimerAlertNib();
    // The leading :: picks the free template; without it the name would find this member function.
    return ::loadFromNib<DownloadDisclaimerAlert>();
}

void DownloadDisclaimerAlert::show() {
    if (auto window = KitFoundation::mainWindow()) {
        AlertAnimations::placeInWindow(*this, *window);
        autoresizingMask = UIViewAutoresizing::flexibleWidth | UIViewAutoresizing::flexibleHeight;
        AlertAnimations::popIn(*this);
    }
    // Runs even when no window was found. With the cancel button gone the confirm button takes the
    // whole row, hence the new layout pass.
    if (CXDefaults::boolForKey("hasShowMediaServerDownloadDisclaimer", false)) {
        cancelBtn->setHidden(true);
        confirmBtn->setTitle(localized("MediaServer.Download.Disclaimer.Confirm"));
        setNeedsLayout();
    }
}

void DownloadDisclaimerAlert::dismiss() { AlertAnimations::fadeOut(UIView::shared()); }

void DownloadDisclaimerAlert::agreeAction() {
    // Holds the alert until the method ends, so that confirmAction can still be read after the
    // dismissal, whoever else lets go of the view.
    auto keep = UIView::shared();
    dismiss();
    if (auto action = confirmAction) action();
}

void DownloadDisclaimerAlert::cancelAction() { dismiss(); }

bool DownloadDisclaimerAlert::accessibilityPerformEscape() {
    // With the cancel button hidden the alert stays up, yet the gesture still counts as handled.
    if (!cancelBtn->isHidden()) cancelAction();
    return true;
}

void DownloadDisclaimerAlert::layoutSubviews() {
    UIView::layoutSubviews();
    const CGRect b = bounds();
    // The card is at most 300 wide and keeps at least 24 free on each side: a width of 320 gives w
    // = 272 and inner = 232, a width of 375 gives 300 and 260.
    const double w = std::min(300.0, std::max(0.0, b.width() - 48)), inner = w - 40;
    double y = 22;
    const double titleH = titleLabel->sizeThatFits({inner, 0}).height;
    titleLabel->setFrame({20, y, inner, titleH});
    y += titleH + 12;
    const double messageH = messageLabel->sizeThatFits({inner, 0}).height;
    messageLabel->setFrame({20, y, inner, messageH});
    y += messageH + 18;
    if (cancelBtn->isHidden()) {
        confirmBtn->setFrame({20, y, inner, 40});
    } else {
        // Two halves with 12 between them: for inner = 260, cancel spans 20 to 144 and confirm 156
        // to 280.
        cancelBtn->setFrame({20, y, inner / 2 - 6, 40});
        confirmBtn->setFrame({20 + inner / 2 + 6, y, inner / 2 - 6, 40});
    }
    y += 40 + 18;
    cardView->setFrame({b.midX() - w / 2, b.midY() - y / 2, w, y});
}
