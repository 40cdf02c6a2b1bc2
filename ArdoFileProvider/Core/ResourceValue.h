#pragma once
// A value in a record's attribute dictionary. The platform keeps "any"
// values there; these are the kinds the providers store. `int` is the
// platform's Int, `int64_t` its Int64: readers that ask for one do not
// accept the other, as on the platform.

#include "ArdoFileProvider/Drives/AliyunDriveDisk.h"
#include "ArdoFileProvider/Core/ResourceKeys.h"
#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/URL.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>

using ResourceValue =
    std::variant<bool, int, int64_t, double, std::string, URL, Date, URLFileResourceType, AliyunDriveDisk>;
using ResourceValues = std::map<URLResourceKey, ResourceValue>;

// The value under `key` when it holds a T.
template <class T> std::optional<T> resourceValue(const ResourceValues& values, const URLResourceKey& key) {
    auto it = values.find(key);
    if (it == values.end()) return std::nullopt;
    if (const T* typed = std::get_if<T>(&it->second)) return *typed;
    return std::nullopt;
}
