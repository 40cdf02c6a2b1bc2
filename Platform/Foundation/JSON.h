#pragma once
// JSON reading and writing over nlohmann::json, with NSError instead of
// exceptions (NSCocoaErrorDomain, NSPropertyListReadCorruptError).

#include "Platform/Foundation/CocoaError.h"
#include "Platform/Foundation/Data.h"
#include "Platform/Foundation/NSError.h"

#include <nlohmann/json.hpp>
#include <string_view>

class JSONSerialization {
public:
    static Result<nlohmann::json> jsonObject(const Data& data);
    static Result<nlohmann::json> jsonObject(std::string_view text);
    // Pretty output is indented by two spaces; keys keep nlohmann's (sorted) order.
    // Invalid UTF-8 in strings is an error.
    static Result<Data> data(const nlohmann::json& object, bool prettyPrinted = false);
};
