#pragma once
// The second shared alert: a notice the user may silence. A toggle button, selected, means
// "do not remind me again"; the alert reports the toggle to the caller and stores nothing.
// Every show starts with the toggle off. Main thread only.

#include "Corvane_iOS/SharedUI/CXAlertView.h"
#include "Corvane_iOS/SharedUI/UIKitExtensions.h"
#include "Platform/UIKit/UIButton.h"
#include "Platform/UIKit/UILabel.h"
#include "Platform/UIKit/UIStackView.h"

#include <functional>
#include <optional>

class CXNoReminderAlert : public UIView, public NibInstantiatable<CXNoReminderAlert> {
public:
    static constexpr const char* className = "CXNoReminderAlert";
    using Handler = std::function<void()>;

    explicit CXNoReminderAlert(const CGRect& frame = {}) : UIView(frame) {}

    std::shared_ptr<UIView> alertView;
    std::shared_ptr<UILabel> titleLabel;
    std::shared_ptr<UILabel> msgLabel;
    std::shared_ptr<UIButton> confirmBtn;
    std::shared_ptr<UIButton> cancelBtn;
    std::shared_ptr<UIButton> reminderBtn;
    std::shared_ptr<UIStackView> buttonStackView;
    Handler confirmHandler = [] {};
    Handler cancelHandler = [] {};
    std::function<void(bool)> reminderClickHandler = [](bool) {};

    static std::shared_ptr<CXNoReminderAlert> shared();
    // An empty or absent title (or message) hides its label, which no later show makes
    // visible again (every caller passes both).
    static std::shared_ptr<CXNoReminderAlert> show(std::optional<std::string> title, std::optional<std::string> message,
                                                   std::optional<std::string> confirmTitle,
                                                   std::optional<std::string> cancelTitle, Handler confirmHandler,
                                                   Handler cancelHandler, std::function<void(bool)> reminderClickHandler);
    virtual void dismiss();
    virtual void confirmAction(UIButton& sender);
    virtual void cancelAction(UIButton& sender);
    // Flips the toggle and reports its new state; the alert stays.
    virtual void reminderBtnAction(UIButton& sender);

    void layoutSubviews() override;
};
