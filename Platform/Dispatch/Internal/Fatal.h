#pragma once
// Misuse that would otherwise deadlock or lose work silently stops the process with a message.

#include <string>

[[noreturn]] void dispatchFatal(const std::string& message);
void dispatchWarning(const std::string& message);
