#include "KZPlayerCore/Core/AVDictionaryConversion.h"

extern "C" {
#include <libavutil/dict.h>
}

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
            if (!joined.empty()) joined += "\r\n";
            joined += k + "=" + v.text();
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
