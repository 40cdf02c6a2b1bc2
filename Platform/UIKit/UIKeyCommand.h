#pragma once
// A key combination a responder answers to, offered through UIResponder::keyCommands(). The
// window looks for a match along the responder chain from the first responder before the key
// becomes a press. A command that wants priority over the system's behaviour is matched before
// the system's own use of the key (focus moves); the others only after it. Main thread only.

#include "Platform/UIKit/UIResponder.h"

#include <functional>
#include <string>

// The inputs of the keys that type no text.
inline constexpr const char* UIKeyInputLeftArrow = "UIKeyInputLeftArrow";
inline constexpr const char* UIKeyInputRightArrow = "UIKeyInputRightArrow";
inline constexpr const char* UIKeyInputUpArrow = "UIKeyInputUpArrow";
inline constexpr const char* UIKeyInputDownArrow = "UIKeyInputDownArrow";
inline constexpr const char* UIKeyInputEscape = "UIKeyInputEscape";
// Keys with no code of their own carry their input as characters, as the platform's keys do:
// these, and "UIKeyInputF1" to "UIKeyInputF12".
inline constexpr const char* UIKeyInputHome = "UIKeyInputHome";
inline constexpr const char* UIKeyInputEnd = "UIKeyInputEnd";
inline constexpr const char* UIKeyInputF11 = "UIKeyInputF11";

struct UIKeyModifierFlags {
    static constexpr unsigned shift = 1, control = 2, alternate = 4, command = 8;
};

struct UIKeyCommand {
    std::string input;
    unsigned modifierFlags = 0;
    std::function<void()> action;
    bool wantsPriorityOverSystemBehavior = false;

    // The command's input for a key: an arrow's or escape's name, a space for the space bar,
    // else the key's text.
    static std::string inputOf(const UIKey& key) {
        switch (key.code) {
        case UIKey::Code::left: return UIKeyInputLeftArrow;
        case UIKey::Code::right: return UIKeyInputRightArrow;
        case UIKey::Code::up: return UIKeyInputUpArrow;
        case UIKey::Code::down: return UIKeyInputDownArrow;
        case UIKey::Code::escape: return UIKeyInputEscape;
        case UIKey::Code::space: return " ";
        default: return key.characters;
        }
    }
    static unsigned modifiersOf(const UIKey& key) {
        // The desktop's Ctrl key is the Command key of the shortcuts.
        return (key.shift ? UIKeyModifierFlags::shift : 0) | (key.alt ? UIKeyModifierFlags::alternate : 0) |
               (key.command || key.control ? UIKeyModifierFlags::command : 0);
    }
    bool matches(const UIKey& key) const {
        return !input.empty() && input == inputOf(key) && modifierFlags == modifiersOf(key);
    }
};
