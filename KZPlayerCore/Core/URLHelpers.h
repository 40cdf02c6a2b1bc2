#pragma once
// Media locations: classification, the text FFmpeg opens, and fetches with caller-given HTTP
// headers through URLSession::shared(). Every operation may be called on any thread; the
// fetches complete on the shared session's callback queue, never on the main thread, and
// complete exactly once, with the result or an error.

#include "Platform/Foundation/Data.h"
#include "Platform/Foundation/NSError.h"
#include "Platform/Foundation/TextEncoding.h"
#include "Platform/Foundation/URL.h"
#include "Platform/Foundation/URLComponents.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

// The extension is "iso" (any case), or the text contains ".iso" (exact case) anywhere.
bool isPossibleISO(const URL& url);
// A local file whose type is a movie / an audio type. Always false for remote URLs.
bool isMovie(const URL& url);
bool isAudio(const URL& url);
// Scheme exactly "smb".
bool isSMB(const URL& url);
// Scheme exactly "http" or "https".
bool isHTTP(const URL& url);
// HTTP(S) with the extension "m3u8" (any case).
bool isHLS(const URL& url);
// Extension srt, ass, ssa or vtt (any case).
bool isSubtitle(const URL& url);
// Not a file URL, and not an m3u/m3u8 playlist.
bool supportsPreload(const URL& url);
// What FFmpeg opens: a file URL's path, any other URL's absolute text.
std::string cString(const URL& url);
std::optional<URLComponents> components(const URL& url);

// Shared text encodings of the subtitle loaders.
inline constexpr StringEncoding big5StringEncoding = StringEncoding::big5;
inline constexpr StringEncoding gb18030StringEncoding = StringEncoding::gb18030;

using HTTPHeaders = std::map<std::string, std::string>;

struct DownloadedFile {
    // The server's suggested name reduced to a safe base name, else the temporary file's name.
    std::string fileName;
    URL fileURL;
};

// The bytes of a file URL, or of an HTTP(S) resource answered with a 2xx status; any other
// status fails with a bad-server-response URL error, as does a scheme that cannot be fetched.
// Requests use the protocol's cache rules and a 60 s timeout.
void urlData(const URL& url, const HTTPHeaders& headers, std::function<void(Result<Data>)> completion);
// At most `maximumBytes` (-1: no bound of its own): a larger file, or an answer past it, fails
// with NSURLErrorDataLengthExceedsMaximum, its description naming the bound, before it is held.
void urlData(const URL& url, const HTTPHeaders& headers, int64_t maximumBytes,
             std::function<void(Result<Data>)> completion);
// With a "User-Agent" field, empty when none is given.
void urlData(const URL& url, const std::optional<std::string>& userAgent, std::function<void(Result<Data>)> completion);

// The resource as text: the given encoding, else the detected one (byte-order mark, UTF-8,
// uchardet); then UTF-8, Big5, GB 18030, UTF-16; none when no encoding decodes it.
void urlString(const URL& url, const HTTPHeaders& headers, std::optional<StringEncoding> encoding,
            std::function<void(Result<std::optional<std::string>>)> completion);
void urlString(const URL& url, const HTTPHeaders& headers, std::optional<StringEncoding> encoding,
               int64_t maximumBytes, std::function<void(Result<std::optional<std::string>>)> completion);
void urlString(const URL& url, const std::optional<std::string>& userAgent, std::optional<StringEncoding> encoding,
            std::function<void(Result<std::optional<std::string>>)> completion);

// Downloads to a private temporary file that then belongs to the caller (move or delete it).
// A non-2xx answer fails with a bad-server-response URL error.
void urlDownload(const URL& url, const HTTPHeaders& headers, std::function<void(Result<DownloadedFile>)> completion);
void urlDownload(const URL& url, const std::optional<std::string>& userAgent,
              std::function<void(Result<DownloadedFile>)> completion);
// Like the above, but the "User-Agent" field is only set when one is given, and the file is
// removed when the completion returns: move or copy it inside the completion.
void urlDownloadTemporarily(const URL& url, const std::optional<std::string>& userAgent,
                         std::function<void(Result<DownloadedFile>)> completion);

// A server-suggested file name made safe to use as a path component: the part after the last
// "/" or "\", or none when that is empty, ".", "..", hidden or holds control characters.
std::optional<std::string> safeFileName(const std::string& suggested);
