/*
 * Classifies media URLs by scheme and extension, and fetches their bytes, text or files through
 * the shared URL session. The fetchers build on each other: user-agent overloads turn the value
 * into headers, overloads without a limit pass -1, and urlString decodes what urlData delivers.
 * HTTP results arrive through the session's handler, while a file URL given to urlData or
 * urlString completes before the call returns. Failures reach the completion as an error Result,
 * and a status outside 200 to 299 is one of them.
 */
#include "KZPlayerCore/Core/URLHelpers.h"

#include "Platform/Foundation/FileManager.h"
#include "Platform/Foundation/HTTPURLResponse.h"
#include "Platform/Foundation/StringCompare.h"
#include "Platform/Foundation/TemporaryFile.h"
#include "Platform/Foundation/URLError.h"
#include "Platform/Foundation/URLRequest.h"
#include "Platform/Foundation/URLSession.h"

#include <filesystem>
#include <set>

namespace {

std::string lowerExtension(const URL& url) {
    return lowercased(url.pathExtension());
}

// Local types by extension: the file system keeps no type identifier here.
const std::set<std::string>& movieExtensions() {
    static const std::set<std::string> s = {"3g2", "3gp", "asf", "avi", "divx", "dv", "f4v", "flv", "m2t", "m2ts",
                                            "m2v", "m4v", "mkv", "mk3d", "mov", "mp4", "mpe", "mpeg", "mpg", "mts",
                                            "mxf", "ogm", "ogv", "qt", "rm", "rmvb", "tp", "trp", "ts", "vob", "webm",
                                            "wmv", "wtv"};
    return s;
}

const std::set<std::string>& audioExtensions() {
    static const std::set<std::string> s = {"aac", "ac3", "aif", "aifc", "aiff", "alac", "amr", "ape", "au", "caf",
                                            "dts", "eac3", "flac", "m4a", "m4b", "mka", "mp2", "mp3", "oga", "ogg",
                                            "opus", "ra", "snd", "tta", "wav", "weba", "wma", "wv"};
    return s;
}

// Needs an existing regular file, so a remote URL, a folder or a missing file is neither movie nor
// audio, whatever its extension. The error code overload keeps a failing lookup from throwing; it
// just gives false.
bool localFileOfType(const URL& url, const std::set<std::string>& extensions) {
    if (!url.isFileURL()) return false;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(url.path(), ec)) return false;
    return extensions.count(lowerExtension(url)) > 0;
}

URLRequest makeRequest(const URL& url, const HTTPHeaders& headers) {
    URLRequest request(url, URLRequest::CachePolicy::useProtocolCachePolicy, 60);
    // setValue takes the value first and the field name second.
    for (const auto& [field, value] : headers) request.setValue(value, field);
    return request;
}

// No response at all counts as a failure too.
bool isSuccess(const std::optional<HTTPURLResponse>& response) {
    return response && response->statusCode >= 200 && response->statusCode <= 299;
}

NSError badServerResponse(const URL& url) {
    return makeURLError(NSURLErrorBadServerResponse, url.redactedString());
}

// The server's suggested name is used only if safeFileName accepts it. Otherwise the name is that
// of the temporary file, so the result may lack the extension the resource had.
std::string fileNameFor(const std::optional<HTTPURLResponse>& response, const URL& file) {
    if (response)
        if (auto suggested = response->suggestedFilename())
            if (auto safe = safeFileName(*suggested)) return *safe;
    return file.lastPathComponent();
}

// Moves the session's temporary file (removed when its handler returns) to a private file of
// our own; the name comes from mkstemp in the container's private tmp folder.
Result<URL> keepDownloadedFile(const URL& location) {
    auto target = TemporaryFile::create({}, "download_", {}, false);
    if (!target) return target.error();
    // From here on the path is this function's to clean up, since the TemporaryFile has given it
    // up.
    std::string path = target->release();
    std::error_code ec;
    std::filesystem::rename(location.path(), path, ec);
    if (ec) {
        ec.clear();
        // A rename cannot cross file systems, so a copy is the fallback. It must be allowed to
        // overwrite, because mkstemp has already created a file under that name. The copied
        // original is left to the session, which removes it.
        std::filesystem::copy_file(location.path(), path, std::filesystem::copy_options::overwrite_existing, ec);
        if (ec) {
            // Otherwise the empty or partly written target would stay behind.
            std::filesystem::remove(path, ec);
            return makeURLError(NSURLErrorCannotMoveFile, location.path());
        }
    }
    return URL::fileURLWithPath(path, false);
}

