#include "Platform/UIKit/UIAlertController.h"

#include "Platform/UIKit/UIButton.h"
#include "Platform/UIKit/UILabel.h"
#include "Platform/UIKit/UIScreen.h"

std::shared_ptr<UIAlertAction> UIAlertAction::make(std::string title, Style style, Handler handler) {
    return std::make_shared<UIAlertAction>(std::move(title), style, std::move(handler));
}

std::shared_ptr<UIAlertController> UIAlertController::make(std::optional<std::string> title,
                                                           std::optional<std::string> message, Style style) {
    return std::make_shared<UIAlertController>(std::move(title), std::move(message), style);
}

UIAlertController::UIAlertController(std::optional<std::string> title, std::optional<std::string> message,
                                     Style style)
    : alertTitle(std::move(title)), message(std::move(message)), preferredStyle(style) {
    modalPresentationStyle = UIModalPresentationStyle::overFullScreen;
    modalTransitionStyle = UIModalTransitionStyle::crossDissolve;
}

void UIAlertController::addAction(const std::shared_ptr<UIAlertAction>& action) {
    actions_.push_back(action);
}

std::shared_ptr<UIButton> UIAlertController::buttonForAction(const UIAlertAction& action) {
    loadViewIfNeeded();
    for (size_t i = 0; i < actions_.size() && i < buttons_.size(); ++i)
        if (actions_[i].get() == &action) return buttons_[i];
    return nullptr;
}

void UIAlertController::loadView() {
    CGRect screen = UIScreen::main()->bounds();
    auto root = std::make_shared<UIView>(screen);
    root->setBackgroundColor(UIColor(0, 0, 0, 0.4));
    const double width = 270, rowHeight = 44;
    double y = 16;
    auto card = std::make_shared<UIView>();
    card->setBackgroundColor(UIColor(0.95, 0.95, 0.95, 1));
    card->layer().cornerRadius = 14;
    for (const auto& text : {alertTitle, message}) {
        if (!text || text->empty()) continue;
        auto label = std::make_shared<UILabel>(CGRect{{16, y}, {width - 32, 22}});
        label->setText(*text);
        card->addSubview(label);
        y += 26;
    }
    y += 8;
    buttons_.clear();
    for (auto& action : actions_) {
        auto button = UIButton::make();
        button->setFrame({{0, y}, {width, rowHeight}});
        button->setTitle(action->title);
        button->accessibilityIdentifier = action->title;
        std::weak_ptr<UIAlertAction> weakAction = action;
        button->addTarget(
            [this, weakAction](UIControl&) {
                if (auto action = weakAction.lock()) run(action);
            },
            UIControlEvents::touchUpInside);
        card->addSubview(button);
        buttons_.push_back(button);
        y += rowHeight;
    }
    card->setFrame({{(screen.size.width - width) / 2, (screen.size.height - y) / 2}, {width, y}});
    root->addSubview(card);
    setView(root);
}

void UIAlertController::run(const std::shared_ptr<UIAlertAction>& action) {
    if (action->handled_) return;
    for (auto& other : actions_)
        other->handled_ = true;
    // Kept alive until the handler has run: the dismissal releases the presented alert.
    auto self = std::static_pointer_cast<UIAlertController>(shared());
    dismiss(true);
    if (action->handler_) action->handler_(*action);
}

bool UIAlertController::accessibilityPerformEscape() {
    std::shared_ptr<UIAlertAction> chosen;
    for (auto& action : actions_)
        if (action->style == UIAlertAction::Style::cancel) chosen = action;
    if (!chosen && actions_.size() == 1) chosen = actions_.front();
    if (!chosen) return false;
    run(chosen);
    return true;
}
