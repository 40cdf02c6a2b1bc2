/*
 * Wraps a UIKit button whose tap opens the subtitle menu. The coordinator keeps a copy of the
 * button value it was made from, and the menu's actions reach their handlers through that copy.
 * Each update stores a closure that builds the menu from the newest value, and the button runs it
 * again as the menu opens.
 */
#include "KZPlayerUI/SubtitleSelectionMenuButton.h"

#include "KZPlayerCore/Subtitles/SubtitleInfo.h"
#include "KZPlayerUI/MenuLifeCycleAwareButton.h"
#include "KZPlayerUI/ResourceBundle.h"
#include "Platform/UIKit/UIImage.h"
#include "Platform/UIKit/UIMenu.h"

namespace {

// alwaysOriginal keeps the white given here; a template image would take on the button's tint.
std::shared_ptr<UIImage> bubble() {
    auto image = UIImage::systemImage("text.bubble");
    return image ? image->withTintColor(UIColor::white())->withRenderingMode(UIImage::RenderingMode::alwaysOriginal)
                 : nullptr;
}

std::shared_ptr<SubtitleSelectionMenuButton::Coordinator> coordinatorOf(UIViewRepresentable::Context& context) {
    return std::static_pointer_cast<SubtitleSelectionMenuButton::Coordinator>(context.coordinator);
}

} // namespace

std::shared_ptr<void> SubtitleSelectionMenuButton::makeCoordinator() const {
    // Copies the whole value, handlers and binding included, so the coordinator does not depend on
    // how long this view value lives.
    return std::make_shared<Coordinator>(*this);
}

std::shared_ptr<UIView> SubtitleSelectionMenuButton::makeUIView(Context& context) const {
    auto button = MenuLifeCycleAwareButton::make();
    button->setImage(bubble());
    button->setTitle(std::string());
    button->adjustsImageWhenHighlighted = false;
    button->setTitleColor(UIColor::label());
    button->menu = makeMenu(coordinatorOf(context));
    button->showsMenuAsPrimaryAction = true;
    // With this on, UIKit would show the chosen action's title on the button in place of the bare
    // icon.
    button->changesSelectionAsPrimaryAction = false;
    // The closure is stored in the button itself, so a strong reference to the button would be a
    // cycle that keeps it alive.
    std::weak_ptr<Coordinator> coordinator = coordinatorOf(context);
    std::weak_ptr<MenuLifeCycleAwareButton> weakButton = button;
    button->onMenuShow = [coordinator, weakButton, show = onMenuShow] {
        auto c = coordinator.lock();
        auto b = weakButton.lock();
        // Replacing the menu before the caller's handler runs brings the check mark up to date
        // with the current selection.
        if (c && b && c->currentMenu) b->menu = c->currentMenu();
        if (show) show();
    };
    button->onMenuDismissed = onMenuDismissed;
    updateUIView(*button, context);
    return button;
}

void SubtitleSelectionMenuButton::updateUIView(UIView& view, Context& context) const {
    auto& button = static_cast<UIButton&>(view);
    auto coordinator = coordinatorOf(context);
    button.menu = makeMenu(coordinator);
    std::weak_ptr<Coordinator> weak = coordinator;
    // The coordinator stores this closure, so it holds the coordinator weakly, again to avoid a
    // cycle. `value` is a copy, since the closure is called after this update has returned.
    coordinator->currentMenu = [value = *this, weak] { return value.makeMenu(weak.lock()); };
    button.setImage(bubble());
    button.setTitle(std::string());
}

std::shared_ptr<UIMenu> SubtitleSelectionMenuButton::makeMenu(const std::shared_ptr<Coordinator>& coordinator) const {
    std::weak_ptr<Coordinator> weak = coordinator;
    // Takes a pointer to one of the handler members and looks it up when the action fires. An
    // unset handler or a coordinator that is gone makes the action do nothing.
    auto run = [weak](std::function<void()> SubtitleSelectionMenuButton::*member) {
        return [weak, member](UIAction&) {
            auto c = weak.lock();
            if (c && c->parent.*member) (c->parent.*member)();
        };
    };
    auto settings = UIAction::make(ResourceBundle::localized("Subtitle Setting"), {}, 0,
                                   run(&SubtitleSelectionMenuButton::onSelectSubSetting));
    auto search = UIAction::make(ResourceBundle::localized("Online Search"), {}, 0,
                                 run(&SubtitleSelectionMenuButton::onSelectSubSearch));

    auto current = selection.get();
    auto off = UIAction::make(ResourceBundle::localized("Off"), {}, 0, run(&SubtitleSelectionMenuButton::onSelectOff));
    off->state = current ? UIAction::State::off : UIAction::State::on;
    std::vector<std::shared_ptr<UIAction>> choices{off};
    // Options A, B, C give the menu Off, C, B, A.
    for (auto it = options.rbegin(); it != options.rend(); ++it) {
        std::shared_ptr<SubtitleInfo> info = *it;
        auto action = UIAction::make(info->name(), {}, 0, [weak, info](UIAction&) {
            if (auto c = weak.lock()) c->parent.selection.set(info);
        });
        // Compares identifiers and not pointers, so another object for the same subtitle is still
        // checked.
        action->state = current && current->subtitleID() == info->subtitleID() ? UIAction::State::on : UIAction::State::off;
        choices.push_back(std::move(action));
    }
    auto menu = UIMenu::make("", {}, UIMenuOptions::singleSelection);
    menu->inlineMenus.push_back(UIMenu::make("", {settings, search}, UIMenuOptions::displayInline));
    menu->inlineMenus.push_back(UIMenu::make("", std::move(choices), UIMenuOptions::displayInline));
    return menu;
}
