/*
 * Builds a button for each item and pushes titles, images and colours into them. setItems
 * recreates the buttons, refresh derives their look from the items, the selection and the standard
 * appearance, and layoutSubviews places them. buttons_[i] belongs to items_[i], a pairing that all
 * three rely on. A tap does not change the selection here; it goes out as an index through
 * onItemTapped, and the receiver decides.
 */
#include "Platform/UIKit/UITabBar.h"

#include "Platform/UIKit/UIImageView.h"
#include "Platform/UIKit/UILabel.h"

#include <algorithm>

UITabBar::UITabBar(const CGRect& frame) : UIView(frame) {
    standard_.configureWithDefaultBackground();
    // Added first so that the buttons added later lie above it. Both this view and the hairline
    // must exist before refresh, which uses them without a check.
    background_ = UIView::make(bounds());
    addSubview(background_);
    hairline_ = UIView::make();
    background_->addSubview(hairline_);
    refresh();
}

void UITabBar::setItems(std::vector<std::shared_ptr<UITabBarItem>> items) {
    items_ = std::move(items);
    for (auto& b : buttons_) b->removeFromSuperview();
    buttons_.clear();
    for (size_t i = 0; i < items_.size(); ++i) {
        auto button = std::make_shared<UIControl>();
        button->accessibilityIdentifier = "tabbar.item." + std::to_string(i);
        // The image view goes in first and the label second. refresh and layoutSubviews find them
        // by position and cast without checking, so this order must hold.
        button->addSubview(UIImageView::make());
        auto label = UILabel::make();
        label->setFont(UIFont::systemFont(10, UIFont::Weight::medium));
        label->textAlignment = NSTextAlignment::center;
        button->addSubview(label);
        // Weak, because the bar owns the button: a shared pointer in the button's handler would
        // make a cycle. Locking it also keeps the bar alive while onItemTapped runs.
        std::weak_ptr<UIView> weakSelf = shared();
        button->addTarget([weakSelf, i](UIControl&) {
            auto self = std::static_pointer_cast<UITabBar>(weakSelf.lock());
            if (self && self->onItemTapped) self->onItemTapped(i);
        }, UIControlEvents::touchUpInside);
        addSubview(button);
        buttons_.push_back(button);
    }
    // The selection survives a rebuild when the same item object is in the new list; an
    // equal-looking new object does not count.
    if (selectedItem_ && std::find(items_.begin(), items_.end(), selectedItem_) == items_.end()) selectedItem_.reset();
    refresh();
    setNeedsLayout();
}

// Sends no notification. With null, or an item that is not in the bar, no button shows as
// selected.
void UITabBar::setSelectedItem(std::shared_ptr<UITabBarItem> item) {
    selectedItem_ = std::move(item);
    refresh();
}

void UITabBar::setStandardAppearance(const UITabBarAppearance& a) {
    standard_ = a;
    refresh();
}

void UITabBar::setScrollEdgeAppearance(std::optional<UITabBarAppearance> a) {
    scrollEdge_ = std::move(a);
    refresh();
}

void UITabBar::setUnselectedItemTintColor(std::optional<UIColor> c) {
    unselectedItemTintColor = std::move(c);
    refresh();
}

// Safe to repeat, as it derives everything from current state. isTranslucent and
// unselectedItemTintColor are plain fields, so a direct write shows at the next call.
void UITabBar::refresh() {
    const UITabBarAppearance& a = standard_;
    UIColor bg = a.backgroundColor.value_or(UIColor::systemBackground());
    // An opaque bar drops the see-through part of its material.
    if (!isTranslucent) bg = bg.withAlphaComponent(1);
    background_->setBackgroundColor(bg);
    hairline_->setBackgroundColor(a.shadowColor);
    // A colour in the appearance wins. Without one, a selected item takes the tint, and others
    // take unselectedItemTintColor, then grey.
    UIColor selectedColor = a.stackedLayoutAppearance.selected.titleTextAttributes.foregroundColor.value_or(tintColor());
    UIColor normalColor = a.stackedLayoutAppearance.normal.titleTextAttributes.foregroundColor.value_or(
        unselectedItemTintColor.value_or(UIColor::systemGray()));
    UIColor selectedIcon = a.stackedLayoutAppearance.selected.iconColor.value_or(tintColor());
    UIColor normalIcon = a.stackedLayoutAppearance.normal.iconColor.value_or(
        unselectedItemTintColor.value_or(UIColor::systemGray()));
    // Both limits are checked because setItems replaces items_ at once but refills buttons_ one by
    // one, so the lengths can differ in between.
    for (size_t i = 0; i < buttons_.size() && i < items_.size(); ++i) {
        auto& item = items_[i];
        bool selected = item == selectedItem_;
        auto& button = buttons_[i];
        button->setSelected(selected);
        auto imageView = std::static_pointer_cast<UIImageView>(button->subviews()[0]);
        auto label = std::static_pointer_cast<UILabel>(button->subviews()[1]);
        auto image = selected && item->selectedImage ? item->selectedImage : item->image;
        // Images of automatic rendering draw as templates in a tab bar, as on the platform.
        if (image && image->renderingMode() == UIImage::RenderingMode::automatic)
            image = image->withRenderingMode(UIImage::RenderingMode::alwaysTemplate);
        imageView->setImage(image);
        imageView->setTintColor(selected ? selectedIcon : normalIcon);
        label->setText(item->title);
        label->textColor = selected ? selectedColor : normalColor;
        if (auto font = (selected ? a.stackedLayoutAppearance.selected : a.stackedLayoutAppearance.normal).titleTextAttributes.font)
            label->setFont(*font);
        button->accessibilityLabel = item->title;
    }
}

void UITabBar::layoutSubviews() {
    CGRect b = bounds();
    background_->setFrame(b);
    hairline_->setFrame({0, 0, b.width(), 0.5});
    if (buttons_.empty()) return;
    double w = b.width() / double(buttons_.size());
    for (size_t i = 0; i < buttons_.size(); ++i) {
        auto& button = buttons_[i];
        // Buttons keep the top 49 points, and any extra height for the bottom inset stays empty
        // below them. With 4 items in a width of 390, each is 97.5 wide and the third starts at
        // 195.
        button->setFrame({w * double(i), 0, w, 49});
        auto& imageView = button->subviews()[0];
        auto& label = button->subviews()[1];
        imageView->setFrame({w / 2 - 14, 5, 28, 28});
        label->setFrame({2, 34, w - 4, 13});
    }
}
