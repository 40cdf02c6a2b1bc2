/*
 * Shows a gear button whose menu turns a choice into a flag on the coordinator. The binding joins
 * the two: its getter reads a state that nothing here sets, and its setter raises the flag instead
 * of storing the choice.
 */
#include "KZPlayerUI/SettingsMenuButton.h"

#include "KZPlayerUI/MenuPrimaryActionButton.h"
#include "KZPlayerUI/ResourceBundle.h"
#include "Platform/Declarative/Views.h"
#include "Platform/UIKit/UIImage.h"

AnyView SettingsMenuButton::body(ViewContext& context) const {
    context.observe(playerCoordinator);
    context.observe(playerViewModel);
    auto selectedMenuIndex = context.state<std::optional<int>>(std::nullopt);
    auto coordinator = playerCoordinator;
    MenuPrimaryActionButton<std::optional<int>> menu;
    menu.selection = Binding<std::optional<int>>([selectedMenuIndex] { return selectedMenuIndex.get(); },
                                                 [coordinator](std::optional<int> index) {
                                                     // The 1 is the tag of the entry below and has to
                                                     // match it, or choosing the entry does nothing. A
                                                     // cleared selection is ignored.
                                                     if (index == 1) coordinator->showSkipSettings.set(true);
                                                 });
    menu.content = [] { return std::vector<AnyView>{Text(ResourceBundle::localized("Skip Setting")).tag(1)}; };
    menu.label = [] {
        return Image(UIImage::systemImage("gear", 21))
            .foregroundColor(UIColor::label())
            .frame(44, 44)
            .accessibilityIdentifier("symbol:gear");
    };
    return AnyView(menu);
}
