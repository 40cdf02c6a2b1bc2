#pragma once
// A one-line text input. A tap focuses it (it becomes first responder and takes typed text
// and the delete key); every edit sends editingChanged. Focus raises the on-screen keyboard
// where there is one (UIApplication::softwareKeyboardHeight), with the keyboard notifications.

#include "Platform/UIKit/UIControl.h"
#include "Platform/UIKit/UIFont.h"

class UITextField : public UIControl {
public:
    enum class BorderStyle { none, line, roundedRect };
    enum class KeyboardType { defaultType, url, emailAddress, numberPad, decimalPad };

    static std::shared_ptr<UITextField> make(const CGRect& frame = {}) { return std::make_shared<UITextField>(frame); }
    explicit UITextField(const CGRect& frame = {});

    std::optional<std::string> text() const { return text_; }
    void setText(std::optional<std::string> text);
    std::string placeholder;
    // The placeholder's colour, as an attributed placeholder gives it (secondary label when none).
    std::optional<UIColor> placeholderColor;
    // An attributed placeholder: its text and colour.
    void setAttributedPlaceholder(std::string text, UIColor color) {
        placeholder = std::move(text);
        placeholderColor = color;
        setNeedsDisplay();
    }
    UIFont font = UIFont::systemFont(17);
    UIColor textColor = UIColor::label();
    NSTextAlignment textAlignment = NSTextAlignment::natural;
    BorderStyle borderStyle = BorderStyle::none;
    KeyboardType keyboardType = KeyboardType::defaultType;
    // Drawn as one bullet per character (passwords); text() still gives what was typed.
    bool isSecureTextEntry = false;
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
    // The desktop's editing keys, which the window gives the field before any key command
    // while it is first responder: Left/Right and Home/End move the caret, with Shift they grow
    // or shrink the selection from where it started; Ctrl+A selects everything; Ctrl+C, Ctrl+X
    // and Ctrl+V copy, cut and paste through the clipboard (a secure field copies nothing).
    // True when the key was used.
    bool handleEditingKey(const UIKey& key);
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

public:
    // The selection, in Unicode scalars from the start; the caret is an empty one. Setting the
    // text puts the caret at its end.
    struct TextRange {
        size_t location = 0;
        size_t length = 0;
        bool operator==(const TextRange&) const = default;
    };
    TextRange selectedTextRange() const;
    void setSelectedTextRange(TextRange range);  // clamped to the text
    // Asked before every edit, typed, deleted or pasted: the range it replaces and the new text.
    std::function<bool(UITextField&, TextRange, const std::string&)> shouldChangeCharacters;
    // Replaces the selection as a paste does (one edit, one question).
    void paste(const std::string& text);

private:
    // Replaces the selection after asking; false when refused.
    bool replaceSelection(TextRange range, const std::string& text);
    // Moves the caret to `to`; with `extend` the selection runs from its fixed end to there.
    void moveCaret(size_t to, bool extend);
    std::optional<TextRange> selection_;
    // Which end of a selection moves with Shift and the arrows: its start after a selection
    // made leftwards.
    bool caretAtStart_ = false;
};
