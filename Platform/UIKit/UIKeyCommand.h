#pragma once
// A hardware-keyboard shortcut a responder offers: an input (an arrow, a blank, a letter) with
// exactly these modifiers runs the command's action. The desktop's Ctrl key counts as Command.
// Main thread only.

#include "Platform/UIKit/UIResponder.h"

#include <functional>
#include <memory>
#include <string>

inline constexpr const char* UIKeyInputLeftArrow = "UIKeyInputLeftArrow";
inline constexpr const char* UIKeyInputRightArrow = "UIKeyInputRightArrow";
inline constexpr const char* UIKeyInputUpArrow = "UIKeyInputUpArrow";
inline constexpr const char* UIKeyInputDownArrow = "UIKeyInputDownArrow";

namespace UIKeyModifierFlags {
inline constexpr unsigned shift = 1u << 17, control = 1u << 18, alternate = 1u << 19, command = 1u << 20;
}

class UIKeyCommand {
public:
    using Action = std::function<void(UIKeyCommand&)>;
    static std::shared_ptr<UIKeyCommand> make(std::string input, unsigned modifierFlags, Action action) {
        auto command = std::make_shared<UIKeyCommand>();
        command->input = std::move(input);
        command->modifierFlags = modifierFlags;
        command->action = std::move(action);
        return command;
    }

    std::string input;
    unsigned modifierFlags = 0;
    bool wantsPriorityOverSystemBehavior = false;
    Action action;

    // The input and modifiers a key press stands for.
    static std::string inputOf(const UIKey& key);
    static unsigned modifiersOf(const UIKey& key);
    bool matches(const UIKey& key) const { return input == inputOf(key) && modifierFlags == modifiersOf(key); }
};
