/*
 * Composes a sheet as a second layer over the base view, present only while the binding is true.
 * Each pass reads the binding and the stored detent index and builds the dimmed part and the panel
 * from them. A tap on the dimmed part and the content's `dismiss` run the same closure, which
 * writes false to the binding; the grabber changes only the index.
 */
#include "Platform/Declarative/Sheet.h"

#include "Platform/Declarative/Views.h"

#include <algorithm>
#include <cmath>

namespace {

struct SheetContainer {
    AnyView base;
    Binding<bool> isPresented;
    std::function<AnyView()> content;
    SheetOptions options;

    AnyView body(ViewContext& context) const {
        std::vector<AnyView> layers{base};
        // Asked for before the early return, so that a closed and an open sheet request the same
        // state.
        auto detentIndex = context.state<size_t>(0);
        // While closed, `content` is not called; the base stays the first layer of a stack either
        // way.
        if (!isPresented.get()) return ZStack(std::move(layers));
        auto binding = isPresented;
        auto onDismiss = options.onDismiss;
        auto close = [binding, onDismiss] {
            // A second call while already closed does nothing, so `onDismiss` does not run twice
            // for one closing. The binding is set first, so `onDismiss` already sees the sheet
            // closed.
            if (!binding.get()) return;
            binding.set(false);
            if (onDismiss) onDismiss();
        };
        // At least 1, which keeps the grabber's modulo from dividing by zero when no heights are
        // offered.
        size_t count = std::max<size_t>(1, options.detents.size());
        // The stored index may be past the end if fewer heights are offered now: index 1 with one
        // height left is read as 0. An empty list means large.
        PresentationDetent detent = options.detents.empty()
                                        ? PresentationDetent::large
                                        : options.detents[std::min(detentIndex.get(), count - 1)];
        bool dark = options.prefersDarkColorScheme;
        AnyView grabber = Capsule(UIColor(0.5, 0.5, 0.5, 0.6))
                              .frame(36, 5)
                              .padding({6, 0, 6, 0})
                              .onTapGesture([detentIndex, count] { detentIndex.set((detentIndex.get() + 1) % count); })
                              .accessibilityIdentifier("sheetGrabber");
        AnyView panel = VStack({grabber, content()}, HorizontalAlignment::center, 0)
                            .frame(FrameSpec()
                                       .widthRange(std::nullopt, INFINITY)
                                       .heightRange(std::nullopt, INFINITY)
                                       .aligned(Alignment::top()))
                            .background(RoundedRectangle(12, dark ? UIColor(0.11, 0.11, 0.12, 1) : UIColor::systemBackground()))
                            .environment([close, dark](EnvironmentValues& values) {
                                // Set on the panel alone, so the base view keeps its own `dismiss`
                                // and colours.
                                values.dismiss = close;
                                if (dark) {
                                    values.colorScheme = UIUserInterfaceStyle::dark;
                                    values.foregroundColor = UIColor::white();
                                }
                            })
                            .accessibilityIdentifier("sheetPanel");
        // Medium: the dimmed part and the panel share the height; large leaves a strip.
        AnyView dimming = Color(UIColor(0, 0, 0, 0.35)).onTapGesture(close);
        // The strip keeps a fixed 44 points, so a large sheet still has a place to tap to close
        // it.
        if (detent == PresentationDetent::large) dimming = dimming.frame(FrameSpec().fixedHeight(44));
        layers.push_back(
            VStack({dimming.accessibilityIdentifier("sheetDimming"), panel}, HorizontalAlignment::center, 0));
        return ZStack(std::move(layers));
    }
};

} // namespace

AnyView sheet(const AnyView& view, Binding<bool> isPresented, std::function<AnyView()> content, SheetOptions options) {
    return AnyView(SheetContainer{view, std::move(isPresented), std::move(content), std::move(options)});
}
