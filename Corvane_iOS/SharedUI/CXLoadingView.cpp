/*
 * Shows and hides one shared loading overlay. show sets the text, starts the indicator and, if
 * there is a main window, places the view and animates it in; hide stops the indicator at once and
 * lets the view fade.
 */
#include "Corvane_iOS/SharedUI/CXLoadingView.h"

#include "Corvane_iOS/SharedUI/AlertAnimations.h"
#include "Corvane_iOS/SharedUI/KitFoundation.h"
#include "Corvane_iOS/SharedUI/NibLoading.h"
#include "Platform/UIKit/UIWindow.h"

std::shared_ptr<CXLoadingView> CXLoadingView::shared() {
    static std::shared_ptr<CXLoadingView> instance = loadFromNib<CXLoadingView>();
    return instance;
}

std::shared_ptr<CXLoadingView> CXLoadingView::show(std::optional<std::string> text) {
    auto view = shared();
    view->loadingLabel->setText(text.value_or(""));
    view->loadingIndicator->startAnimating();
    if (auto window = KitFoundation::mainWindow()) {
        AlertAnimations::placeInWindow(*view, *window);
        AlertAnimations::popIn(*view);
    }
    // The new text may change the card's size while the view's frame stays the same.
    view->setNeedsLayout();
    return view;
}

void CXLoadingView::hide() {
    loadingIndicator->stopAnimating();
    AlertAnimations::fadeOut(UIView::shared());
}

void CXLoadingView::layoutSubviews() {
    CGRect b = bounds();
    bool hasText = !loadingLabel->text().empty();
    // A window 390 wide gives a text card of 220 by 120, one 280 wide a card of 200 by 120;
    // without text it is 100 by 100.
    double w = hasText ? std::min(220.0, b.width() - 80) : 100, h = hasText ? 120 : 100;
    card->setFrame({b.midX() - w / 2, b.midY() - h / 2, w, h});
    CGSize s = loadingIndicator->intrinsicContentSize();
    loadingIndicator->setFrame({w / 2 - s.width / 2, hasText ? 24 : h / 2 - s.height / 2, s.width, s.height});
    loadingLabel->setFrame({12, 72, w - 24, 34});
}
