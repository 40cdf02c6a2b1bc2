/*
 * Fills one appearance object with the app's colours and sets it for both bar states, so the bar
 * looks the same whether or not content is scrolled under it.
 */
#include "Corvane_iOS/SharedUI/AppNavigationBarAppearance.h"

#include "Platform/UIKit/UIColor.h"
#include "Platform/UIKit/UINavigationController.h"

void applyAppNavigationBarAppearance(UINavigationBar& bar) {
    UINavigationBarAppearance appearance;
    appearance.backgroundColor = UIColor::named("NaviBgColor");
    appearance.titleColor = UIColor::named("TextColor");
    appearance.shadowColor = UIColor::separator();
    bar.setStandardAppearance(appearance);
    bar.setScrollEdgeAppearance(appearance);
    bar.setTintColor(UIColor::named("TextColor"));
}
