#pragma once
// A single-choice pull-down menu on a MenuLifeCycleAwareButton, for options of any type. The
// menu lists the options last first (it opens above the control bar, so they read top to bottom
// in the given order) and checks the selected one; choosing writes the selection binding. The
// menu is rebuilt on every update; the open/close callbacks are those given at creation.
// Main thread.

#include "KZPlayerUI/MenuLifeCycleAwareButton.h"
#include "Platform/Declarative/Binding.h"
#include "Platform/Declarative/Views.h"
#include "Platform/UIKit/UIFont.h"
#include "Platform/UIKit/UIImage.h"
#include "Platform/UIKit/UIMenu.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

template <class Option> class SingleSelectionMenuButton final : public UIViewRepresentable {
public:
    std::vector<Option> options;
    std::optional<CGSize> buttonSize;
    std::optional<std::string> buttonText;
    std::optional<UIFont> buttonTextFont;
    // A system symbol shown in white as the button's image; a name with no symbol shows none.
    std::optional<std::string> buttonSymbolName;
    std::optional<double> symbolPointSize;
    std::function<std::string(const Option&)> titleProvider;
    std::function<void()> onMenuShow;
    std::function<void()> onMenuDismissed;
    std::function<bool(const Option&, const Option&)> areEqual;
    Binding<std::optional<Option>> selection = Binding<std::optional<Option>>::constant(std::nullopt);

    // Holds the button's value as it was when the button was made; its handlers reach the
    // caller's current state through the binding.
    class Coordinator {
    public:
        explicit Coordinator(SingleSelectionMenuButton parent) : parent(std::move(parent)) {}
        SingleSelectionMenuButton parent;
    };

    std::shared_ptr<void> makeCoordinator() const override { return std::make_shared<Coordinator>(*this); }

    std::shared_ptr<UIView> makeUIView(Context& context) const override {
        auto button = MenuLifeCycleAwareButton::make();
        applyLook(*button);
        button->adjustsImageWhenHighlighted = false;
        button->setTitleColor(UIColor::label());
        button->menu = makeMenu(coordinator(context));
        button->showsMenuAsPrimaryAction = true;
        button->changesSelectionAsPrimaryAction = false;
        button->onMenuShow = onMenuShow;
        button->onMenuDismissed = onMenuDismissed;
        button->setTitle(std::string(" "));
        return button;
    }

    void updateUIView(UIView& view, Context& context) const override {
        auto& button = static_cast<UIButton&>(view);
        button.menu = makeMenu(coordinator(context));
        applyLook(button);
    }

    std::shared_ptr<UIMenu> makeMenu(const std::shared_ptr<Coordinator>& coordinator) const {
        std::vector<std::shared_ptr<UIAction>> actions;
        auto current = selection.get();
        std::weak_ptr<Coordinator> weak = coordinator;
        for (auto it = options.rbegin(); it != options.rend(); ++it) {
            Option option = *it;
            auto action = UIAction::make(titleProvider(option), {}, 0, [weak, option](UIAction&) {
                if (auto c = weak.lock()) c->parent.selection.set(option);
            });
            action->state =
                current && areEqual(option, *current) ? UIAction::State::on : UIAction::State::off;
            actions.push_back(std::move(action));
        }
        return UIMenu::make("", std::move(actions), UIMenuOptions::singleSelection);
    }

private:
    static size_t characterCount(const std::string& text) {
        size_t n = 0;
        for (unsigned char c : text)
            n += (c & 0xC0) != 0x80;
        return n;
    }
    static std::shared_ptr<Coordinator> coordinator(Context& context) {
        return std::static_pointer_cast<Coordinator>(context.coordinator);
    }

    // The look shared by creation and updates: the symbol, title in white, font, and a fixed
    // size for a title long enough to need it.
    void applyLook(UIButton& button) const {
        if (buttonSymbolName) {
            auto symbol = symbolPointSize ? UIImage::systemImage(*buttonSymbolName, *symbolPointSize)
                                          : UIImage::systemImage(*buttonSymbolName);
            if (symbol) symbol = symbol->withTintColor(UIColor::white());
            button.setImage(symbol, UIControlState::normal);
        }
        if (buttonText) {
            button.setTitle(*buttonText);
            button.setTitleColor(UIColor::white());
        }
        if (buttonTextFont) button.titleLabel()->setFont(*buttonTextFont);
        if (buttonSize && buttonText && characterCount(*buttonText) > 5) {
            if (auto* aware = dynamic_cast<MenuLifeCycleAwareButton*>(&button)) {
                aware->titleLabel()->setNumberOfLines(1);
                aware->titleLabel()->lineBreakMode = NSLineBreakMode::byTruncatingMiddle;
                aware->fixedContentSize = *buttonSize;
                aware->invalidateIntrinsicContentSize();
            }
        }
    }
};
