#pragma once
// A one-line text input. A tap focuses it (it becomes first responder and takes typed text
// and the delete key); every edit sends editingChanged. Focus raises the on-screen keyboard
// where there is one (UIApplication::softwareKeyboardHeight), with the keyboard notifications.

#include "Platform/UIKit/UIControl.h"
#include "Platform/UIKit/UIFont.h"

class UITextField : public UIControl {
public:
    enum class BorderStyle { none, line, roundedRect };
    enum class KeyboardType { defaultType, url, emailAddress, numberPad };

    static std::shared_ptr<UITextField> make(const CGRect& frame = {}) { return std::make_shared<UITextField>(frame); }
    explicit UITextField(const CGRect& frame = {});

    std::optional<std::string> text() const { return text_; }
    void setText(std::optional<std::string> text);
    std::string placeholder;
    UIFont font = UIFont::systemFont(17);
    UIColor textColor = UIColor::label();
    NSTextAlignment textAlignment = NSTextAlignment::natural;
    BorderStyle borderStyle = BorderStyle::none;
    KeyboardType keyboardType = KeyboardType::defaultType;
    // A view at the leading edge (a search field's icon), shown as leftViewMode says.
    enum class ViewMode { never, whileEditing, unlessEditing, always };
    std::shared_ptr<UIView> leftView() const { return leftView_; }
    void setLeftView(std::shared_ptr<UIView> view);
    ViewMode leftViewMode = ViewMode::never;
    void layoutSubviews() override;
    // Return key: true lets the field end editing.
    std::function<bool(UITextField&)> shouldReturn;

    bool canBecomeFirstResponder() const override { return isEnabled(); }
    bool isTextInput() const override { return true; }
    void insertText(const std::string& text) override;
    void deleteBackward() override;
    void pressesBegan(const UIKey& key) override;
    void touchesEnded(const std::vector<std::shared_ptr<UITouch>>& touches, UIEvent* event) override;
    bool isEditing() const { return isFirstResponder(); }

    CGSize intrinsicContentSize() const override;
    void draw(cairo_t* cr, const CGRect& rect) override;
    void addDrawnState(DrawnState& state) const override;

protected:
    void didBecomeFirstResponder() override;
    void didResignFirstResponder() override;

private:
    bool showsLeftView() const;
    std::optional<std::string> text_;
    std::shared_ptr<UIView> leftView_;
};
