/*
 * Connects a view to a delegate that supplies its context menu. Attaching adds a private
 * long-press recognizer to the view, and both a long press and a secondary click end in open.
 * There the delegate is asked for a configuration, its action provider builds the menu, and the
 * menu is presented at the pointer if the view is in a window.
 */
#include "Platform/UIKit/UIContextMenuInteraction.h"

#include "Platform/UIKit/UIGestureRecognizer.h"
#include "Platform/UIKit/UIMenu.h"
#include "Platform/UIKit/UIView.h"
#include "Platform/UIKit/UIWindow.h"

std::shared_ptr<UIContextMenuConfiguration>
UIContextMenuConfiguration::make(std::optional<std::string> identifier, PreviewProvider previewProvider,
                                 ActionProvider actionProvider) {
    auto configuration = std::make_shared<UIContextMenuConfiguration>();
    configuration->identifier = std::move(identifier);
    configuration->previewProvider = std::move(previewProvider);
    configuration->actionProvider = std::move(actionProvider);
    return configuration;
}

std::shared_ptr<UIContextMenuInteraction>
UIContextMenuInteraction::make(std::weak_ptr<UIContextMenuInteractionDelegate> delegate) {
    auto interaction = std::make_shared<UIContextMenuInteraction>();
    interaction->delegate_ = std::move(delegate);
    return interaction;
}

namespace {

// A long press, or on the desktop a right click, opens the menu.
class ContextMenuPress : public UILongPressGestureRecognizer {
public:
    // The base is initialised before the member, so the handler copies the pointer before the last
    // initialiser moves it away.
    explicit ContextMenuPress(std::shared_ptr<UIContextMenuInteraction> interaction)
        : UILongPressGestureRecognizer([interaction](UIGestureRecognizer& press) {
              // Acts only on the began state, so the later states of the same press do not open
              // the menu again.
              if (press.state() != State::began || !interaction->view()) return;
              interaction->open(press.location(interaction->view()));
          }),
          interaction_(std::move(interaction)) {}

    bool secondaryClick(CGPoint point) override {
        UIView* view = interaction_->view();
        // Without a window the point cannot be converted to the view's coordinates, so the click
        // is left unhandled.
        if (!view || !view->window()) return false;
        // Taken even when no menu is configured there: a right click does nothing else.
        interaction_->open(view->window()->convert(point, view));
        return true;
    }

    const std::shared_ptr<UIContextMenuInteraction>& interaction() const { return interaction_; }

private:
    std::shared_ptr<UIContextMenuInteraction> interaction_;
};

} // namespace

// The interaction must already be owned by a shared_ptr, as make provides, because
// shared_from_this throws otherwise.
void UIContextMenuInteraction::attach(const std::shared_ptr<UIView>& view) {
    view_ = view.get();
    // The recognizer holds the interaction: the view keeps both for its life.
    view->addGestureRecognizer(std::make_shared<ContextMenuPress>(shared_from_this()));
}

std::vector<std::shared_ptr<UIContextMenuInteraction>> UIContextMenuInteraction::interactions(const UIView& view) {
    std::vector<std::shared_ptr<UIContextMenuInteraction>> out;
    // No separate list is kept: the interactions are found through the view's recognizers, and
    // those of other types are passed over.
    for (const auto& recognizer : view.gestureRecognizers())
        if (auto* press = dynamic_cast<ContextMenuPress*>(recognizer.get())) out.push_back(press->interaction());
    return out;
}

std::shared_ptr<UIMenu> UIContextMenuInteraction::open(CGPoint location) {
    // Holding the delegate strongly here keeps it alive until the menu has been built.
    auto owner = delegate();
    if (!owner || !view_) return nullptr;
    auto configuration = owner->configurationForMenuAtLocation(*this, location);
    if (!configuration || !configuration->actionProvider) return nullptr;
    // The provider receives an empty list of suggested actions. The preview provider is not called
    // on this path.
    auto menu = configuration->actionProvider({});
    if (!menu) return nullptr;
    // In a view without a window the menu is still built and returned, just not presented, so a
    // result does not prove that it is on screen.
    if (auto* window = view_->window())
        UIMenuView::presentAtPointer(menu, *window, view_->convert(location, window));
    return menu;
}
