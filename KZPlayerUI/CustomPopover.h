#pragma once
// A small panel centred over a view, above a dimming layer. A tap on the dimming layer closes
// it: `isPresented` becomes false first, then `dismissal` runs. Closing it by writing the binding
// calls no dismissal. The panel value is made with the modifier, shown or not.

#include "Platform/Declarative/Binding.h"
#include "Platform/Declarative/View.h"

#include <functional>

struct CustomPopover {
    Binding<bool> isPresented;
    AnyView contentView;
    std::function<void()> dismissal;

    AnyView body(const AnyView& content) const;
};

AnyView customPopover(const AnyView& view, Binding<bool> isPresented, const std::function<AnyView()>& content,
                      std::function<void()> dismissal = {});
