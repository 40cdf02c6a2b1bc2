#include "KZPlayerUI/SettingsMenuButton.h"

#include "KZPlayerUI/MenuPrimaryActionButton.h"
#include "KZPlayerUI/ResourceBundle.h"

AnyView SettingsMenuButton::body(ViewContext& context) const {
    context.observe(playerCoordinator);
    context.observe(playerViewModel);
    auto selectedMenuIndex = context.state<std::optional<int>>(std::nullopt);
    auto coordinator = playerCoordinator;
    MenuPrimaryActionButton<std::optional<int>> menu;
    menu.selection = Binding<std::optional<int>>([selectedMenuIndex] { return selectedMenuIndex.get(); },
                                                 [coordinator](std::optional<int> index) {
                                                     if (index == 1) coordinator->showSkipSettings.set(true);
                                                 });
    menu.content = [] {
        return std::vector<MenuPrimaryActionButton<std::optional<int>>::Entry>{
            {ResourceBundle::localized("Skip Setting"), 1}};
    };
    // Stand-in until the system symbol set is built: the gear is drawn as text in the light face.
    menu.label = [] {
        return Text("\u2699")
            .font(UIFont("SFUIDisplay-Light", 21))
            .foregroundColor(UIColor::label())
            .frame(44, 44);
    };
    return AnyView(menu);
}
