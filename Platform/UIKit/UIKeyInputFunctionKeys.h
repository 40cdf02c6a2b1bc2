#pragma once
// The inputs of the function keys a key command can name, as UIKeyCommand.h names the arrows.
// A host sends such a key with the code `other` and the input as its characters.

inline constexpr const char* UIKeyInputF11 = "UIKeyInputF11";
