#include "Platform/Foundation/JSON.h"

#include "Platform/Foundation/CocoaError.h"

namespace {
NSError corrupt(const std::string& why) {
    return NSError(NSCocoaErrorDomain, NSPropertyListReadCorruptError,
                   {{NSLocalizedDescriptionKey, "The data couldn’t be read because it isn’t in the correct format."},
                    {NSLocalizedFailureReasonErrorKey, why}});
}
} // namespace

Result<nlohmann::json> JSONSerialization::jsonObject(std::string_view text) {
    try {
        return nlohmann::json::parse(text.begin(), text.end());
    } catch (const nlohmann::json::exception& e) {
        return corrupt(e.what());
    }
}

Result<nlohmann::json> JSONSerialization::jsonObject(const Data& data) {
    return jsonObject(std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
}

Result<Data> JSONSerialization::data(const nlohmann::json& object, bool prettyPrinted) {
    try {
        return Data(object.dump(prettyPrinted ? 2 : -1));
    } catch (const nlohmann::json::exception& e) {
        return NSError(NSCocoaErrorDomain, NSFileWriteInapplicableStringEncodingError,
                       {{NSLocalizedDescriptionKey, "The value couldn’t be written as JSON."},
                        {NSLocalizedFailureReasonErrorKey, e.what()}});
    }
}
