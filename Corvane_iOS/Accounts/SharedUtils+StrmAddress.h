#pragma once

#include <string>

namespace SharedUtils {

// The check players apply before opening a link file's text as an address: the text without
// surrounding white space must be an http(s) address or one of the app's source schemes, with
// a host; no file addresses, no engine-special protocols.
bool isPlayableStrmAddress(const std::string& content);

} // namespace SharedUtils
