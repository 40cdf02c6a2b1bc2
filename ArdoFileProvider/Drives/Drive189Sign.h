#pragma once
// The signature every 189 open-API request carries. The headers AccessToken, Date (epoch
// milliseconds, not an HTTP date), X-Request-ID, Accept, Host and Signature are added; the
// signature is HMAC-SHA1, keyed with the app secret's characters, over
// "AccessToken=<token>&Operate=<method>&RequestURI=<path>&Date=<millis>", in upper-case hex.
// The secret and the token never go into a log line.

#include "Platform/Foundation/URLRequest.h"

#include <cstdint>
#include <string>

class Drive189Sign {
public:
    // Signs `request` (URL and method set) for `host` (the Host header) at `millis`.
    static void sign(URLRequest& request, const std::string& accessToken, const std::string& appSecret,
                     const std::string& host, int64_t millis);
    // The same at the current time.
    static void sign(URLRequest& request, const std::string& accessToken, const std::string& appSecret,
                     const std::string& host);

    static std::string signedText(const std::string& accessToken, const std::string& method,
                                  const std::string& requestURI, const std::string& date);
    // 40 upper-case hex digits.
    static std::string signature(const std::string& text, const std::string& appSecret);
};
