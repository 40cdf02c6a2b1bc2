#pragma once
// Header helpers that web providers use to build their requests: Authorization from a
// credential, Content-Type with a charset, accept headers with qualities, byte ranges and the
// Dropbox argument header. None of them fails: a value they cannot build leaves the request
// as it was.

#include "ArdoFileProvider/Core/ContentMIMEType.h"
#include "Platform/Foundation/Data.h"
#include "Platform/Foundation/Locale.h"
#include "Platform/Foundation/TextEncoding.h"
#include "Platform/Foundation/URLCredential.h"
#include "Platform/Foundation/URLRequest.h"

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

enum class URLRequestAuthenticationType { basic, digest, oAuth1, oAuth2 };

enum class URLRequestEncoding { all, identity, gzip, deflate };
// "*", "identity", "gzip", "deflate".
std::string rawValue(URLRequestEncoding encoding);
// Exactly those four texts (case-sensitive); none for any other.
std::optional<URLRequestEncoding> urlRequestEncoding(std::string_view rawValue);

// oAuth1 -> "OAuth <password>", oAuth2 -> "Bearer <password>" (nothing without a password).
// basic -> "Basic " + Base64("user:password") with ":" removed from the user, but only on an
// https request: over plain http the password waits for the server's challenge instead of
// crossing the network up front. digest sets nothing: a digest answer needs the server's
// challenge, which the session's delegate answers.
void setAuthorization(URLRequest& request, const std::optional<URLCredential>& credential,
                      URLRequestAuthenticationType type);
// "application/json;charset=utf-8"; the bare type without an encoding.
void setContentType(URLRequest& request, const ContentMIMEType& type,
                    std::optional<StringEncoding> encoding = std::nullopt);

// Accept headers; the add forms append to an existing value with ",". A quality is written
// with one decimal (";q=0.8").
void setValue(URLRequest& request, StringEncoding acceptCharset, std::optional<double> quality);
void addValue(URLRequest& request, StringEncoding acceptCharset, std::optional<double> quality);
void setValue(URLRequest& request, URLRequestEncoding acceptEncoding, std::optional<double> quality);
void addValue(URLRequest& request, URLRequestEncoding acceptEncoding, std::optional<double> quality);
void setValue(URLRequest& request, const Locale& acceptLanguage, std::optional<double> quality);
void addValue(URLRequest& request, const Locale& acceptLanguage, std::optional<double> quality);

// "Range": length >= 1 -> "bytes=o-(o+length-1)"; a negative length from an offset >= 1 ->
// "bytes=o-"; length 0, or the whole file, sets nothing.
void setRangeWithOffset(URLRequest& request, int64_t offset, int64_t length);
// "Range" from [lower, upper); upper = INT64_MAX is open-ended.
void setRange(URLRequest& request, int64_t lower, int64_t upper);
// "Content-Range" of [lower, upper) in a body of totalBytes: "bytes 0-99/1000".
void setContentRange(URLRequest& request, int64_t lower, int64_t upper, int64_t totalBytes);
// "Dropbox-API-Arg": compact JSON, non-ASCII escaped, "\/" as "/".
void setDropboxArg(URLRequest& request, const nlohmann::json& argument);

// Every non-ASCII scalar as "\u%04x" (five or six digits above U+FFFF).
std::string asciiEscaped(std::string_view text);
// "0AFF" for the bytes 0x0A 0xFF.
std::string hexString(const Data& bytes);
