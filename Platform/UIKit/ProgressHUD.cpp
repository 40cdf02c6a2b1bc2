/*
 * Shows one status card at a time in the centre of the key window and takes it down again. The
 * public show calls all go through one function, which queues a block to the main queue; that
 * block removes the previous card, records what is now shown, then builds the new card from
 * scratch. Dismissing is queued the same way and clears the record. The getters read that record
 * and not the views, so they follow the queued work, not the call.
 */
#include "Platform/UIKit/ProgressHUD.h"

#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/UIKit/UIActivityIndicatorView.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UILabel.h"
#include "Platform/UIKit/UIWindow.h"

#include <algorithm>
#include <atomic>
#include <mutex>

namespace {

// Main queue only, except the colours (guarded) and the counters (atomic).
struct State {
    ProgressHUD::Form form = ProgressHUD::Form::none;
    std::optional<std::string> text;
    double fraction = 0;
    std::shared_ptr<UIView> card;
    std::shared_ptr<DispatchWorkItem> autoDismiss;
};
State& state() {
    static State s;
    return s;
}
std::mutex colourMutex;
UIColor animation = UIColor::dynamic({0.1, 0.1, 0.1, 1}, {0.95, 0.95, 0.95, 1});
UIColor statusText = UIColor::dynamic({0.1, 0.1, 0.1, 1}, {0.95, 0.95, 0.95, 1});
constexpr UIColor kCard = UIColor::dynamic({0.96, 0.96, 0.96, 0.95}, {0.16, 0.16, 0.16, 0.95});
std::atomic<int> shows{0};

void removeCard() {
    auto& s = state();
    // A mark's pending timer must go with its card: left running, it would dismiss whichever card
    // replaced it within the 1.5 seconds.
    if (s.autoDismiss) s.autoDismiss->cancel();
    s.autoDismiss.reset();
    if (s.card) s.card->removeFromSuperview();
    s.card.reset();
}

void present(ProgressHUD::Form form, std::optional<std::string> text, double fraction) {
    // Counted on the calling thread, before the card exists, and also when there turns out to be
    // no window to show it in.
    ++shows;
    DispatchQueue::main()->async([form, status = std::move(text), fraction] {
        const auto& text = status;
        auto& s = state();
        removeCard();
        // Recorded before the window is looked up, so the getters report the form even when no
        // card can be drawn.
        s.form = form;
        s.text = text;
        s.fraction = fraction;
        auto window = UIApplication::shared().keyWindow();
        if (!window) return;
        UIColor tint, textColour;
        {
            // The setters may run on another thread, so both colours are copied under the lock. A
            // card keeps the colours it was built with; a change shows from the next one.
            std::lock_guard lock(colourMutex);
            tint = animation;
            textColour = statusText;
        }
        auto label = UILabel::make();
        label->textColor = textColour;
        label->setFont(UIFont::systemFont(14));
        label->textAlignment = NSTextAlignment::center;
        // The card takes its words whole: as wide as they need on one line, up to a bound
        // inside the window, and taller for the lines they wrap onto past it.
        double width = 124, height = 32;
        if (text && form != ProgressHUD::Form::fraction) {
            label->setText(*text);
            // Never below the minimum width, which the clamp below needs as its lower bound. A
            // window 300 wide gives 236, one 150 wide gives 124 and not 86.
            const double widest = std::max(width, std::min(320.0, window->bounds().width() - 64));
            width = std::clamp(label->sizeThatFits({0, 0}).width, width, widest);
            // Lifted only after the width was measured on one line; the height is then measured at
            // the chosen width with wrapping allowed.
            label->setNumberOfLines(0);
            height = std::max(height, label->sizeThatFits({width, 0}).height);
        }
        // Leaves 8 points on either side of the label and 8 below it, since it starts at 70: the
        // smallest card is 140 × 110.
        auto card = std::make_shared<UIView>(CGRect{0, 0, width + 16, height + 78});
        card->setBackgroundColor(kCard);
        card->layer().cornerRadius = 12;
        card->setCenter({window->bounds().width() / 2, window->bounds().height() / 2});
        label->setFrame({8, 70, width, height});
        switch (form) {
        case ProgressHUD::Form::spinner: {
            auto spinner = UIActivityIndicatorView::make(UIActivityIndicatorView::Style::large);
            spinner->setCenter({width / 2 + 8, 55});
            spinner->color = tint;
            spinner->startAnimating();
            card->addSubview(spinner);
            break;
        }
        case ProgressHUD::Form::fraction:
            // Replaces the frame set above: with no words below it, the percentage sits in the
            // middle of the 110-point card.
            label->setFrame({8, 35, 124, 40});
            // Rounds to the nearest whole percent: 0.456 becomes 46.1, cut to 46%.
            label->setText(std::to_string(int(fraction * 100 + 0.5)) + "%");
            break;
        default: {
            auto mark = UILabel::make();
            mark->setFrame({8, 16, width, 44});
            mark->setFont(UIFont::boldSystemFont(34));
            mark->textColor = tint;
            mark->textAlignment = NSTextAlignment::center;
            mark->setText(form == ProgressHUD::Form::success ? "✓"
                          : form == ProgressHUD::Form::error ? "✕"
                                                             : "!");
            card->addSubview(mark);
            break;
        }
        }
        if (text) label->setText(*text);
        card->addSubview(label);
        window->addSubview(card);
        s.card = card;
        if (form == ProgressHUD::Form::success || form == ProgressHUD::Form::error ||
            form == ProgressHUD::Form::failed)
            s.autoDismiss = DispatchQueue::main()->asyncAfter(1.5, [] { ProgressHUD::dismiss(); });
    });
}

} // namespace

void ProgressHUD::show() {
    present(Form::spinner, std::nullopt, 0);
}
void ProgressHUD::showProgress(double fraction) {
    present(Form::fraction, std::nullopt, std::clamp(fraction, 0.0, 1.0));
}
void ProgressHUD::showSuccess(const std::string& text) {
    present(Form::success, text, 0);
}
void ProgressHUD::showError(const std::string& text) {
    present(Form::error, text, 0);
}
void ProgressHUD::showFailed(const std::string& text) {
    present(Form::failed, text, 0);
}

void ProgressHUD::dismiss() {
    // Queued even when called on the main queue: removing the card at once would let a show still
    // waiting there appear afterwards.
    DispatchQueue::main()->async([] {
        removeCard();
        auto& s = state();
        s.form = Form::none;
        s.text.reset();
        s.fraction = 0;
    });
}

void ProgressHUD::setAnimationColor(UIColor color) {
    std::lock_guard lock(colourMutex);
    animation = color;
}
void ProgressHUD::setStatusTextColor(UIColor color) {
    std::lock_guard lock(colourMutex);
    statusText = color;
}

ProgressHUD::Form ProgressHUD::currentForm() {
    // Read without a lock, so it belongs on the main queue. Straight after a show call there, it
    // still gives the earlier form, as the queued block has not run.
    return state().form;
}
std::optional<std::string> ProgressHUD::currentText() {
    return state().text;
}
double ProgressHUD::currentFraction() {
    return state().fraction;
}
int ProgressHUD::showCount() {
    return shows.load();
}
