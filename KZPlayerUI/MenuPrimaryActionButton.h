#pragma once
// A pull-down menu that opens on the first tap, whose entries form an inline picker: the entry
// whose tag equals the selection carries the checkmark, and choosing one writes its tag to the
// selection. The closed button shows `label`. Main thread.

#include "Platform/Declarative/Binding.h"
#include "Platform/Declarative/HostingView.h"
#include "Platform/Declarative/Views.h"
#include "Platform/UIKit/UIButton.h"
#include "Platform/UIKit/UIMenu.h"

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

template <class SelectionValue> struct MenuPrimaryActionButton {
    // A picker entry: its text and its tag.
    struct Entry {
        std::string title;
        SelectionValue tag;
    };

    Binding<SelectionValue> selection = Binding<SelectionValue>::constant(SelectionValue{});
    std::function<std::vector<Entry>()> content;
    std::function<AnyView()> label;

    AnyView body(ViewContext&) const { return Representable(std::make_shared<Bridge>(*this)); }

private:
    // The button under the menu; the label is drawn by a declarative view inside it.
    struct Bridge final : UIViewRepresentable {
        explicit Bridge(MenuPrimaryActionButton m) : menu(std::move(m)) {}
        MenuPrimaryActionButton menu;
        std::shared_ptr<UIView> makeUIView(Context&) const override {
            auto button = UIButton::make(UIButton::ButtonType::custom);
            button->showsMenuAsPrimaryAction = true;
            auto labelView = HostingView::make(menu.label());
            labelView->setUserInteractionEnabled(false);
            labelView->autoresizingMask =
                UIViewAutoresizing::flexibleWidth | UIViewAutoresizing::flexibleHeight;
            button->addSubview(labelView);
            return button;
        }
        void updateUIView(UIView& view, Context&) const override {
            auto& button = static_cast<UIButton&>(view);
            std::vector<std::shared_ptr<UIAction>> actions;
            auto current = menu.selection.get();
            auto selection = menu.selection;
            for (auto& entry : menu.content()) {
                auto tag = entry.tag;
                auto action =
                    UIAction::make(entry.title, {}, 0, [selection, tag](UIAction&) { selection.set(tag); });
                action->state = entry.tag == current ? UIAction::State::on : UIAction::State::off;
                actions.push_back(std::move(action));
            }
            button.menu = UIMenu::make("", std::move(actions),
                                       UIMenuOptions::displayInline | UIMenuOptions::singleSelection);
            for (auto& sub : button.subviews())
                if (auto label = std::dynamic_pointer_cast<HostingView>(sub)) {
                    label->setRootView(menu.label());
                    label->setFrame(button.bounds());
                }
        }
        std::optional<CGSize> sizeThatFits(CGSize proposal, UIView& view) const override {
            for (auto& sub : view.subviews())
                if (auto label = std::dynamic_pointer_cast<HostingView>(sub))
                    return label->sizeThatFits(proposal);
            return std::nullopt;
        }
    };
};