// Without a user agent the header is still set, with an empty value; urlDownloadTemporarily
// differs and leaves the header out.
HTTPHeaders userAgentHeaders(const std::optional<std::string>& userAgent) {
    return {{"User-Agent", userAgent.value_or("")}};
}

}  // namespace

bool isPossibleISO(const URL& url) {
    if (lowerExtension(url) == "iso") return true;
    // Looks at the whole URL, so ".iso" inside a query or in the middle of a path counts as well.
    // Unlike the extension test above, this one is case-sensitive.
    return url.absoluteString().find(".iso") != std::string::npos;
}

bool isMovie(const URL& url) {
    return localFileOfType(url, movieExtensions());
}

bool isAudio(const URL& url) {
    return localFileOfType(url, audioExtensions());
}

bool isSMB(const URL& url) {
    return url.scheme() == "smb";
}

bool isHTTP(const URL& url) {
    auto scheme = url.scheme();
    return scheme == "http" || scheme == "https";
}

// The scheme matters as well as the extension: a local m3u8 file is not HLS here.
bool isHLS(const URL& url) {
    return isHTTP(url) && lowerExtension(url) == "m3u8";
}

bool isSubtitle(const URL& url) {
    auto ext = lowerExtension(url);
    return ext == "srt" || ext == "ass" || ext == "ssa" || ext == "vtt";
}

// Playlists are excluded along with local files. Any other scheme passes, not only HTTP.
bool supportsPreload(const URL& url) {
    auto ext = lowerExtension(url);
    return !url.isFileURL() && ext != "m3u" && ext != "m3u8";
}

// A file URL gives its plain path without the scheme; others give the full URL text.
std::string cString(const URL& url) {
    return url.isFileURL() ? url.path() : url.absoluteString();
}

std::optional<URLComponents> components(const URL& url) {
    return URLComponents::string(url.absoluteString());
}

// Keeps what follows the last slash or backslash, so "../../a.srt" becomes "a.srt" and the name
// cannot lead into another folder. A name that ends in a separator leaves nothing and is refused,
// as are hidden names and names with control characters.
std::optional<std::string> safeFileName(const std::string& suggested) {
    size_t slash = suggested.find_last_of("/\\");
    std::string name = slash == std::string::npos ? suggested : suggested.substr(slash + 1);
    if (name.empty() || name == "." || name == ".." || name[0] == '.') return std::nullopt;
    // Read as unsigned, so UTF-8 bytes from 0x80 up are not negative and pass the test.
    for (unsigned char c : name)
        if (c < 0x20 || c == 0x7F) return std::nullopt;
    return name;
}

void urlData(const URL& url, const HTTPHeaders& headers, std::function<void(Result<Data>)> completion) {
    urlData(url, headers, -1, std::move(completion));
}

// A negative maximumBytes means no limit. The limit is inclusive: with 100, a file of 100 bytes is
// read and one of 101 is refused before any of it is loaded.
void urlData(const URL& url, const HTTPHeaders& headers, int64_t maximumBytes,
             std::function<void(Result<Data>)> completion) {
    if (url.isFileURL()) {
        std::error_code ec;
        auto size = std::filesystem::file_size(url.path(), ec);
        // The sign is tested before the cast, as -1 would turn into a huge unsigned number. If the
        // size cannot be found, the check is skipped and readFile decides the outcome.
        if (!ec && maximumBytes >= 0 && size > uintmax_t(maximumBytes)) {
            auto error = makeURLError(NSURLErrorDataLengthExceedsMaximum, url.redactedString());
            error.userInfo[NSLocalizedDescriptionKey] = "The file holds " + std::to_string(size) +
                                                        " bytes, more than the " + std::to_string(maximumBytes) +
                                                        " bytes it may hold to be read.";
            error.userInfo[URLErrorLimitKey] = std::to_string(maximumBytes);
            completion(error);
            return;
        }
        completion(FileManager::defaultManager().readFile(url.path()));
        return;
    }
    // Schemes other than file, http and https end here, with the completion called before the
    // return.
    if (!isHTTP(url)) {
        completion(makeURLError(NSURLErrorUnsupportedURL, url.redactedString()));
        return;
    }
    auto task = URLSession::shared()->dataTask(
        makeRequest(url, headers),
        [url, completion](std::optional<Data> body, std::optional<HTTPURLResponse> response, std::optional<NSError> error) {
            // The transport error goes first, so that it is not hidden behind the general
            // bad-response error.
            if (error) return completion(*error);
            // An error page is not the resource.
            if (!isSuccess(response)) return completion(badServerResponse(url));
            // A successful response without a body is an empty resource, not an error.
            completion(body ? std::move(*body) : Data());
        });
    // Set before resume, which starts the loading.
    if (maximumBytes >= 0) task->setMaximumBufferedBodyBytes(maximumBytes);
    task->resume();
}

