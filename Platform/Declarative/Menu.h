#pragma once
// Pull-down menus: a `Menu` is a button showing its label that opens its entries on the first
// touch. Its content is made of inline pickers (`Picker` with the inline style): each picker's
// entries are `Text` or `Label` views tagged with `.tag(value)`, shown in place in the menu as
// one group; the entry whose tag equals the selection carries the checkmark, and choosing an
// entry writes its tag to the selection through the binding. Choosing never retitles the
// button. Main thread only.

#include "Platform/Declarative/Binding.h"
#include "Platform/Declarative/View.h"

#include <any>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

enum class PickerStyle { inline_ };

namespace declarative_detail {

// A picker with its value type erased: which tag is chosen, and choosing one.
struct InlinePickerModel {
    std::string title;
    std::vector<AnyView> entries;
    std::function<bool(const std::any& tag)> isSelected;
    std::function<void(const std::any& tag)> choose;
};

template <class T> struct IsOptional : std::false_type {};
template <class U> struct IsOptional<std::optional<U>> : std::true_type {};

// A tag as the selection's type: the same type, or the wrapped type of an optional selection.
template <class T> std::optional<T> tagAs(const std::any& tag) {
    if (auto* exact = std::any_cast<T>(&tag)) return *exact;
    if constexpr (IsOptional<T>::value) {
        if (auto* inner = std::any_cast<typename T::value_type>(&tag)) return T(*inner);
    }
    return std::nullopt;
}

AnyView makeInlinePicker(InlinePickerModel model);

} // namespace declarative_detail

// Entries whose tag is not of the selection's type (nor its wrapped type) show and do nothing.
// Outside a menu the entries show as a column of rows, the chosen one with a checkmark.
template <class T>
AnyView Picker(const std::string& title, Binding<T> selection, std::vector<AnyView> content,
               PickerStyle = PickerStyle::inline_) {
    declarative_detail::InlinePickerModel model;
    model.title = title;
    model.entries = std::move(content);
    model.isSelected = [selection](const std::any& tag) {
        auto value = declarative_detail::tagAs<T>(tag);
        return value && *value == selection.get();
    };
    model.choose = [selection](const std::any& tag) {
        if (auto value = declarative_detail::tagAs<T>(tag)) selection.set(*value);
    };
    return declarative_detail::makeInlinePicker(std::move(model));
}

// A title with a system symbol before it; in a menu, the entry's title and image.
AnyView Label(const std::string& title, const std::string& systemImage);

AnyView Menu(AnyView label, std::vector<AnyView> content);
