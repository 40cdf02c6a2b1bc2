#pragma once
// A one-line text field bound to a string, with an optional focus binding. Main thread.

#include "Platform/Declarative/Binding.h"
#include "Platform/Declarative/View.h"

#include <optional>
#include <string>

// Typed text is written to `text` as it is typed; a change of `text` from elsewhere shows
// unless the field is being edited. With `isFocused`, focusing the field writes true, leaving
// it false, and a false written elsewhere takes the focus away (hiding the keyboard). The
// field's identifier is "textField".
AnyView TextField(const std::string& placeholder, Binding<std::string> text,
                  std::optional<Binding<bool>> isFocused = std::nullopt);
