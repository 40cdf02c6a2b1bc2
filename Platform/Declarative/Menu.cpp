/*
 * Builds pull-down menus and inline pickers from one picker model. Used as a view, a picker
 * becomes a column of buttons; inside a menu, `makeMenu()` finds the picker by its kind, reads its
 * model directly and turns the entries into actions. Both paths flatten the entries with
 * `collectEntries()` and go through the model's `isSelected` and `choose`, so the selection itself
 * stays behind the binding.
 */
#include "Platform/Declarative/Menu.h"

#include "Platform/Declarative/ViewNode.h"
#include "Platform/Declarative/Views.h"
#include "Platform/UIKit/UIButton.h"
#include "Platform/UIKit/UIImage.h"
#include "Platform/UIKit/UIMenu.h"

namespace {

// The title and image name stay readable as fields, because `entryText()` takes them from here for
// a menu entry without building the label's views.
struct LabelKind final : ViewKind {
    std::string title, systemImage;
    LabelKind(std::string t, std::string s) : title(std::move(t)), systemImage(std::move(s)) {}
    std::type_index type() const override { return typeid(LabelKind); }
    std::vector<AnyView> children(ViewNode&) const override {
        return {HStack({Image(UIImage::systemImage(systemImage)), Text(title)})};
    }
};

struct InlinePickerKind final : ViewKind {
    declarative_detail::InlinePickerModel model;
    explicit InlinePickerKind(declarative_detail::InlinePickerModel m) : model(std::move(m)) {}
    std::type_index type() const override { return typeid(InlinePickerKind); }
    std::vector<AnyView> children(ViewNode&) const override;
};

// The entries of a picker's content, ForEach rows opened up.
void collectEntries(const std::vector<AnyView>& views, std::vector<AnyView>& out) {
    // Recurses into groups within groups and keeps the order of the entries. A view without a kind
    // counts as an ordinary entry.
    for (const auto& view : views) {
        if (auto* rows = view.kind() ? view.kind()->groupRows() : nullptr)
            collectEntries(*rows, out);
        else
            out.push_back(view);
    }
}

struct EntryText {
    std::string title, imageName;
};
std::optional<EntryText> entryText(const AnyView& entry) {
    // A `Label` is tried first as it also supplies an image name; plain text gives an empty one.
    // Other views have no menu form and yield nothing.
    if (auto* label = dynamic_cast<const LabelKind*>(entry.kind().get()))
        return EntryText{label->title, label->systemImage};
    if (auto text = declarative_detail::textContent(entry)) return EntryText{*text, {}};
    return std::nullopt;
}

std::vector<AnyView> InlinePickerKind::children(ViewNode&) const {
    std::vector<AnyView> entries, rows;
    collectEntries(model.entries, entries);
    for (const auto& entry : entries) {
        auto tag = entry.modifiers().tag;
        // An untagged entry is never passed to `isSelected` or `choose`: it shows without a
        // checkmark and its button does nothing.
        bool chosen = tag.has_value() && model.isSelected(tag);
        // Copied so that the button's action owns what it calls and does not depend on this kind
        // staying alive.
        auto choose = model.choose;
        rows.push_back(Button(HStack({entry, Spacer(), chosen ? Text("✓") : EmptyView()}), [choose, tag] {
            if (tag.has_value()) choose(tag);
        }));
    }
    return {VStack(std::move(rows), HorizontalAlignment::leading)};
}

std::shared_ptr<UIMenu> makeMenu(const std::vector<AnyView>& content) {
    auto menu = UIMenu::make("", {});
    for (const auto& item : content) {
        auto* picker = dynamic_cast<const InlinePickerKind*>(item.kind().get());
        // Only inline pickers contribute to a menu; other content is passed over.
        if (!picker) continue;
        std::vector<AnyView> entries;
        collectEntries(picker->model.entries, entries);
        std::vector<std::shared_ptr<UIAction>> actions;
        for (const auto& entry : entries) {
            auto text = entryText(entry);
            // An entry without text is left out of the menu, although the column form would still
            // show it.
            if (!text) continue;
            auto tag = entry.modifiers().tag;
            auto choose = picker->model.choose;
            auto action = UIAction::make(text->title, text->imageName, 0, [choose, tag](UIAction&) {
                if (tag.has_value()) choose(tag);
            });
            // The state is fixed when the action is built, so a changed selection shows only after
            // the menu is made again.
            action->state =
                tag.has_value() && picker->model.isSelected(tag) ? UIAction::State::on : UIAction::State::off;
            actions.push_back(std::move(action));
        }
        // Each picker becomes its own group, so single selection applies within a picker and not
        // across the whole menu.
        menu->inlineMenus.push_back(
            UIMenu::make(picker->model.title, std::move(actions),
                         UIMenuOptions::displayInline | UIMenuOptions::singleSelection));
    }
    return menu;
}

// The button under the label: the label's views sit inside it and let touches through.
struct MenuKind final : ViewKind {
    AnyView label;
    std::vector<AnyView> content;
    MenuKind(AnyView l, std::vector<AnyView> c) : label(std::move(l)), content(std::move(c)) {}
    std::type_index type() const override { return typeid(MenuKind); }
    std::shared_ptr<UIView> makeContentView(ViewNode&) const override {
        auto button = UIButton::make(UIButton::ButtonType::custom);
        button->showsMenuAsPrimaryAction = true;
        button->changesSelectionAsPrimaryAction = false;
        return button;
    }
    void updateContentView(UIView& view, ViewNode&, const EnvironmentValues& env) const override {
        auto& button = static_cast<UIButton&>(view);
        // Made again on every pass, so that the checkmark follows the selection.
        button.menu = makeMenu(content);
        // Follows the environment, so disabling a surrounding view also disables the menu's
        // button.
        button.setEnabled(env.isEnabled);
    }
    // With hit testing on, the label's views could take the touch meant for the button around
    // them.
    std::vector<AnyView> children(ViewNode&) const override { return {label.allowsHitTesting(false)}; }
};

} // namespace

AnyView declarative_detail::makeInlinePicker(InlinePickerModel model) {
    return AnyView(std::make_shared<InlinePickerKind>(std::move(model)));
}

AnyView Label(const std::string& title, const std::string& systemImage) {
    return AnyView(std::make_shared<LabelKind>(title, systemImage));
}

AnyView Menu(AnyView label, std::vector<AnyView> content) {
    return AnyView(std::make_shared<MenuKind>(std::move(label), std::move(content)));
}
