/*
 * Adds the headers that identify and sign a request. The current-time overload supplies the
 * milliseconds and calls the other, which builds the signed text, hashes it and adds the result
 * last. URL and method must be final before signing.
 */
#include "ArdoFileProvider/Drives/Drive189Sign.h"

#include "ArdoFileProvider/Web/URLRequestHelpers.h"
#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/UUID.h"
#include "Platform/Security/Crypto.h"

#include <cmath>

std::string Drive189Sign::signedText(const std::string& accessToken, const std::string& method,
                                     const std::string& requestURI, const std::string& date) {
    return "AccessToken=" + accessToken + "&Operate=" + method + "&RequestURI=" + requestURI + "&Date=" + date;
}

std::string Drive189Sign::signature(const std::string& text, const std::string& appSecret) {
    return hexString(Data(Crypto::hmacSHA1(appSecret, text)));
}

void Drive189Sign::sign(URLRequest& request, const std::string& accessToken, const std::string& appSecret,
                        const std::string& host, int64_t millis) {
    // One text serves both the Date header and the signed text, which must agree.
    std::string date = std::to_string(millis);
    request.addValue(accessToken, "AccessToken");
    request.addValue(date, "Date");
    request.addValue(UUID().uuidString(), "X-Request-ID");
    request.addValue("application/json;charset=UTF-8", "Accept");
    request.addValue(host, "Host");
    // Only the path is signed, without host or query; a request without a URL signs an empty path.
    std::string path = request.url ? request.url->path() : std::string();
    request.addValue(signature(signedText(accessToken, request.httpMethod, path, date), appSecret), "Signature");
}

void Drive189Sign::sign(URLRequest& request, const std::string& accessToken, const std::string& appSecret,
                        const std::string& host) {
    sign(request, accessToken, appSecret, host,
         static_cast<int64_t>(std::floor(Date::now().secondsSince1970 * 1000)));
}
