#pragma once
// The chain that touches, presses and text input travel along: view → its controller (for a
// controller's root view) → superview → ... → window → application. One responder in the
// process is first responder: it receives typed text and key presses. Main thread only.

#include <memory>
#include <string>
#include <vector>

class UIEvent;
class UITouch;
struct UIKeyCommand;

// A key press from the host (desktop keys with no text: arrows, return, escape, ...).
struct UIKey {
    enum class Code { none, returnKey, escape, tab, backspace, deleteForward, left, right, up, down, space, other };
    Code code = Code::none;
    std::string characters; // typed text of the key, when it has one
    bool shift = false, control = false, alt = false, command = false;
};

class UIResponder : public std::enable_shared_from_this<UIResponder> {
public:
    virtual ~UIResponder();

    virtual UIResponder* nextResponder() const { return nullptr; }

    virtual bool canBecomeFirstResponder() const { return false; }
    virtual bool canResignFirstResponder() const { return true; }
    // Makes this the first responder (resigning the current one); false when refused.
    virtual bool becomeFirstResponder();
    virtual bool resignFirstResponder();
    bool isFirstResponder() const;
    static std::shared_ptr<UIResponder> currentFirstResponder();

    // Touches not handled here go to the next responder.
    virtual void touchesBegan(const std::vector<std::shared_ptr<UITouch>>& touches, UIEvent* event);
    virtual void touchesMoved(const std::vector<std::shared_ptr<UITouch>>& touches, UIEvent* event);
    virtual void touchesEnded(const std::vector<std::shared_ptr<UITouch>>& touches, UIEvent* event);
    virtual void touchesCancelled(const std::vector<std::shared_ptr<UITouch>>& touches, UIEvent* event);
    // Key presses; the default hands them to the next responder.
    virtual void pressesBegan(const UIKey& key);
    // The key commands this responder answers to (UIKeyCommand.h); asked on every key.
    virtual std::vector<UIKeyCommand> keyCommands() const;

    // The Escape key's "close what is on top": a menu, an alert or a sheet closes itself (as its
    // cancel would) and answers true; false for everything else, which then hears the key as
    // usual. The window asks the top-most of its views.
    virtual bool accessibilityPerformEscape() { return false; }
    // Return or keypad Enter with no text field taking it: an alert or a dialog on top presses
    // its default button and answers true; false for everything else, which hears the key as
    // usual. The window asks the top-most of its views, as for Escape.
    virtual bool accessibilityActivate() { return false; }

    // Text input (text fields): typed text and the delete key reach the first responder here.
    virtual bool isTextInput() const { return false; }
    virtual void insertText(const std::string& text) {}
    virtual void deleteBackward() {}

protected:
    // Called when this stops being first responder by another's becomeFirstResponder.
    virtual void didResignFirstResponder() {}
    virtual void didBecomeFirstResponder() {}
};
