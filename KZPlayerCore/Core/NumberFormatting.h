#pragma once
// Short number texts for the player screen.

#include <concepts>
#include <string>

// "%.6f" and "%.1f".
std::string sixthPlacesOfDecimal(double value);
std::string onePlacesOfDecimal(double value);
// "1.5M", "6M", "10K", "9999": decimal units (1000), one decimal unless it is ".0"; values
// below 10 000 (and between 999 999 and 1 000 000) as whole numbers.
std::string readableFileSize(double value);

// readableFileSize of an integer byte count.
template <std::integral T>
std::string kmFormatted(T value) {
    return readableFileSize(static_cast<double>(value));
}
