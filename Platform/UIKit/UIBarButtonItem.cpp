/*
 * Builds bar items and turns them into what a bar shows and what a tap does. The make() overloads
 * fill in a plain item, makeView() wraps it in a button, and perform() runs a tap for a caller
 * that supplies the view to anchor a menu to.
 */
#include "Platform/UIKit/UIBarButtonItem.h"

#include <algorithm>

#include "Platform/UIKit/UIButton.h"
#include "Platform/UIKit/UIMenu.h"
#include "Platform/UIKit/UIWindow.h"

std::shared_ptr<UIBarButtonItem> UIBarButtonItem::make(std::optional<std::string> title,
                                                       std::shared_ptr<UIImage> image,
                                                       std::shared_ptr<UIMenu> menu) {
    auto item = std::make_shared<UIBarButtonItem>();
    item->title = std::move(title);
    item->image = std::move(image);
    item->menu = std::move(menu);
    return item;
}

std::shared_ptr<UIBarButtonItem> UIBarButtonItem::make(SystemItem systemItem, std::function<void()> action) {
    auto item = std::make_shared<UIBarButtonItem>();
    item->systemItem = systemItem;
    item->action = std::move(action);
    if (systemItem == SystemItem::done) item->title = "Done";
    if (systemItem == SystemItem::edit) item->title = "Edit";
    return item;
}

std::shared_ptr<UIBarButtonItem> UIBarButtonItem::make(std::shared_ptr<UIView> customView) {
    auto item = std::make_shared<UIBarButtonItem>();
    item->customView = std::move(customView);
    return item;
}

void UIBarButtonItem::perform(const std::shared_ptr<UIView>& from) {
    if (!isEnabled) return;
    if (menu) {
        // A menu needs a window to open in. Without one nothing happens, and the action isn't run
        // instead.
        if (auto* host = from ? from->window() : nullptr) {
            // The bottom centre of the tapped view in window coordinates: a 60 by 44 view gives
            // (30, 44) before conversion.
            auto below =
                from->convert(CGPoint{from->bounds().size.width / 2, from->bounds().size.height}, host);
            UIMenuView::present(menu, *host, below);
        }
        return;
    }
    if (action) action();
}

std::shared_ptr<UIView> UIBarButtonItem::makeView() {
    if (customView) return customView;
    if (systemItem == SystemItem::flexibleSpace) return nullptr;
    auto button = UIButton::make();
    if (title) button->setTitle(*title);
    if (image) button->setImage(image);
    if (tintColor) {
        button->setTintColor(*tintColor);
        button->setTitleColor(*tintColor);
    }
    // As wide as its title needs, never narrower than a touch target.
    button->setFrame({0, 0, std::max(44.0, button->intrinsicContentSize().width + 16), 44});
    // Title, image, colours, menu and enabled state are copied once, so later changes to the item
    // need a new view to show.
    button->setEnabled(isEnabled);
    button->menu = menu;
    button->showsMenuAsPrimaryAction = menu != nullptr;
    button->accessibilityIdentifier = title.value_or("");
    // The button doesn't keep its item alive: once the item is gone, a tap does nothing. Action
    // and isEnabled are read at the tap, so changes to those two do count.
    std::weak_ptr<UIBarButtonItem> weak = weak_from_this();
    button->addTarget(
        [weak](UIControl&) {
            auto item = weak.lock();
            if (item && item->action && item->isEnabled) item->action();
        },
        UIControlEvents::touchUpInside);
    return button;
}
