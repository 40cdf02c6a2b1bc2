#pragma once
// Walking a Plex answer: the lists sit a few objects deep ("MediaContainer" / "Metadata"), and a
// missing or mistyped step means the answer is not the one asked for.

#include <nlohmann/json.hpp>

#include <initializer_list>

// The value at `path` below `object`; null when a step is missing or its parent no object.
inline const nlohmann::json* plexAnswerAt(const nlohmann::json& object,
                                          std::initializer_list<const char*> path) {
    const nlohmann::json* at = &object;
    for (const char* key : path) {
        if (!at->is_object()) return nullptr;
        auto found = at->find(key);
        if (found == at->end()) return nullptr;
        at = &*found;
    }
    return at;
}
