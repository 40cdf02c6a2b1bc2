/*
 * Shows a centred card with optional texts above one button per action. Taps, Return and Escape
 * all pick an action and meet in run(), which lets one action through, dismisses the alert and
 * then calls the handler. The buttons are built from the actions when the view loads, and the two
 * lists match by index. The texts can be rebuilt later on their own, and layout sizes the card
 * from what is there.
 */
#include "Platform/UIKit/UIAlertController.h"

#include "Platform/UIKit/UIButton.h"
#include "Platform/UIKit/UIFont.h"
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

// Loads the view if needed, since the buttons do not exist before. Actions and buttons are paired
// by index; null comes back for an action that is not in the list or was added after the buttons
// were built.
std::shared_ptr<UIButton> UIAlertController::buttonForAction(const UIAlertAction& action) {
    loadViewIfNeeded();
    for (size_t i = 0; i < actions_.size() && i < buttons_.size(); ++i)
        if (actions_[i].get() == &action) return buttons_[i];
    return nullptr;
}

namespace {
constexpr double kCardWidth = 270, kRowHeight = 44, kInset = 16;
} // namespace

void UIAlertController::loadView() {
    // The window's size comes with the presentation; the card is placed at each layout.
    auto root = std::make_shared<UIView>(UIScreen::main()->bounds());
    root->setBackgroundColor(UIColor(0, 0, 0, 0.4));
    // Follows the size of its container, so the dimming keeps covering the window when that is
    // resized.
    root->autoresizingMask = UIViewAutoresizing::flexibleWidth | UIViewAutoresizing::flexibleHeight;
    card_ = std::make_shared<UIView>();
    card_->setBackgroundColor(UIColor(0.95, 0.95, 0.95, 1));
    card_->layer().cornerRadius = 14;
    makeTexts();
    // Cleared before refilling, or a second load would leave old buttons at the front and break
    // the pairing with actions_.
    buttons_.clear();
    for (auto& action : actions_) {
        auto button = UIButton::make();
        button->setTitle(action->title);
        button->accessibilityIdentifier = action->title;
        // The action is held weakly here; actions_ is what keeps it alive.
        std::weak_ptr<UIAlertAction> weakAction = action;
        button->addTarget(
            [this, weakAction](UIControl&) {
                if (auto action = weakAction.lock()) run(action);
            },
            UIControlEvents::touchUpInside);
        card_->addSubview(button);
        buttons_.push_back(button);
    }
    root->addSubview(card_);
    setView(root);
}

// Drops the old labels and makes new ones, so it can run again on a loaded card. A missing or
// empty text gets no label and so leaves no gap in the layout. It needs card_ to exist.
void UIAlertController::makeTexts() {
    for (auto& label : texts_) label->removeFromSuperview();
    texts_.clear();
    for (const auto& text : {alertTitle, message}) {
        if (!text || text->empty()) continue;
        auto label = std::make_shared<UILabel>();
        label->setText(*text);
        label->setNumberOfLines(0);
        label->textAlignment = NSTextAlignment::center;
        // Bold is for the title alone: without a title the message is the first label, and the
        // second half of the test keeps it in the regular font.
        if (texts_.empty() && alertTitle && !alertTitle->empty())
            label->setFont(UIFont::boldSystemFont(17));
        else
            label->setFont(UIFont::systemFont(14));
        card_->addSubview(label);
        texts_.push_back(label);
    }
}

void UIAlertController::setMessage(std::optional<std::string> text) {
    message = std::move(text);
    // Before the view is loaded storing the text is enough, because loadView() reads it.
    if (!card_) return;
    makeTexts();
    view()->setNeedsLayout();
}

void UIAlertController::viewDidLayoutSubviews() {
    UIViewController::viewDidLayoutSubviews();
    if (!card_) return;
    const CGRect bounds = view()->bounds();
    const double inner = kCardWidth - 2 * kInset;
    double y = kInset;
    for (auto& label : texts_) {
        const double height = label->sizeThatFits({inner, 0}).height;
        label->setFrame({{kInset, y}, {inner, height}});
        y += height + 6;
    }
    y += 4;
    for (auto& button : buttons_) {
        button->setFrame({{0, y}, {kCardWidth, kRowHeight}});
        y += kRowHeight;
    }
    // Placed last because its height is only known now. With a title 20 high and a message 34
    // high, y goes 16, 42, 82, then 86, and two buttons bring it to 174; in a 390 by 844 view the
    // card lands at 60, 335.
    card_->setFrame({{(bounds.width() - kCardWidth) / 2, (bounds.height() - y) / 2}, {kCardWidth, y}});
}

void UIAlertController::run(const std::shared_ptr<UIAlertAction>& action) {
    if (action->handled_) return;
    // Marks the whole set, not just the chosen action, so a tap on another button during the
    // fade-out does nothing either. The marks are not cleared again: one alert object runs one
    // action in its life.
    for (auto& other : actions_)
        other->handled_ = true;
    // Kept alive until the handler has run: the dismissal releases the presented alert.
    auto self = std::static_pointer_cast<UIAlertController>(shared());
    dismiss(true);
    if (action->handler_) action->handler_(*action);
}

bool UIAlertController::accessibilityActivate() {
    std::shared_ptr<UIAlertAction> chosen;
    int choices = 0;
    for (auto& action : actions_)
        if (action->style == UIAlertAction::Style::defaultStyle) {
            chosen = action;
            ++choices;
        }
    // False leaves the key to others. Cancel with one default action picks the default; two
    // default actions, or cancel with a destructive one, pick nothing. A lone action is picked
    // whatever its style.
    if (choices > 1) return false;
    if (!chosen && actions_.size() == 1) chosen = actions_.front();
    if (!chosen) return false;
    run(chosen);
    return true;
}

bool UIAlertController::accessibilityPerformEscape() {
    std::shared_ptr<UIAlertAction> chosen;
    // With several cancel actions the last one added wins.
    for (auto& action : actions_)
        if (action->style == UIAlertAction::Style::cancel) chosen = action;
    if (!chosen && actions_.size() == 1) chosen = actions_.front();
    if (!chosen) return false;
    run(chosen);
    return true;
}
