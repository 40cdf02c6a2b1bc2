#include "Platform/UIKit/UITextField.h"

#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/UIKit/DrawnState.h"
#include "Platform/UIKit/Internal/CairoSupport.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UIWindowScene.h"

#include <cmath>

UITextField::UITextField(const CGRect& frame) : UIControl(frame) {}

void UITextField::setText(std::optional<std::string> text) { text_ = std::move(text); }

void UITextField::insertText(const std::string& t) {
    if (t == "\n" || t == "\r") {
        UIKey key;
        key.code = UIKey::Code::returnKey;
        pressesBegan(key);
        return;
    }
    text_ = text_.value_or("") + t;
    sendActions(UIControlEvents::editingChanged);
}

void UITextField::deleteBackward() {
    if (!text_ || text_->empty()) return;
    // Back over one whole UTF-8 character.
    size_t i = text_->size() - 1;
    while (i > 0 && (static_cast<unsigned char>((*text_)[i]) & 0xC0) == 0x80) --i;
    text_->erase(i);
    sendActions(UIControlEvents::editingChanged);
}

void UITextField::pressesBegan(const UIKey& key) {
    if (key.code == UIKey::Code::returnKey) {
        auto keep = shared();
        bool end = shouldReturn ? shouldReturn(*this) : true;
        sendActions(UIControlEvents::primaryActionTriggered);
        if (end) {
            sendActions(UIControlEvents::editingDidEndOnExit);
            resignFirstResponder();
        }
        return;
    }
    UIControl::pressesBegan(key);
}

void UITextField::touchesEnded(const std::vector<std::shared_ptr<UITouch>>& touches, UIEvent* event) {
    UIControl::touchesEnded(touches, event);
    if (isEnabled() && !isFirstResponder()) becomeFirstResponder();
}

namespace {
void postKeyboard(bool show) {
    auto& app = UIApplication::shared();
    if (app.softwareKeyboardHeight <= 0) return;
    CGSize screen{390, 844};
    if (!app.connectedScenes().empty()) screen = app.connectedScenes().front()->size();
    double h = app.softwareKeyboardHeight;
    CGRect end = show ? CGRect{0, screen.height - h, screen.width, h} : CGRect{0, screen.height, screen.width, h};
    NotificationCenter::defaultCenter()->post(show ? UIKeyboardWillShowNotification : UIKeyboardWillHideNotification,
                                              nullptr, {{UIKeyboardFrameEndUserInfoKey, end}});
}
} // namespace

void UITextField::didBecomeFirstResponder() {
    sendActions(UIControlEvents::editingDidBegin);
    postKeyboard(true);
}

void UITextField::didResignFirstResponder() {
    sendActions(UIControlEvents::editingDidEnd);
    postKeyboard(false);
}

void UITextField::setLeftView(std::shared_ptr<UIView> view) {
    if (leftView_) leftView_->removeFromSuperview();
    leftView_ = std::move(view);
    if (leftView_) addSubview(leftView_);
    setNeedsLayout();
}

bool UITextField::showsLeftView() const {
    if (!leftView_) return false;
    switch (leftViewMode) {
    case ViewMode::never: return false;
    case ViewMode::always: return true;
    case ViewMode::whileEditing: return isFirstResponder();
    case ViewMode::unlessEditing: return !isFirstResponder();
    }
    return false;
}

void UITextField::layoutSubviews() {
    if (!leftView_) return;
    CGRect f = leftView_->frame();
    leftView_->setFrame({borderStyle == BorderStyle::none ? 0.0 : 6.0, bounds().midY() - f.height() / 2, f.width(), f.height()});
    leftView_->setHidden(!showsLeftView());
}

CGSize UITextField::intrinsicContentSize() const { return {-1, std::ceil(font.lineHeight() + 14)}; }

void UITextField::draw(cairo_t* cr, const CGRect&) {
    UITraitCollection traits = traitCollection();
    CGRect b = bounds();
    if (borderStyle == BorderStyle::roundedRect || borderStyle == BorderStyle::line) {
        UIBezierPath p = UIBezierPath::roundedRect(b.insetBy(0.5, 0.5), borderStyle == BorderStyle::roundedRect ? 6 : 0);
        cairosupport::addPath(cr, p);
        cairosupport::setColor(cr, UIColor::separator().resolvedColor(traits));
        cairo_set_line_width(cr, 1);
        cairo_stroke(cr);
    }
    CGRect textRect = b.insetBy(borderStyle == BorderStyle::none ? 0 : 8, 0);
    if (showsLeftView()) {
        double lead = leftView_->frame().maxX() + 6;
        textRect = {lead, textRect.minY(), std::max(0.0, textRect.maxX() - lead), textRect.height()};
    }
    bool empty = !text_ || text_->empty();
    cairosupport::TextStyle style{font,
                                  (empty ? UIColor::secondaryLabel() : textColor).resolvedColor(traits),
                                  textAlignment, NSLineBreakMode::byTruncatingHead, 1};
    cairosupport::drawText(cr, empty ? placeholder : *text_, style, textRect);
    if (isFirstResponder()) {
        double x = textRect.minX() + (empty ? 0 : cairosupport::measure(*text_, style, 0, 0).width) + 1;
        x = std::min(x, textRect.maxX() - 1);
        cairosupport::setColor(cr, tintColor().resolvedColor(traits));
        double h = font.lineHeight();
        cairo_rectangle(cr, x, b.midY() - h / 2, 2, h);
        cairo_fill(cr);
    }
}

void UITextField::addDrawnState(DrawnState& s) const {
    s.add(text_), s.add(placeholder), s.add(font), s.add(textColor), s.add(textAlignment), s.add(borderStyle);
    s.add(showsLeftView()), s.add(isFirstResponder());
    if (isFirstResponder()) s.add(tintColor());
}
