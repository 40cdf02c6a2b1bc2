#include "Corvane_iOS/App/Foundation/ColorComponents.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <vector>

std::string shortestDecimalString(double value) {
    char buffer[64];
    auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    std::string text(buffer, end);
    if (std::isfinite(value) && text.find_first_of(".e") == std::string::npos) text += ".0";
    return text;
}

std::string componentString(const UIColor& color) {
    std::string text;
    for (double c : {color.red, color.green, color.blue, color.alpha}) {
        if (!text.empty()) text += "/";
        text += shortestDecimalString(std::min(c, 1.0));
    }
    return text;
}

std::optional<UIColor> colorWithComponentString(const std::string& text) {
    std::vector<double> values;
    size_t start = 0;
    while (true) {
        size_t slash = text.find('/', start);
        std::string piece = text.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        double value = 0;
        auto [ptr, ec] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
        if (piece.empty() || ec != std::errc() || ptr != piece.data() + piece.size() || !std::isfinite(value))
            return std::nullopt;
        values.push_back(value);
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    if (values.size() == 4) return UIColor(values[0], values[1], values[2], values[3]);
    if (values.size() == 3) return UIColor(values[0], values[1], values[2], 1);
    return std::nullopt;
}
