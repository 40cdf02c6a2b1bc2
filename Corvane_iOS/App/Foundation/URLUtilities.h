#pragma once
// Small URL and error helpers of the screens and the URL routing. Stateless; any queue.

#include "Platform/Foundation/NSError.h"
#include "Platform/Foundation/URL.h"

#include <map>
#include <optional>
#include <string>

// The decoded query items: pieces split at "&", then at "="; a piece without "=" or that does not
// decode is skipped; a later key replaces an earlier one; "+" stays "+"; in "a=b=c", a is b.
std::map<std::string, std::string> queryParameters(const URL& url);
// The URL without its query (the fragment stays); none when it cannot be rebuilt.
std::optional<std::string> absoluteStringWithoutQuery(const URL& url);
// A message for a failed connection to a share: a text of the string table for the POSIX
// errors EPERM, EIO, EACCES, EINPROGRESS and ETIMEDOUT, else the error's own description.
std::string fileBrowserMessage(const NSError& error);
