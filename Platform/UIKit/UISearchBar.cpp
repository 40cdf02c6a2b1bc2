#include "Platform/UIKit/UISearchBar.h"

#include "Platform/UIKit/UIControl.h"

#include <algorithm>
#include <string_view>

UISearchBar::UISearchBar(const CGRect& frame) : UIView(frame) {
    content_ = UIView::make(bounds());
    background_ = UIImageView::make();
    container_ = UIView::make();
    field_ = UITextField::make();
    field_->borderStyle = UITextField::BorderStyle::roundedRect;
    field_->leftViewMode = UITextField::ViewMode::always;
    field_->setBackgroundColor(UIColor::secondarySystemBackground());
    field_->layer().cornerRadius = 10;
    auto icon = UIImageView::make(standardSearchIcon());
    icon->setFrame({0, 0, 22, 14});
    icon->setContentMode(UIViewContentMode::scaleAspectFit);
    icon->setTintColor(UIColor::systemGray());
    field_->setLeftView(icon);
    container_->addSubview(field_);
    cancel_ = UIButton::make();
    cancel_->setTitle("Cancel");
    cancel_->accessibilityIdentifier = "searchbar.cancel";
    cancel_->setHidden(true);
    container_->addSubview(cancel_);
    // The field and the button live inside the bar and never outlast it, so they may call back
    // through `this`.
    field_->addTarget([this](UIControl&) {
        if (auto d = delegate.lock()) d->searchBarTextDidBeginEditing(*this);
    }, UIControlEvents::editingDidBegin);
    field_->addTarget([this](UIControl&) {
        if (auto d = delegate.lock()) d->searchBarTextDidEndEditing(*this);
    }, UIControlEvents::editingDidEnd);
    field_->addTarget([this](UIControl&) {
        if (auto d = delegate.lock()) d->searchBarTextDidChange(*this, field_->text().value_or(""));
    }, UIControlEvents::editingChanged);
    field_->shouldReturn = [this](UITextField&) {
        if (auto d = delegate.lock()) d->searchBarSearchButtonClicked(*this);
        return false;
    };
    cancel_->addTarget([this](UIControl&) {
        if (auto d = delegate.lock()) d->searchBarCancelButtonClicked(*this);
    }, UIControlEvents::touchUpInside);

    content_->addSubview(background_);
    content_->addSubview(container_);
    addSubview(content_);
}

std::shared_ptr<UIImage> UISearchBar::standardSearchIcon() {
    static std::shared_ptr<UIImage> icon = [] {
        std::string_view svg = R"(<svg xmlns="http://www.w3.org/2000/svg" width="22" height="14" viewBox="0 0 22 14">)"
                               R"(<circle cx="10" cy="6" r="4.5" fill="none" stroke="#000" stroke-width="1.6"/>)"
                               R"(<path d="M13.3 9.3 L16.5 12.5" stroke="#000" stroke-width="1.8" stroke-linecap="round"/></svg>)";
        auto image = UIImage::fromData(Data(svg));
        return image ? image->withRenderingMode(UIImage::RenderingMode::alwaysTemplate) : nullptr;
    }();
    return icon;
}

void UISearchBar::setImage(std::shared_ptr<UIImage> image, Icon icon, unsigned) {
    if (icon != Icon::search) return;
    bool empty = !image || image->size().width <= 0;
    searchIcon_ = empty ? nullptr : image;
    if (auto view = std::dynamic_pointer_cast<UIImageView>(field_->leftView())) {
        // The left view may hold other views now (a spinner); the icon is its own image.
        view->setImage(searchIcon_ ? searchIcon_ : standardSearchIcon());
    }
}

std::shared_ptr<UIImage> UISearchBar::image(Icon icon, unsigned) const {
    if (icon != Icon::search) return nullptr;
    return searchIcon_ ? searchIcon_ : standardSearchIcon();
}

void UISearchBar::layoutSubviews() {
    CGRect b = bounds();
    content_->setFrame(b);
    background_->setFrame(b);
    container_->setFrame(b);
    const double cancelWidth = cancel_->isHidden() ? 0 : std::max(60.0, cancel_->intrinsicContentSize().width);
    field_->setFrame({8, (b.height() - 36) / 2, std::max(0.0, b.width() - 16 - cancelWidth), 36});
    if (cancelWidth > 0) cancel_->setFrame({b.width() - 8 - cancelWidth, (b.height() - 36) / 2, cancelWidth, 36});
}

void UISearchBar::setPlaceholder(std::string text) { field_->placeholder = std::move(text); }

void UISearchBar::setShowsCancelButton(bool shows, bool) {
    // The field gives the button its room at once; no slide.
    if (shows == showsCancelButton()) return;
    cancel_->setHidden(!shows);
    setNeedsLayout();
}
