#pragma once
// Percent-encoding of UTF-8 text.

#include "Platform/Foundation/CharacterSet.h"

#include <optional>
#include <string>
#include <string_view>

// Every byte of a character outside `allowed` becomes "%XX" (upper-case hex).
// Invalid UTF-8 input gives nullopt.
std::optional<std::string> addingPercentEncoding(std::string_view text, const CharacterSet& allowed);
// Decodes every "%XX". A malformed escape or a result that is not valid UTF-8
// gives nullopt.
std::optional<std::string> removingPercentEncoding(std::string_view text);

// The bytes of `text` as one path segment: every byte but the unreserved ones and
// "!$&'()*+,=:@" becomes "%XX" ("/", "?", "#", "%", ";", spaces, non-ASCII), and a segment of
// dots only ("." and "..", which resolve against the path) has its dots escaped. For outside
// values (a server's item ids) that go into an address's path.
std::string percentEncodedPathSegment(std::string_view text);

// Every byte but the unreserved ones (letters, digits, "-", "_", ".", "~") and those in
// `alsoKeep` becomes "%XX", so that a value keeps its meaning wherever it is placed: "+", "&",
// "=", "#", "%" and spaces arrive as typed. Works on bytes; any input is accepted.
std::string percentEncodedUnreserved(std::string_view text, std::string_view alsoKeep = {});
