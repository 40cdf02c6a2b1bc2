// What the drives' token endpoints answer and the app URLs their sign-ins come back with: the
// token reader, the masking of logged answers and the query reader must take any bytes.
#include "Corvane_iOS/Accounts/AccountRequests.h"
#include "Platform/Foundation/JSON.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    auto answer = AccountRequests::readTokenAnswer(200, text);
    // A credential, or a failure that says why: never both, never neither.
    if (answer.ok() != answer.errorDescription.empty()) abort();
    auto json = JSONSerialization::parsed(text);
    if (json.is_object() && json.contains("access_token") && json["access_token"].is_string() &&
        json["access_token"] != "<masked>") {
        // The token must not survive the masking of a logged answer.
        auto original = "\"access_token\":" + json["access_token"].dump();
        if (AccountRequests::maskedTokens(json).find(original) != std::string::npos) abort();
    }
    AccountRequests::queryItems("lumora://oauth-callback/dropbox?" + text);
    return 0;
}