void urlData(const URL& url, const std::optional<std::string>& userAgent, std::function<void(Result<Data>)> completion) {
    urlData(url, userAgentHeaders(userAgent), std::move(completion));
}

void urlString(const URL& url, const HTTPHeaders& headers, std::optional<StringEncoding> encoding,
            std::function<void(Result<std::optional<std::string>>)> completion) {
    urlString(url, headers, encoding, -1, std::move(completion));
}

// The result has three outcomes: an error when the bytes could not be fetched, a text, or a
// success holding no text when the bytes fit none of the encodings tried.
void urlString(const URL& url, const HTTPHeaders& headers, std::optional<StringEncoding> encoding,
               int64_t maximumBytes, std::function<void(Result<std::optional<std::string>>)> completion) {
    urlData(url, headers, maximumBytes, [encoding, completion](Result<Data> bytes) {
        if (!bytes) return completion(bytes.error());
        // Without a given encoding, a byte-order mark, valid UTF-8 or uchardet's guess decides
        // first: Windows-1252 or GBK text also decodes as Big5, into the wrong characters.
        if (!encoding) {
            // A detected encoding that then fails to decode is not final; the fixed list below
            // still gets its turn.
            if (auto detected = detectEncoding(*bytes))
                if (auto text = decode(*bytes, *detected)) {
                    // A byte-order mark tells the encoding; it is not part of the text.
                    if (text->rfind("\xEF\xBB\xBF", 0) == 0) text->erase(0, 3);
                    return completion(std::optional<std::string>(std::move(*text)));
                }
        }
        // The first encoding that decodes wins, so the order matters: the caller's encoding, or
        // UTF-8 without one, comes before the guesses. Bytes valid in both Big5 and GB18030 come
        // out as Big5.
        for (StringEncoding e :
             {encoding.value_or(StringEncoding::utf8), big5StringEncoding, gb18030StringEncoding, StringEncoding::utf16}) {
            if (auto text = decode(*bytes, e)) return completion(std::optional<std::string>(std::move(*text)));
        }
        completion(std::optional<std::string>());
    });
}

void urlString(const URL& url, const std::optional<std::string>& userAgent, std::optional<StringEncoding> encoding,
            std::function<void(Result<std::optional<std::string>>)> completion) {
    urlString(url, userAgentHeaders(userAgent), encoding, std::move(completion));
}

// The file handed to the completion has been moved out of the session's temporary place, so it
// outlives the handler. Nothing here deletes it later; that is left to the receiver.
void urlDownload(const URL& url, const HTTPHeaders& headers, std::function<void(Result<DownloadedFile>)> completion) {
    auto task = URLSession::shared()->downloadTask(
        makeRequest(url, headers),
        [url, completion](std::optional<URL> location, std::optional<HTTPURLResponse> response,
                          std::optional<NSError> error) {
            if (error) return completion(*error);
            if (!location || !isSuccess(response)) return completion(badServerResponse(url));
            // Must happen inside the handler, while the session's file still exists.
            auto kept = keepDownloadedFile(*location);
            if (!kept) return completion(kept.error());
            completion(DownloadedFile{fileNameFor(response, *kept), *kept});
        });
    task->resume();
}

void urlDownload(const URL& url, const std::optional<std::string>& userAgent,
              std::function<void(Result<DownloadedFile>)> completion) {
    urlDownload(url, userAgentHeaders(userAgent), std::move(completion));
}

// Hands out the session's own temporary file without moving it. The file goes when the handler
// returns, so the completion has to read or move it before returning and must not keep the URL for
// later.
void urlDownloadTemporarily(const URL& url, const std::optional<std::string>& userAgent,
                         std::function<void(Result<DownloadedFile>)> completion) {
    HTTPHeaders headers;
    if (userAgent) headers["User-Agent"] = *userAgent;
    auto task = URLSession::shared()->downloadTask(
        makeRequest(url, headers),
        [url, completion](std::optional<URL> location, std::optional<HTTPURLResponse> response,
                          std::optional<NSError> error) {
            if (error) return completion(*error);
            if (!location || !isSuccess(response)) return completion(badServerResponse(url));
            // With no usable suggested name, the name comes from the session's temporary file.
            completion(DownloadedFile{fileNameFor(response, *location), *location});
        });
    task->resume();
}
