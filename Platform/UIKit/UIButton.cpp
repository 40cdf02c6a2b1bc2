/*
 * Keeps a label and an image view in step with maps of titles, colours, images and backgrounds
 * keyed by control state. Setters change one map entry and then run update(), which state and tint
 * changes reach too, so the current look is worked out in one place. update() asks for layout and
 * a new natural size, and layoutSubviews() then places image and title as one group. A touch
 * either opens the menu or goes on to the base control.
 */
#include "Platform/UIKit/UIButton.h"

#include "Platform/UIKit/UIMenu.h"
#include "Platform/UIKit/UIWindow.h"

#include <cmath>

// Both subviews must exist before update() runs, since it writes to them without a check. The font
// is picked here from the type and later updates leave it alone, so an owner's own font stays.
UIButton::UIButton(ButtonType type, const CGRect& frame) : UIControl(frame), type_(type) {
    imageView_ = UIImageView::make();
    imageView_->setContentMode(UIViewContentMode::scaleAspectFit);
    titleLabel_ = UILabel::make();
    titleLabel_->setFont(UIFont::systemFont(15, type == ButtonType::system ? UIFont::Weight::medium : UIFont::Weight::regular));
    titleLabel_->textAlignment = NSTextAlignment::center;
    addSubview(imageView_);
    addSubview(titleLabel_);
    update();
}

template <class T>
std::optional<T> UIButton::lookup(const std::map<unsigned, T>& m, unsigned state) {
    // The exact state, then its strongest single part (disabled, selected, highlighted), then normal.
    if (auto it = m.find(state); it != m.end()) return it->second;
    // For a state of selected and highlighted with entries for highlighted and normal alone, the
    // exact key and selected both miss, and the highlighted entry is returned.
    for (unsigned part : {UIControlState::disabled, UIControlState::selected, UIControlState::highlighted})
        if (state & part)
            if (auto it = m.find(part); it != m.end()) return it->second;
    if (auto it = m.find(UIControlState::normal); it != m.end()) return it->second;
    return std::nullopt;
}

void UIButton::setTitle(std::optional<std::string> title, unsigned state) {
    // An empty string is stored as an entry, so it blocks the fall-back to normal and hides the
    // label; nullopt removes the entry and lets the fall-back work again.
    if (title) titles_[state] = *title;
    else titles_.erase(state);
    update();
}

std::optional<std::string> UIButton::title(unsigned state) const { return lookup(titles_, state); }
std::optional<std::string> UIButton::currentTitle() const { return lookup(titles_, this->state()); }

void UIButton::setTitleColor(std::optional<UIColor> color, unsigned state) {
    if (color) titleColors_[state] = *color;
    else titleColors_.erase(state);
    update();
}

void UIButton::setImage(std::shared_ptr<UIImage> image, unsigned state) {
    if (image) images_[state] = std::move(image);
    else images_.erase(state);
    update();
}

std::shared_ptr<UIImage> UIButton::image(unsigned state) const { return lookup(images_, state).value_or(nullptr); }
std::shared_ptr<UIImage> UIButton::currentImage() const { return image(state()); }

void UIButton::setBackgroundColorForState(std::optional<UIColor> color, unsigned state) {
    if (color) backgrounds_[state] = *color;
    else backgrounds_.erase(state);
    update();
}

void UIButton::update() {
    unsigned s = state();
    std::string t = lookup(titles_, s).value_or("");
    titleLabel_->setText(t);
    titleLabel_->setHidden(t.empty());
    std::optional<UIColor> color = lookup(titleColors_, s);
    if (!color) color = type_ == ButtonType::system ? tintColor() : UIColor::label();
    // Only an entry for exactly disabled keeps a disabled system button from turning grey; a
    // colour set for normal does not.
    if (type_ == ButtonType::system && !isEnabled() && !titleColors_.count(UIControlState::disabled))
        color = UIColor::systemGray();
    titleLabel_->textColor = *color;
    auto img = lookup(images_, s).value_or(nullptr);
    imageView_->setImage(img);
    imageView_->setHidden(!img);
    if (auto bg = lookup(backgrounds_, s)) setBackgroundColor(*bg);
    // The system type dims while pressed.
    double contentAlpha = (type_ == ButtonType::system && isHighlighted()) ? 0.3 : 1;
    titleLabel_->setAlpha(contentAlpha);
    imageView_->setAlpha(adjustsImageWhenHighlighted ? contentAlpha : 1);
    setNeedsLayout();
    invalidateIntrinsicContentSize();
}

