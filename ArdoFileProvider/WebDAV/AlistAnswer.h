#pragma once
// How every answer of an Alist server's JSON API is read: a JSON object (fragments parse, but
// only an object passes) whose "code" is the integer 200. Members of "data" are read as text
// only when "data" is an object and the member a string. The HTTP status is not looked at.

#include "Platform/Foundation/Data.h"

#include <optional>
#include <string>

struct AlistAnswer {
    // Whether the body was a JSON object at all.
    bool isObject = false;
    // "code" was the integer 200.
    bool ok = false;
    std::optional<std::string> token;    // "data"."token"
    std::optional<std::string> basePath; // "data"."base_path"
    std::optional<std::string> rawURL;   // "data"."raw_url"
    std::optional<std::string> sign;     // "data"."sign"

    static AlistAnswer read(const std::optional<Data>& body);
};
