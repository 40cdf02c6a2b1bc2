/*
 * Keeps one optional line of UTF-8 text with a selection, edits it and draws it. Typing, deleting,
 * cutting and pasting all end in replaceSelection, which asks shouldChangeCharacters, rewrites the
 * text, puts the caret after what was inserted and sends editingChanged. Positions are counted in
 * Unicode scalars and become byte offsets only where a string is cut. Key and touch handling lead
 * to focus changes, which send the begin and end events and post the keyboard notifications.
 * Drawing measures the same shown string for the text, the selection and the caret, so the three
 * line up.
 */
#include "Platform/UIKit/UITextField.h"

#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/UIKit/DrawnState.h"
#include "Platform/UIKit/Internal/CairoSupport.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UIKeyCommand.h"
#include "Platform/UIKit/UIPasteboard.h"
#include "Platform/UIKit/UIWindowScene.h"

#include <algorithm>
#include <cmath>

UITextField::UITextField(const CGRect& frame) : UIControl(frame) {}

// Neither asks shouldChangeCharacters nor sends editingChanged, unlike an edit. With selection_
// unset, selectedTextRange reports the caret at the end of whatever text is there.
void UITextField::setText(std::optional<std::string> text) {
    text_ = std::move(text);
    selection_.reset();
    caretAtStart_ = false;
}

namespace {
// Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx), so a two-byte "é" counts
// once.
size_t scalarCount(const std::string& s) {
    size_t n = 0;
    for (unsigned char c : s)
        n += (c & 0xC0) != 0x80;
    return n;
}

// Byte offset of the scalar at `index` (the size when past the end).
size_t byteOffset(const std::string& s, size_t index) {
    size_t seen = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        // Continuation bytes are passed over, so the offset returned starts a scalar: in "éa",
        // index 1 gives byte 2.
        if ((static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) continue;
        if (seen++ == index) return i;
    }
    return s.size();
}
} // namespace

UITextField::TextRange UITextField::selectedTextRange() const {
    size_t count = scalarCount(text_.value_or(""));
    if (!selection_) return {count, 0};
    // Location is clamped first, so the subtraction below cannot wrap. With 5 scalars, a stored
    // {3, 9} reads as {3, 2}.
    size_t location = std::min(selection_->location, count);
    return {location, std::min(selection_->length, count - location)};
}

void UITextField::setSelectedTextRange(TextRange range) {
    selection_ = range;
    // Reading the raw range back through selectedTextRange stores it clamped.
    selection_ = selectedTextRange();
    caretAtStart_ = false;
    setNeedsDisplay();
}

void UITextField::moveCaret(size_t to, bool extend) {
    const TextRange range = selectedTextRange();
    // The fixed end is the one opposite the caret. With {2, 3} and the caret at its end, extending
    // to 1 keeps 2 fixed and gives {1, 1}, now with the caret at the start.
    const size_t fixed = caretAtStart_ ? range.location + range.length : range.location;
    if (!extend) {
        setSelectedTextRange({to, 0});
        return;
    }
    setSelectedTextRange({std::min(fixed, to), fixed > to ? fixed - to : to - fixed});
    // Has to come after setSelectedTextRange, which clears the flag.
    caretAtStart_ = to < fixed;
}

