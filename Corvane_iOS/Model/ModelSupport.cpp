/*
 * Turns stored texts and numbers into forms the model's builders can use: image addresses,
 * canonical comparisons, filled formats and resolution labels. The functions share no state and
 * need no order of calls. Input without a result gives an empty optional or, in a format, the
 * placeholder unchanged.
 */
#include "Corvane_iOS/Model/ModelSupport.h"

#include "Corvane_iOS/Model/ScannedFileRecords.h"
#include "Platform/Foundation/DateFormatter.h"
#include "Platform/Foundation/StringCompare.h"

#include <algorithm>

namespace ModelSupport {

std::optional<URL> bareImageURL(const std::optional<std::string>& path) {
    if (!path || path->empty()) return std::nullopt;
    return URL::string(*path);
}

bool canonicallyEqual(std::string_view a, std::string_view b) {
    if (a == b) return true;
    return precomposedStringWithCanonicalMapping(a) == precomposedStringWithCanonicalMapping(b);
}

// One scan copies plain text and tries a placeholder at each percent sign. With {3, 7}, "%2$lld of
// %d" gives "7 of 3", since only unnumbered placeholders advance next.
std::string formatted(std::string_view format, const std::vector<int64_t>& arguments) {
    std::string out;
    size_t next = 0;
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%') {
            out += format[i];
            continue;
        }
        if (i + 1 < format.size() && format[i + 1] == '%') {
            out += '%';
            ++i;
            continue;
        }
        size_t j = i + 1;
        size_t position = 0;
        size_t digitsStart = j;
        while (j < format.size() && format[j] >= '0' && format[j] <= '9')
            position = position * 10 + (format[j++] - '0');
        bool positional = j > digitsStart && j < format.size() && format[j] == '$';
        // Digits without a dollar sign are no position, so the scan goes back to them; "%5d" then
        // matches no conversion and stays as written.
        if (positional)
            ++j;
        else
            j = digitsStart;
        while (j < format.size() && (format[j] == 'l' || format[j] == 'q' || format[j] == 'h'))
            ++j;
        if (j < format.size() &&
            (format[j] == 'd' || format[j] == 'i' || format[j] == 'u' || format[j] == '@')) {
            size_t index = positional ? position - 1 : next++;
            if (positional && position == 0) index = arguments.size();
            if (index < arguments.size()) {
                out += std::to_string(arguments[index]);
                i = j;
                continue;
            }
        }
        // A placeholder cut off by the end of the text is copied as it stands, like the last
        // character of "50%".
        if (j >= format.size()) {
            out += format.substr(i);
            break;
        }
        out += format.substr(i, j - i + 1);
        i = j;
    }
    return out;
}

} // namespace ModelSupport

std::optional<std::string> videoResolutionLabel(double width, double height) {
    // The negated test also turns away NaN, which compares false with everything.
    if (!(width * height > 0)) return std::nullopt;
    // The shorter side decides, so 1920x800 and 800x1920 both give "1080p".
    double side = std::min(width, height);
    if (side <= 240) return "240p";
    if (side <= 360) return "360p";
    if (side <= 480) return "480p";
    if (side <= 720) return "720p";
    if (side <= 1080) return "1080p";
    if (side <= 1440) return "2K";
    if (side <= 2160) return "4K";
    return "8K";
}
