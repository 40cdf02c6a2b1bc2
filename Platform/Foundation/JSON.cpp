/*
 * Runs reads through boundedParse and turns its two ways of failing, a thrown nlohmann exception
 * and the tooDeep flag, into one corrupt-data NSError whose failure reason tells them apart.
 * parseOrThrow throws for both instead, while parsed gives back a discarded value. Writing goes
 * through nlohmann's dump, whose exceptions become an NSError too.
 */
#include "Platform/Foundation/JSON.h"

#include "Platform/Foundation/CocoaError.h"

#include <stdexcept>

namespace {
NSError corrupt(const std::string& why) {
    return NSError(NSCocoaErrorDomain, NSPropertyListReadCorruptError,
                   {{NSLocalizedDescriptionKey, "The data couldn’t be read because it isn’t in the correct format."},
                    {NSLocalizedFailureReasonErrorKey, why}});
}

// With the bound at 512, 512 nested arrays pass and the 513th opening bracket ends the read with
// this reason.
std::string tooDeepReason() {
    return "JSON nested deeper than " + std::to_string(JSONSerialization::maximumDepth) + " levels";
}

// Borrows the bytes without a copy, so the view must not outlive data.
std::string_view textOf(const Data& data) {
    return std::string_view(reinterpret_cast<const char*>(data.data()), data.size());
}

Result<nlohmann::json> read(std::string_view text, JSONSerialization::ListBound* list) {
    try {
        bool tooDeep = false;
        auto value = JSONSerialization::boundedParse<nlohmann::json>(text, true, tooDeep, list);
        // Excess depth does not throw: boundedParse hands back a discarded value, which would pass
        // for a success without this test.
        if (tooDeep) return corrupt(tooDeepReason());
        return std::move(value);
    } catch (const nlohmann::json::exception& e) {
        return corrupt(e.what());
    }
}
} // namespace

Result<nlohmann::json> JSONSerialization::jsonObject(std::string_view text) {
    return read(text, nullptr);
}

Result<nlohmann::json> JSONSerialization::jsonObject(const Data& data) {
    return read(textOf(data), nullptr);
}

Result<nlohmann::json> JSONSerialization::jsonObject(const Data& data, ListBound& list) {
    return read(textOf(data), &list);
}

nlohmann::json JSONSerialization::parsed(const Data& data) {
    return parsed<nlohmann::json>(textOf(data));
}

nlohmann::json JSONSerialization::parseOrThrow(std::string_view text) {
    bool tooDeep = false;
    auto value = boundedParse<nlohmann::json>(text, true, tooDeep);
    if (tooDeep) throw std::runtime_error(tooDeepReason());
    return value;
}

std::string JSONSerialization::failureReason(const NSError& error) {
    auto reason = error.userInfo.find(NSLocalizedFailureReasonErrorKey);
    return reason != error.userInfo.end() ? reason->second : error.localizedDescription();
}

Result<Data> JSONSerialization::data(const nlohmann::json& object, bool prettyPrinted) {
    try {
        // An indent of -1 gives compact one-line output. dump's default strict handling throws on
        // invalid UTF-8, which the catch below reports.
        return Data(object.dump(prettyPrinted ? 2 : -1));
    } catch (const nlohmann::json::exception& e) {
        return NSError(NSCocoaErrorDomain, NSFileWriteInapplicableStringEncodingError,
                       {{NSLocalizedDescriptionKey, "The value couldn’t be written as JSON."},
                        {NSLocalizedFailureReasonErrorKey, e.what()}});
    }
}
