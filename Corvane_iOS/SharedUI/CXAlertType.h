#pragma once
// The kind of a shared alert; it only chooses the default title. Stored as its raw integer.

#include <string>

enum class CXAlertType : int { info = 0, warning = 1, error = 2 };

// The localised default title of the type ("Alert.Title.Info", ".Warning", ".Error").
std::string title(CXAlertType type);
