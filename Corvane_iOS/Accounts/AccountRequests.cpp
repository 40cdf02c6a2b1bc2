/*
 * Builds the JSON and form requests of the account code, sends them and parses their bodies. A
 * request that could not be built travels on as an empty optional, so callers hand it to send
 * unchecked and deal with a bad address in their answer callback like any other error.
 */
#include "Corvane_iOS/Accounts/AccountRequests.h"

#include "Platform/Foundation/JSON.h"
#include "Platform/Foundation/URLError.h"
#include "Platform/Foundation/URLSession.h"

#include <nlohmann/json.hpp>

namespace AccountRequests {

nlohmann::json jsonBody(const std::optional<Data>& data) {
    // An absent body is parsed as empty text, so callers need only one is_object() test.
    return data ? JSONSerialization::parsed(*data) : JSONSerialization::parsed(std::string_view());
}

std::optional<URLRequest> jsonRequest(const std::string& url, const std::string& method,
                                      const std::optional<std::string>& json) {
    auto address = URL::string(url);
    if (!address) return std::nullopt;
    URLRequest request(*address, URLRequestCachePolicy::useProtocolCachePolicy, 60);
    request.httpMethod = method;
    if (json) {
        request.setValue("application/json", "Content-Type");
        request.httpBody = Data(*json);
    }
    return request;
}

std::optional<URLRequest> formRequest(const std::string& url, const std::string& form) {
    auto address = URL::string(url);
    if (!address) return std::nullopt;
    URLRequest request(*address, URLRequestCachePolicy::useProtocolCachePolicy, 60);
    request.httpMethod = "POST";
    request.setValue("application/x-www-form-urlencoded", "Content-Type");
    request.httpBody = Data(form);
    return request;
}

void send(const std::optional<URLRequest>& request, Answer answer) {
    if (!request) {
        // Runs on the caller's thread before send returns, unlike an answer from the session.
        answer(std::nullopt, std::nullopt, makeURLError(NSURLErrorBadURL));
        return;
    }
    URLSession::shared()->dataTask(*request, std::move(answer))->resume();
}

} // namespace AccountRequests