bool UITextField::handleEditingKey(const UIKey& key) {
    const TextRange range = selectedTextRange();
    const size_t count = scalarCount(text_.value_or(""));
    // The moving end of the selection, the one Shift with an arrow continues from.
    const size_t caret = caretAtStart_ ? range.location : range.location + range.length;
    const bool shortcut = key.control || key.command;
    switch (key.code) {
    case UIKey::Code::left:
        if (shortcut || key.alt) return false;
        // Without Shift a selection collapses to its start, else the caret steps back.
        if (!key.shift && range.length > 0) moveCaret(range.location, false);
        else moveCaret(caret > 0 ? caret - 1 : 0, key.shift);
        return true;
    case UIKey::Code::right:
        if (shortcut || key.alt) return false;
        if (!key.shift && range.length > 0) moveCaret(range.location + range.length, false);
        else moveCaret(std::min(count, caret + 1), key.shift);
        return true;
    // Home, End and the letter shortcuts are told apart by their characters below; other key codes
    // are left to the caller.
    case UIKey::Code::other:
        break;
    default:
        return false;
    }
    if (key.characters == UIKeyInputHome || key.characters == UIKeyInputEnd) {
        if (shortcut || key.alt) return false;
        moveCaret(key.characters == UIKeyInputHome ? 0 : count, key.shift);
        return true;
    }
    // From here on only a single-byte character with Control or Command, and without Alt, can
    // match.
    if (!shortcut || key.alt || key.characters.size() != 1) return false;
    const std::string current = text_.value_or("");
    // The range counts scalars while substr counts bytes, so both ends are converted.
    const size_t from = byteOffset(current, range.location), to = byteOffset(current, range.location + range.length);
    switch (key.characters[0]) {
    case 'a':
        setSelectedTextRange({0, count});
        return true;
    case 'c':
    case 'x':
        // The key still counts as used, and the clipboard keeps what it had.
        if (range.length == 0 || isSecureTextEntry) return true;
        UIPasteboard::general().setString(current.substr(from, to - from));
        // The copy is made before the removal is asked about, so a cut that shouldChangeCharacters
        // refuses still leaves the text on the clipboard.
        if (key.characters[0] == 'x') replaceSelection(range, {});
        return true;
    case 'v': {
        auto pasted = UIPasteboard::general().string();
        if (!pasted) return true;
        // One line: line breaks in what was copied become spaces.
        std::string line = *pasted;
        // Replaced byte by byte, so a "\r\n" pair becomes two spaces.
        for (auto& c : line)
            if (c == '\n' || c == '\r') c = ' ';
        paste(line);
        return true;
    }
    default:
        return false;
    }
}

bool UITextField::replaceSelection(TextRange range, const std::string& t) {
    // A refusal leaves text, selection and events untouched. The text is read only after this
    // call, so a change the callback makes to it is what gets edited.
    if (shouldChangeCharacters && !shouldChangeCharacters(*this, range, t)) return false;
    std::string current = text_.value_or("");
    size_t from = byteOffset(current, range.location);
    size_t to = byteOffset(current, range.location + range.length);
    current.replace(from, to - from, t);
    text_ = std::move(current);
    // Advances by scalars, not bytes: replacing {1, 2} of "abcd" with "é" gives "aéd" and the
    // caret at 2.
    selection_ = TextRange{range.location + scalarCount(t), 0};
    caretAtStart_ = false;
    setNeedsDisplay();
    // Sent last, so handlers find the new text and caret already in place.
    sendActions(UIControlEvents::editingChanged);
    return true;
}

void UITextField::paste(const std::string& t) { replaceSelection(selectedTextRange(), t); }

void UITextField::insertText(const std::string& t) {
    // A lone line break acts as the Return key and inserts nothing; a longer string goes in as it
    // is.
    if (t == "\n" || t == "\r") {
        UIKey key;
        key.code = UIKey::Code::returnKey;
        pressesBegan(key);
        return;
    }
    replaceSelection(selectedTextRange(), t);
}

// Deletes the selection if there is one. At the start of the text with nothing selected it returns
// before any question or event.
void UITextField::deleteBackward() {
    TextRange range = selectedTextRange();
    if (range.length == 0) {
        // Back over one whole character before the caret.
        if (range.location == 0) return;
        range = {range.location - 1, 1};
    }
    replaceSelection(range, {});
}

