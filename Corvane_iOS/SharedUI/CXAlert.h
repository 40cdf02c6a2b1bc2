#pragma once
// The app's modal alert: a full-window view with a title, a message and up to three buttons
// (confirm, cancel and an optional "view" button). One shared instance serves the whole app;
// every show refills it and replaces its handlers (earlier handlers are dropped, never called).
// It enters with the pop-in and leaves with the fade-out of AlertAnimations. Main thread only.

#include "Corvane_iOS/SharedUI/CXAlertType.h"
#include "Corvane_iOS/SharedUI/CXAlertView.h"
#include "Corvane_iOS/SharedUI/UIKitExtensions.h"
#include "Platform/UIKit/UIButton.h"
#include "Platform/UIKit/UILabel.h"
#include "Platform/UIKit/UIStackView.h"

#include <functional>
#include <optional>
#include <string>

class CXAlert : public UIView, public NibInstantiatable<CXAlert> {
public:
    static constexpr const char* className = "CXAlert";
    using Handler = std::function<void()>;

    explicit CXAlert(const CGRect& frame = {});

    // Outlets, wired by the interface file.
    std::shared_ptr<UILabel> titleLabel;
    std::shared_ptr<UILabel> messageLabel;
    std::shared_ptr<UIButton> cancelBtn;
    std::shared_ptr<UIButton> confirmBtn;
    std::shared_ptr<UIButton> viewBtn;
    std::shared_ptr<UIStackView> buttonStackView;
    Handler confirmHandler = [] {};
    Handler cancelHandler = [] {};
    Handler viewHandler = [] {};
    // When set, Escape only closes the alert and runs no handler: for an alert whose cancel-side
    // button does something that must need its own press. Every show clears it.
    bool escapeDismissesOnly = false;
    // The field that had the keys when the alert came up: the alert takes them while it is up
    // (Return is its confirm button, typing reaches nothing behind it), and gives them back when
    // it goes unless another took them meanwhile.
    std::weak_ptr<UIResponder> keysBefore;
    // The card (a CXAlertView) that holds the texts and buttons.
    std::shared_ptr<CXAlertView> alertView;

    // The shared alert, loaded from its interface file on first use.
    static std::shared_ptr<CXAlert> shared();

    // Fills the shared alert and shows it over the main window (when there is one); returns
    // it so the caller can dismiss it later. An absent title takes the type's title (an empty
    // one stays empty); absent or empty button titles take "OK" and "Cancel"; no view title,
    // no third button.
    static std::shared_ptr<CXAlert> show(std::optional<std::string> title, std::optional<std::string> message,
                                         CXAlertType type, std::optional<std::string> confirmTitle = std::nullopt,
                                         std::optional<std::string> cancelTitle = std::nullopt,
                                         std::optional<std::string> viewTitle = std::nullopt, bool showCancel = true,
                                         Handler confirmHandler = {}, Handler cancelHandler = {},
                                         Handler viewHandler = {});
    // The fade-out; the texts and handlers stay until the next show.
    virtual void dismiss();
    // Button actions: start the dismissal, then call the handler at once.
    virtual void cancelAction();
    virtual void confirmAction();
    virtual void viewAction();
    bool accessibilityPerformEscape() override;
    // Return is the confirm button.
    bool accessibilityActivate() override;

    void layoutSubviews() override;

    // The button-row rule shared with the reminder alert: a title wider than a third of
    // `alert`'s width (bold system font 14, height 30) turns `stack` into a column for good.
    static void applyButtonRowRule(UIButton& button, UIStackView& stack, const UIView& alert);
};
