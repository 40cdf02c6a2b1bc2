/*
 * Stacks a dimming layer and a panel over a view while a binding is true. The free function builds
 * the panel at once and passes it to a temporary modifier, whose body reads the binding to decide
 * which layers exist.
 */
#include "KZPlayerUI/CustomPopover.h"

#include "Platform/Declarative/Material.h"
#include "Platform/Declarative/Views.h"

AnyView CustomPopover::body(const AnyView& content) const {
    std::vector<AnyView> layers{content};
    if (isPresented.get()) {
        // Copies, because the tap handler outlives this modifier, which `customPopover` makes as a
        // temporary.
        auto binding = isPresented;
        auto dismissal = this->dismissal;
        layers.push_back(Color(UIColor(0, 0, 0, 0.2))
                             .onTapGesture([binding, dismissal] {
                                 binding.set(false);
                                 if (dismissal) dismissal();
                             })
                             .accessibilityIdentifier("popoverDimming"));
        // Wrapped, so that the panel's own modifiers stay its own.
        layers.push_back(
            ZStack({contentView})
                .padding(16)
                .background(
                    RoundedRectangle(8, materialColor(Material::ultraThin)).shadow(UIColor(0, 0, 0, 0.33), 4))
                .transition(AnyTransition::scale())
                .accessibilityIdentifier("popoverPanel"));
    }
    return ZStack(std::move(layers));
}

AnyView customPopover(const AnyView& view, Binding<bool> isPresented, const std::function<AnyView()>& content,
                      std::function<void()> dismissal) {
    // An empty `content` would throw here, even while the popover is hidden.
    return CustomPopover{std::move(isPresented), content(), std::move(dismissal)}.body(view);
}