void UITextField::pressesBegan(const UIKey& key) {
    if (key.code == UIKey::Code::returnKey) {
        // Holds a reference to the field while the callbacks run, since they may drop others.
        auto keep = shared();
        bool end = shouldReturn ? shouldReturn(*this) : true;
        // Sent whether or not the field ends editing; an unset shouldReturn counts as true.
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
    // No on-screen keyboard height means no keyboard notifications at all.
    if (app.softwareKeyboardHeight <= 0) return;
    // Used only while no scene is connected; otherwise the first scene gives the size.
    CGSize screen{390, 844};
    if (!app.connectedScenes().empty()) screen = app.connectedScenes().front()->size();
    double h = app.softwareKeyboardHeight;
    // On a screen 844 high with a 300 high keyboard, the frame starts at 544 when shown and at
    // 844, just below the screen, when hidden.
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
    // The old view leaves the hierarchy before its pointer is replaced; passing null just removes
    // it.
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
    // The view keeps its own size and is centred vertically: 20 high in a field 34 high puts its
    // top at 7.
    leftView_->setFrame({borderStyle == BorderStyle::none ? 0.0 : 6.0, bounds().midY() - f.height() / 2, f.width(), f.height()});
    leftView_->setHidden(!showsLeftView());
}

// The width of -1 is UIKit's value for no intrinsic width. A line height of 20.3 gives a height of
// 35.
CGSize UITextField::intrinsicContentSize() const { return {-1, std::ceil(font.lineHeight() + 14)}; }

void UITextField::draw(cairo_t* cr, const CGRect&) {
    UITraitCollection traits = traitCollection();
    CGRect b = bounds();
    if (borderStyle == BorderStyle::roundedRect || borderStyle == BorderStyle::line) {
        // The half-unit inset keeps the one-unit stroke wholly inside the bounds.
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
    std::string bullets;
    if (isSecureTextEntry && !empty)
        for (size_t i = 0, n = scalarCount(*text_); i < n; ++i)
            bullets += "\u2022";
    // The conditional yields a temporary string, which this reference keeps alive to the end of
    // draw. One bullet per scalar lets selection indices fit either string.
    const std::string& shown = isSecureTextEntry ? bullets : text_.value_or("");
    cairosupport::TextStyle style{font,
                                  (empty ? placeholderColor.value_or(UIColor::secondaryLabel()) : textColor).resolvedColor(traits),
                                  textAlignment, NSLineBreakMode::byTruncatingHead, 1};
    auto width = [&](const std::string& t) { return t.empty() ? 0.0 : cairosupport::measure(t, style, 0, 0).width; };
    double lead = 0;  // where the text starts for its alignment
    if (!empty && (textAlignment == NSTextAlignment::center || textAlignment == NSTextAlignment::right)) {
        // With 200 of room and text 80 wide, centred text starts at 60 and right-aligned at 120;
        // text that is too wide starts at 0.
        double spare = std::max(0.0, textRect.width() - width(shown));
        lead = textAlignment == NSTextAlignment::center ? spare / 2 : spare;
    }
    // The x of the scalar at `index` of the shown text.
    auto xAt = [&](size_t index) {
        // The offset is taken in the shown string, since a bullet's byte length can differ from
        // that of the character it hides.
        const std::string before = empty ? std::string() : shown.substr(0, byteOffset(shown, index));
        // Capped at the right edge, so the caret stays inside the field when the text overflows.
        return std::min(textRect.minX() + lead + width(before) + 1, textRect.maxX() - 1);
    };
    const TextRange range = selectedTextRange();
    const double h = font.lineHeight();
    if (isFirstResponder() && range.length > 0 && !empty) {
        // The selection behind its text, in the tint's light shade.
        const double from = xAt(range.location), to = xAt(range.location + range.length);
        UIColor shade = tintColor().resolvedColor(traits);
        shade.alpha *= 0.3;
        cairosupport::setColor(cr, shade);
        // At least one unit wide, as both ends may be capped to the same x.
        cairo_rectangle(cr, from, b.midY() - h / 2, std::max(1.0, to - from), h);
        cairo_fill(cr);
    }
    cairosupport::drawText(cr, empty ? placeholder : shown, style, textRect);
    // Drawn for an empty field too, where xAt gives the left edge of the text area.
    if (isFirstResponder() && range.length == 0) {
        cairosupport::setColor(cr, tintColor().resolvedColor(traits));
        cairo_rectangle(cr, xAt(range.location), b.midY() - h / 2, 2, h);
        cairo_fill(cr);
    }
}

void UITextField::addDrawnState(DrawnState& s) const {
    s.add(text_), s.add(placeholder), s.add(placeholderColor), s.add(font), s.add(textColor), s.add(textAlignment), s.add(borderStyle);
    s.add(showsLeftView()), s.add(isFirstResponder()), s.add(isSecureTextEntry);
    // Tint and selection affect the drawing only while the field has focus.
    if (isFirstResponder())
        s.add(tintColor()), s.add(static_cast<double>(selectedTextRange().location)),
            s.add(static_cast<double>(selectedTextRange().length));
}
