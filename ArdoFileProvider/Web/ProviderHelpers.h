#pragma once
// Small helpers the providers share: platform error values, facts about local files, a clock
// text for durations, writing a buffer to an output stream and reading a small XML answer.

#include "Platform/Foundation/Data.h"
#include "Platform/Foundation/NSError.h"
#include "Platform/Foundation/OutputStream.h"
#include "Platform/Foundation/URL.h"
#include "Platform/Foundation/URLError.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>

// An NSURLErrorDomain error; with a URL, its user info names it under NSURLErrorKey,
// "NSErrorFailingURLKey" and NSURLErrorFailingURLStringErrorKey.
NSError urlError(long code, const std::optional<URL>& url);
inline constexpr const char* NSURLErrorFailingURLErrorKey = "NSErrorFailingURLKey";
// An NSCocoaErrorDomain error; with a path, under NSFilePathErrorKey.
NSError cocoaError(long code, const std::optional<std::string>& path);

// The size of the local regular file, -1 when unknown.
int64_t fileSize(const URL& fileURL);
// Whether the local item is a folder; false when unknown.
bool isDirectory(const URL& fileURL);

// "0:05", "1:05", "1:02:05"; "0:00" for NaN, infinities and values beyond 2^31 seconds.
std::string shortDurationString(double seconds);

// Hands the whole buffer to the stream in one write and returns the count it took (possibly
// fewer: the caller writes the rest). A failed write is the stream's error, or POSIX EIO
// when the stream has none.
Result<long> write(OutputStream& stream, const Data& data);

// Element name to text for a small flat XML answer; empty for a document that does not parse.
std::map<std::string, std::string> parseXMLSynchronously(const Data& data);
