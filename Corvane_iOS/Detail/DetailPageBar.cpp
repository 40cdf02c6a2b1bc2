/*
 * Styles the navigation bar for a page whose picture lies beneath it. While the page is shown,
 * apply switches between a clear bar with white controls and a themed one at a given alpha. When
 * the page leaves, pageWillDisappear removes the pill behind Back, hides the bar and, if another
 * screen now covers the page, may hand over to applyOpaque. No state is kept here: callers pass in
 * what they know about the bar.
 */
#include "Corvane_iOS/Detail/DetailPageBar.h"

#include "Platform/UIKit/UIColor.h"
#include "Platform/UIKit/UINavigationController.h"

#include <algorithm>

namespace DetailPageBar {

namespace {

UIColor namedColor(const char* name, UIColor fallback) { return UIColor::named(name).value_or(fallback); }

// UIKit uses the scroll-edge appearance while content rests at the top, so both are set to keep
// the bar from changing there.
void set(UINavigationController& nav, const UINavigationBarAppearance& appearance, UIColor tint) {
    nav.navigationBar()->setStandardAppearance(appearance);
    nav.navigationBar()->setScrollEdgeAppearance(appearance);
    nav.navigationBar()->setTintColor(tint);
}

// While the bar is clear its white Back sits on the picture: a dark pill behind it keeps it
// readable on a bright one.
void shadeBack(UINavigationController& nav, bool shaded) {
    const auto& back = nav.navigationBar()->backButton();
    if (!back) return;
    back->setBackgroundColor(shaded ? UIColor(0, 0, 0, 0.45) : UIColor::clear());
    back->layer().cornerRadius = shaded ? 12 : 0;
}

} // namespace

UIStatusBarStyle statusBarStyle(const UIViewController& page, bool barHidden) {
    if (barHidden) return UIStatusBarStyle::lightContent;
    return page.traitCollection().userInterfaceStyle == UIUserInterfaceStyle::dark ? UIStatusBarStyle::lightContent
                                                                                     : UIStatusBarStyle::darkContent;
}

void apply(UIViewController& page, bool hidden, double alpha, const std::string& title) {
    UINavigationBarAppearance appearance;
    appearance.backgroundEffect = UINavigationBarAppearance::BackgroundEffect::none;
    UIColor tint = UIColor::white();
    if (hidden) {
        appearance.backgroundColor = UIColor::clear();
        appearance.shadowColor = UIColor::clear();
    } else {
        // Text, tint and background fade together: at alpha 0.5 all are half transparent. The
        // shadow line keeps its own colour, and a hidden bar ignores alpha.
        const auto text = namedColor("TextColor", UIColor::label()).withAlphaComponent(alpha);
        appearance.backgroundColor = namedColor("NaviBgColor", UIColor::systemBackground()).withAlphaComponent(alpha);
        appearance.titleColor = text;
        appearance.titleTextAttributes.foregroundColor = text;
        appearance.shadowColor = UIColor::separator();
        tint = text;
    }
    auto* nav = page.navigationController();
    if (nav) set(*nav, appearance, tint);
    if (nav) shadeBack(*nav, hidden);
    // The bar reads the title from the top controller.
    page.title = title;
    page.navigationItem.title = title;
    // Comes last, as the bar has to pick up the titles set just above.
    if (nav) nav->updateBar();
}

void applyOpaque(UINavigationController& nav, UINavigationBarAppearance::BackgroundEffect effect) {
    UINavigationBarAppearance appearance;
    appearance.backgroundEffect = effect;
    appearance.backgroundColor = namedColor("NaviBgColor", UIColor::systemBackground());
    appearance.titleColor = namedColor("TextColor", UIColor::label());
    appearance.titleTextAttributes.foregroundColor = appearance.titleColor;
    appearance.shadowColor = UIColor::separator();
    set(nav, appearance, namedColor("TextColor", UIColor::label()));
    shadeBack(nav, false);
}

void pageWillDisappear(UIViewController& page, UINavigationController* shownIn, bool animated, bool barHidden,
                       const std::shared_ptr<UIScrollView>& scroll) {
    auto* nav = page.navigationController();
    // A page already taken off its stack has no controller of its own, so the one it was shown in
    // is used.
    if (!nav) nav = shownIn;
    if (!nav) return;
    shadeBack(*nav, false);
    nav->setNavigationBarHidden(true, animated);
    const auto& stack = nav->viewControllers();
    auto at = std::find_if(stack.begin(), stack.end(), [&](const auto& vc) { return vc.get() == &page; });
    // Only a page that is in the stack but not on top has been covered: in [list, page, player] it
    // has, while a popped page is missing and stops here.
    if (at == stack.end() || stack.back().get() == &page) return;
    // With the bar showing, an offset of 100 or more returns and 99 goes on; without a scroll view
    // the opaque bar is applied.
    if (!barHidden && scroll && scroll->contentOffset().y >= 100) return;
    applyOpaque(*nav);
}

} // namespace DetailPageBar
