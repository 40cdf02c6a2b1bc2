#pragma once
// One language's user-visible texts: a flat JSON object of dotted keys
// ("settings.playback.title": "Playback"). Loaded once, then read-only and
// thread-safe.

#include "Platform/Foundation/NSError.h"

#include <map>
#include <optional>
#include <string>
#include <string_view>

class StringTable {
public:
    StringTable() = default;
    // A missing file is an empty table; a malformed one is an error.
    static Result<StringTable> load(const std::string& path);
    static Result<StringTable> parse(std::string_view json);

    std::optional<std::string> lookup(std::string_view key) const;
    size_t size() const { return entries_.size(); }

private:
    std::map<std::string, std::string, std::less<>> entries_;
};
