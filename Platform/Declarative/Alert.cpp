/*
 * Ties a UIAlertController to a binding through an invisible background view. Each body pass
 * builds a new AlertAnchor around the same Shown state; its update compares the binding with the
 * alert on screen and either dismisses, queues a presentation or does nothing. The presentation
 * runs later on the main queue, climbs from the anchor view to a controller and presents from the
 * topmost one. Button handlers clear the shared state before they write the binding, so the update
 * that follows finds no alert left to dismiss.
 */
#include "Platform/Declarative/Alert.h"

#include "Platform/Declarative/Views.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/UIKit/UIAlertController.h"

#include <memory>

namespace {

// The alert shown now, kept per identity of the view it belongs to.
struct Shown {
    // Weak, so this record never keeps an alert alive; once the alert is gone, lock() gives null
    // and a new one may be presented.
    std::weak_ptr<UIAlertController> alert;
    bool presentQueued = false;
};

// Walks the responder chain upwards from the view and returns the nearest controller, or null when
// the view is not inside one yet.
UIViewController* controllerOf(UIView& view) {
    for (UIResponder* next = view.nextResponder(); next; next = next->nextResponder())
        if (auto* controller = dynamic_cast<UIViewController*>(next)) return controller;
    return nullptr;
}

// A view of no size beside the content: it reaches the screen's controller and follows the binding.
struct AlertAnchor final : UIViewRepresentable {
    std::string title, message;
    Binding<bool> isPresented = Binding<bool>::constant(false);
    std::vector<AlertButton> buttons;
    std::shared_ptr<Shown> shown;

    std::shared_ptr<UIView> makeUIView(Context&) const override {
        auto view = UIView::make();
        view->setUserInteractionEnabled(false);
        return view;
    }
    void updateUIView(UIView& view, Context&) const override {
        auto current = shown->alert.lock();
        if (!isPresented.get()) {
            if (current && current->presentingViewController())
                current->presentingViewController()->dismiss(true);
            shown->alert.reset();
            return;
        }
        // An alert already up keeps its title and buttons even if newer ones arrive. The flag
        // covers the gap before the queued block runs: two updates in one pass queue one
        // presentation, not two.
        if (current || shown->presentQueued) return;
        // Presented after the pass, when the view is in its window.
        shown->presentQueued = true;
        std::weak_ptr<UIView> weakView = view.shared();
        auto self = *this;
        // The block holds the view weakly and a copy of the anchor, which shares Shown and the
        // binding. It checks everything again, as the view may be gone or the binding false by
        // then.
        DispatchQueue::main()->async([weakView, self] {
            self.shown->presentQueued = false;
            auto view = weakView.lock();
            if (!view || !self.isPresented.get() || self.shown->alert.lock()) return;
            self.present(*view);
        });
    }
    void dismantleUIView(UIView&, const std::shared_ptr<void>&) const override {
        if (auto current = shown->alert.lock(); current && current->presentingViewController())
            current->presentingViewController()->dismiss(false);
        shown->alert.reset();
    }
    std::optional<CGSize> sizeThatFits(CGSize, UIView&) const override { return CGSize{0, 0}; }

    void present(UIView& view) const {
        UIViewController* controller = controllerOf(view);
        // Nothing is recorded here, so a later update with the binding still true queues another
        // try.
        if (!controller) return;
        auto alert = UIAlertController::make(
            title, message.empty() ? std::nullopt : std::optional<std::string>(message),
            UIAlertController::Style::alert);
        auto binding = isPresented;
        auto state = shown;
        for (const auto& button : buttons) {
            auto style = button.role == AlertButton::Role::cancel        ? UIAlertAction::Style::cancel
                         : button.role == AlertButton::Role::destructive ? UIAlertAction::Style::destructive
                                                                         : UIAlertAction::Style::defaultStyle;
            auto action = button.action;
            alert->addAction(
                UIAlertAction::make(button.title, style, [binding, state, action](UIAlertAction&) {
                    // Cleared before the binding is set, and the action runs last, so an action
                    // that sets the binding to true again can bring up a new alert.
                    state->alert.reset();
                    binding.set(false);
                    if (action) action();
                }));
        }
        // Without buttons the alert still closes: an "OK" that only clears the binding.
        if (buttons.empty())
            alert->addAction(UIAlertAction::make("OK", UIAlertAction::Style::defaultStyle,
                                                 [binding, state](UIAlertAction&) {
                                                     state->alert.reset();
                                                     binding.set(false);
                                                 }));
        // With a sheet over the screen, the alert goes on top of the sheet rather than on the
        // controller beneath it.
        UIViewController* top = controller;
        while (auto presented = top->presentedViewController())
            top = presented.get();
        shown->alert = alert;
        top->present(alert, true);
    }
};

struct AlertContainer {
    AnyView base;
    std::string title, message;
    Binding<bool> isPresented;
    std::vector<AlertButton> buttons;

    AnyView body(ViewContext& context) const {
        auto anchor = std::make_shared<AlertAnchor>();
        anchor->title = title;
        anchor->message = message;
        anchor->isPresented = isPresented;
        anchor->buttons = buttons;
        anchor->shown = context.state(std::make_shared<Shown>()).get();
        return base.background(Representable(anchor));
    }
};

} // namespace

AnyView alert(const AnyView& view, const std::string& title, Binding<bool> isPresented,
              std::vector<AlertButton> buttons, const std::string& message) {
    return AnyView(AlertContainer{view, title, message, std::move(isPresented), std::move(buttons)});
}
