/*
 * Renders an option value as text by visiting its variant, one overload per kind, with nested
 * dictionaries recursing through text().
 */
#include "KZPlayerCore/Core/OptionValue.h"

#include <cstdio>

std::string OptionValue::text() const {
    struct Visitor {
        std::string operator()(int64_t v) const { return std::to_string(v); }
        std::string operator()(const std::string& v) const { return v; }
        std::string operator()(const std::vector<std::string>& v) const {
            std::string out = "[";
            for (size_t i = 0; i < v.size(); ++i) out += (i ? ", \"" : "\"") + v[i] + "\"";
            return out + "]";
        }
        // Keys come out in the map's sorted order and text values stay unquoted: b = 1 and a = "x"
        // read ["a": x, "b": 1].
        std::string operator()(const OptionDictionary& v) const {
            std::string out = "[";
            bool first = true;
            for (const auto& [key, value] : v) {
                out += (first ? "\"" : ", \"") + key + "\": " + value.text();
                first = false;
            }
            // An empty dictionary reads "[:]", which keeps it apart from the empty list's "[]".
            return out + (v.empty() ? ":]" : "]");
        }
        std::string operator()(double v) const {
            char buf[64];
            std::snprintf(buf, sizeof buf, "%g", v);
            return buf;
        }
        std::string operator()(bool v) const { return v ? "true" : "false"; }
    };
    return std::visit(Visitor{}, value);
}
