#pragma once
// Plain values from libmpv's node trees (a property read in node format): texts, flags,
// integers, reals, lists, maps and byte lists, nested to any depth.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

struct mpv_node;

// One decoded value. Inside a list or map an element that did not decode stays as an empty
// slot (std::monostate), so a list keeps its length.
struct MPVNodeValue {
    using List = std::vector<MPVNodeValue>;
    using Map = std::map<std::string, MPVNodeValue>;
    using Bytes = std::vector<uint8_t>;
    std::variant<std::monostate, std::string, bool, int64_t, double, List, Map, Bytes> value;

    bool isEmptySlot() const { return std::holds_alternative<std::monostate>(value); }
    template <class T> const T* get() const { return std::get_if<T>(&value); }
};

class MPVNode {
public:
    MPVNode() = delete;
    // Nothing for formats without a plain value (none, OSD text, node) and for a map with no
    // entries. The node is only read, never freed here.
    static std::optional<MPVNodeValue> parse(const mpv_node& node);
};
