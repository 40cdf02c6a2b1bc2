#pragma once
// Small pieces shared by the sign-in and token requests: escaping, query reading, JSON answers
// and the masking of token values in answers that are logged.

#include "Corvane_iOS/Accounts/OAuth2Client.h"
#include "Platform/Foundation/Data.h"
#include "Platform/Foundation/HTTPURLResponse.h"
#include "Platform/Foundation/NSError.h"
#include "Platform/Foundation/URLRequest.h"

#include <nlohmann/json_fwd.hpp>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace AccountRequests {

// Every byte but ASCII letters, digits and `keep` written as "%" and two upper-case hex digits.
std::string percentEncoded(std::string_view text, std::string_view keep = {});
// The decoded name-value pairs of a URL's query (after "?", before "#"), in order; "+" is a space.
std::vector<std::pair<std::string, std::string>> queryItems(const std::string& url);
std::optional<std::string> queryItem(const std::string& url, const std::string& name);

// The body as a JSON value; a discarded value when it is not JSON.
nlohmann::json jsonBody(const std::optional<Data>& data);
// The JSON text with the values of "access_token", "refresh_token", "accessToken" and
// "refreshToken" (at any depth) masked, for a log line.
std::string maskedTokens(const nlohmann::json& value);

// The token endpoint's answer: a credential from a 2xx JSON object with a text "access_token"
// ("refresh_token" empty when absent; the expiry now plus "expires_in", a number or numeric
// text, none without it); otherwise an error naming the status and the answer's "error".
OAuth2Result readTokenAnswer(int status, const std::string& body);

// A request with a JSON or form body (or none), a 60 s time-out and the default cache policy;
// none when the address is no URL.
std::optional<URLRequest> jsonRequest(const std::string& url, const std::string& method,
                                      const std::optional<std::string>& json);
std::optional<URLRequest> formRequest(const std::string& url, const std::string& form);

using Answer =
    std::function<void(std::optional<Data>, std::optional<HTTPURLResponse>, std::optional<NSError>)>;
// Sends with the shared URL session; the answer comes on its delegate queue. No request: the
// answer is a bad-URL error, at once.
void send(const std::optional<URLRequest>& request, Answer answer);

} // namespace AccountRequests
