#pragma once
// A sheet over a view: while its binding is true the content rises from the bottom over a
// dimmed copy of the screen. A tap on the dimmed part stands for the swipe that closes a
// sheet; the content's `dismiss` closes it too. With two heights offered, a tap on the grabber
// switches between them. Main thread.

#include "Platform/Declarative/Binding.h"
#include "Platform/Declarative/View.h"

#include <functional>
#include <vector>

enum class PresentationDetent { medium, large };

struct SheetOptions {
    // The heights offered, the first shown first.
    std::vector<PresentationDetent> detents{PresentationDetent::large};
    bool prefersDarkColorScheme = false;
    // Runs after the sheet closed, however it closed.
    std::function<void()> onDismiss;
};

// The dimmed part is "sheetDimming", the panel "sheetPanel", the grabber "sheetGrabber".
AnyView sheet(const AnyView& view, Binding<bool> isPresented, std::function<AnyView()> content,
              SheetOptions options = {});
