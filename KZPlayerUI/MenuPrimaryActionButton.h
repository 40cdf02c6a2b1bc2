#pragma once
// A pull-down menu that opens on the first tap, whose entries are the options of an inline
// picker: the entry whose tag equals the selection carries the checkmark, and choosing one
// writes its tag to the selection. The closed button shows `label`. Main thread.

#include "Platform/Declarative/Binding.h"
#include "Platform/Declarative/Menu.h"
#include "Platform/Declarative/View.h"

#include <functional>
#include <vector>

template <class SelectionValue> struct MenuPrimaryActionButton {
    Binding<SelectionValue> selection = Binding<SelectionValue>::constant(SelectionValue{});
    // The entries (`Text` or `Label`), each tagged with its `SelectionValue`.
    std::function<std::vector<AnyView>()> content;
    std::function<AnyView()> label;

    AnyView body(ViewContext&) const { return Menu(label(), {Picker("", selection, content())}); }
};
