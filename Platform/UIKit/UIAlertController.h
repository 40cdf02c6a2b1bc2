#pragma once
// The system alert: an optional title and message over a column of action buttons, presented
// modally. A tapped action dismisses the alert first, then runs its handler once; the handler
// does not run again if the button is tapped during the fade-out. Main thread only.

#include "Platform/UIKit/UIViewController.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

class UIButton;
class UILabel;
class UIPresentationController;

class UIAlertAction {
public:
    enum class Style { defaultStyle, cancel, destructive };
    using Handler = std::function<void(UIAlertAction&)>;

    static std::shared_ptr<UIAlertAction> make(std::string title, Style style, Handler handler = {});
    UIAlertAction(std::string title, Style style, Handler handler)
        : title(std::move(title)), style(style), handler_(std::move(handler)) {}

    const std::string title;
    const Style style;

private:
    friend class UIAlertController;
    Handler handler_;
    bool handled_ = false;
};

class UIAlertController : public UIViewController {
public:
    enum class Style { actionSheet, alert };

    static std::shared_ptr<UIAlertController> make(std::optional<std::string> title,
                                                   std::optional<std::string> message, Style style);
    UIAlertController(std::optional<std::string> title, std::optional<std::string> message, Style style);

    const std::optional<std::string> alertTitle;
    std::optional<std::string> message;
    // A message changed while the alert is up is shown at once.
    void setMessage(std::optional<std::string> text);
    const Style preferredStyle;

    void addAction(const std::shared_ptr<UIAlertAction>& action);
    const std::vector<std::shared_ptr<UIAlertAction>>& actions() const { return actions_; }
    // The button of an action once the view is loaded (its accessibility identifier is the
    // action's title).
    std::shared_ptr<UIButton> buttonForAction(const UIAlertAction& action);
    // An alert has no popover presentation: nothing here for either style on this platform,
    // where action sheets are shown like alerts.
    std::shared_ptr<UIPresentationController> popoverPresentationController() const { return nullptr; }

    void loadView() override;
    // The card in the middle of the view, its title and message wrapped to their full height.
    void viewDidLayoutSubviews() override;
    // Escape runs the cancel action, or the only action of an alert that has one; an alert
    // that asks for a choice between other actions stays.
    bool accessibilityPerformEscape() override;
    // Return runs the default action: the only one that is neither cancel nor destructive, or
    // the only action at all; an alert that offers several such choices leaves the key.
    bool accessibilityActivate() override;

private:
    void run(const std::shared_ptr<UIAlertAction>& action);
    void makeTexts();
    std::vector<std::shared_ptr<UIAlertAction>> actions_;
    std::vector<std::shared_ptr<UIButton>> buttons_;
    std::shared_ptr<UIView> card_;
    std::vector<std::shared_ptr<UILabel>> texts_;
};
