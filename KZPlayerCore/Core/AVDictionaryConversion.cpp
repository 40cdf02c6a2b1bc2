#include "KZPlayerCore/Core/AVDictionaryConversion.h"

#include "KZPlayerCore/Core/KZLogger.h"

extern "C" {
#include <libavutil/dict.h>
}

#include <algorithm>
#include <string_view>

namespace {

// A nested dictionary becomes CR LF separated lines (FFmpeg's "headers"): a name or value with
// a line break or NUL would add lines of its own (another header, a split request), and a name
// that is not an HTTP token is no header name. Such an entry is left out.
bool isToken(std::string_view name) {
    constexpr std::string_view extra = "!#$%&'*+-.^_`|~";
    return !name.empty() && std::all_of(name.begin(), name.end(), [&](unsigned char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
               extra.find(static_cast<char>(c)) != std::string_view::npos;
    });
}

bool breaksLines(std::string_view text) { return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos; }

}  // namespace

std::map<std::string, std::string> avDictionaryToDictionary(const AVDictionary* dictionary) {
    std::map<std::string, std::string> out;
    if (!dictionary) return out;
    const AVDictionaryEntry* entry = nullptr;
    while ((entry = av_dict_get(dictionary, "", entry, AV_DICT_IGNORE_SUFFIX)))
        out[entry->key ? entry->key : ""] = entry->value ? entry->value : "";
    return out;
}

void addToAVDictionary(AVDictionary** dictionary, const std::string& key, const OptionValue& value) {
    if (auto i = value.get<int64_t>()) {
        av_dict_set_int(dictionary, key.c_str(), *i, 0);
    } else if (auto s = value.get<std::string>()) {
        av_dict_set(dictionary, key.c_str(), s->c_str(), 0);
    } else if (auto d = value.get<OptionDictionary>()) {
        std::string joined;
        for (const auto& [k, v] : *d) {
            std::string text = v.text();
            if (!isToken(k) || breaksLines(text)) {
                KZLogger::warning("Option " + key + ": entry dropped, its name is not a token or it holds a line break or NUL");
                continue;
            }
            if (!joined.empty()) joined += "\r\n";
            joined += k + "=" + text;
        }
        av_dict_set(dictionary, key.c_str(), joined.c_str(), 0);
    } else if (auto list = value.get<std::vector<std::string>>()) {
        std::string joined;
        for (size_t i = 0; i < list->size(); ++i) joined += (i ? "+" : "") + (*list)[i];
        av_dict_set(dictionary, key.c_str(), joined.c_str(), 0);
    }
}

void addToAVDictionary(AVDictionary** dictionary, const OptionDictionary& options) {
    for (const auto& [key, value] : options) addToAVDictionary(dictionary, key, value);
}
