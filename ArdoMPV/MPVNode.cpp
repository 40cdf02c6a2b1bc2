/*
 * Copies a libmpv node tree into values that own their data, calling itself for each element of a
 * list or map, so the result outlives the node. A failure at the top gives nothing, while one
 * further down costs only its own element.
 */
#include "ArdoMPV/MPVNode.h"

#include <mpv/client.h>

std::optional<MPVNodeValue> MPVNode::parse(const mpv_node& node) {
    switch (node.format) {
    case MPV_FORMAT_STRING:
        if (!node.u.string) return std::nullopt;
        return MPVNodeValue{std::string(node.u.string)};
    case MPV_FORMAT_FLAG: return MPVNodeValue{node.u.flag != 0};
    case MPV_FORMAT_INT64: return MPVNodeValue{static_cast<int64_t>(node.u.int64)};
    case MPV_FORMAT_DOUBLE: return MPVNodeValue{node.u.double_};
    // A null or empty array is still a list, with no elements, unlike a map without entries.
    case MPV_FORMAT_NODE_ARRAY: {
        MPVNodeValue::List list;
        const mpv_node_list* elements = node.u.list;
        if (elements && elements->num > 0 && elements->values) {
            list.reserve(static_cast<size_t>(elements->num));
            for (int i = 0; i < elements->num; ++i)
                list.push_back(parse(elements->values[i]).value_or(MPVNodeValue{}));
        }
        return MPVNodeValue{std::move(list)};
    }
    case MPV_FORMAT_NODE_MAP: {
        const mpv_node_list* entries = node.u.list;
        if (!entries || entries->num <= 0 || !entries->values || !entries->keys) return std::nullopt;
        MPVNodeValue::Map map;
        for (int i = 0; i < entries->num; ++i) {
            // An entry without a key has nowhere to go and is dropped; of two equal keys the later
            // value wins.
            if (!entries->keys[i]) continue;
            map[entries->keys[i]] = parse(entries->values[i]).value_or(MPVNodeValue{});
        }
        return MPVNodeValue{std::move(map)};
    }
    case MPV_FORMAT_BYTE_ARRAY: {
        const mpv_byte_array* bytes = node.u.ba;
        if (!bytes || !bytes->data) return MPVNodeValue{MPVNodeValue::Bytes{}};
        const auto* data = static_cast<const uint8_t*>(bytes->data);
        return MPVNodeValue{MPVNodeValue::Bytes(data, data + bytes->size)};
    }
    default: return std::nullopt;
    }
}