CGSize UIButton::intrinsicContentSize() const {
    CGSize t = titleLabel_->isHidden() ? CGSize{0, 0} : titleLabel_->intrinsicContentSize();
    CGSize i = imageView_->isHidden() || !imageView_->image() ? CGSize{0, 0} : imageView_->image()->size();
    double spacing = (t.width > 0 && i.width > 0) ? imageTitleSpacing : 0;
    // A 40 by 18 title beside a 20 by 20 image, with the default gap and insets, gives 40 + 20 + 6
    // + 24 = 90 by 20 + 12 = 32.
    return {std::ceil(t.width + i.width + spacing + contentEdgeInsets.left + contentEdgeInsets.right),
            std::ceil(std::max(t.height, i.height) + contentEdgeInsets.top + contentEdgeInsets.bottom)};
}

void UIButton::layoutSubviews() {
    CGRect b = UIEdgeInsetsInsetRect(bounds(), contentEdgeInsets);
    CGSize t = titleLabel_->isHidden() ? CGSize{0, 0} : titleLabel_->intrinsicContentSize();
    CGSize i = imageView_->isHidden() || !imageView_->image() ? CGSize{0, 0} : imageView_->image()->size();
    // A taller image shrinks in proportion, 40 by 40 becoming 20 by 20 in a box 20 high. This
    // comes before the title's width is limited, because the title gets only what the image
    // leaves.
    if (i.height > b.height() && i.height > 0) i = {i.width * b.height() / i.height, b.height()};
    t.width = std::min(t.width, std::max(0.0, b.width() - i.width - (i.width > 0 ? imageTitleSpacing : 0)));
    double spacing = (t.width > 0 && i.width > 0) ? imageTitleSpacing : 0;
    double total = t.width + i.width + spacing;
    double x = b.midX() - total / 2;
    using Alignment = UIControlContentHorizontalAlignment;
    if (contentHorizontalAlignment == Alignment::left || contentHorizontalAlignment == Alignment::leading)
        x = b.minX();
    else if (contentHorizontalAlignment == Alignment::right || contentHorizontalAlignment == Alignment::trailing)
        x = b.maxX() - total;
    imageView_->setFrame({x, b.midY() - i.height / 2, i.width, i.height});
    titleLabel_->setFrame({x + i.width + spacing, b.midY() - t.height / 2, t.width, t.height});
}

void UIButton::touchesBegan(const std::vector<std::shared_ptr<UITouch>>& touches, UIEvent* event) {
    if (showsMenuAsPrimaryAction && menu && isEnabled()) {
        if (auto* host = window()) {
            auto below = convert(CGPoint{bounds().size.width / 2, bounds().size.height}, host);
            // The notice goes out before `menu` is read, so a subclass can still exchange the menu
            // here.
            contextMenuInteractionWillDisplayMenu();
            auto shown = UIMenuView::present(menu, *host, below, bounds().size.height);
            // The closure holds a weak reference, so an open menu does not keep the button alive.
            // shared_from_this() needs the button to be owned by a shared_ptr, as make() gives it.
            std::weak_ptr<UIButton> weak = std::static_pointer_cast<UIButton>(shared_from_this());
            shown->onDismiss = [weak] {
                if (auto self = weak.lock()) self->contextMenuInteractionWillEnd();
            };
        }
        return;
    }
    UIControl::touchesBegan(touches, event);
}
