// The callback check against the schemes the user allows (a setting, read at each check).

#include "Corvane_iOS/Model/OpenWithParams.h"

#include "Platform/Foundation/UserDefaults.h"

bool OpenWithParams::mayOpenCallback(const std::string& text) {
    return mayOpenCallback(text, UserDefaults::standard()
                                     ->stringArray("openWithCallbackSchemes")
                                     .value_or(std::vector<std::string>{"http", "https"}));
}
