#pragma once
// The navigation bar of the library's detail page and of a media server's item page: clear over
// the picture, fading in as the page scrolls, opaque again for a screen pushed on top. Main queue.

#include "Platform/UIKit/UINavigationController.h"
#include "Platform/UIKit/UIScrollView.h"
#include "Platform/UIKit/UIViewController.h"

#include <memory>
#include <string>

namespace DetailPageBar {

// Light over the picture while the bar is clear, otherwise the one that reads on the theme.
UIStatusBarStyle statusBarStyle(const UIViewController& page, bool barHidden);

// The bar clear (hidden) or at `alpha` of its colours with `title`; the page's title follows.
void apply(UIViewController& page, bool hidden, double alpha, const std::string& title);

// The opaque bar with the text colour's tint.
void applyOpaque(UINavigationController& nav,
                 UINavigationBarAppearance::BackgroundEffect effect = UINavigationBarAppearance::BackgroundEffect::systemMaterial);

// For viewWillDisappear: the bar goes away with the page; a screen pushed on top gets the
// opaque bar unless the page had already scrolled it opaque.
void pageWillDisappear(UIViewController& page, UINavigationController* shownIn, bool animated, bool barHidden,
                       const std::shared_ptr<UIScrollView>& scroll);

} // namespace DetailPageBar
