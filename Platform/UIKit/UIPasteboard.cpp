#include "Platform/UIKit/UIPasteboard.h"

#include <SDL.h>

UIPasteboard& UIPasteboard::general() {
    static UIPasteboard board;
    return board;
}

std::optional<std::string> UIPasteboard::string() const {
    if (!SDL_WasInit(SDL_INIT_VIDEO)) return local_;
    if (!SDL_HasClipboardText()) return std::nullopt;
    char* text = SDL_GetClipboardText();
    std::optional<std::string> out;
    if (text && *text) out = std::string(text);
    SDL_free(text);
    return out;
}

void UIPasteboard::setString(const std::string& text) {
    if (SDL_WasInit(SDL_INIT_VIDEO) && SDL_SetClipboardText(text.c_str()) == 0) return;
    local_ = text;
}
