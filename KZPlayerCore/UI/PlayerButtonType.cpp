#include "KZPlayerCore/UI/PlayerButtonType.h"

std::optional<PlayerButtonType> makePlayerButtonType(int rawValue) {
    if (rawValue < 101 || rawValue > 112) return std::nullopt;
    return static_cast<PlayerButtonType>(rawValue);
}
