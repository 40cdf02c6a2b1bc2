#pragma once
// What the two service clients share: their report interface, the subtitle file extensions, the
// file-URL queries, the strict JSON field readers of their answer models, and the last steps of
// a download (the downloaded file delivered, or unpacked and its result delivered).

#include "ArdoSubtitleManager_iOS/SubtitleTypes.h"
#include "Platform/Foundation/URL.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

// Every call carries the ticket its caller gave, so that a report can be matched to its
// request (searches that a newer one replaced, downloads that overlap).
template <class Hit> class SubtitleFetcherDelegateOf {
public:
    virtual ~SubtitleFetcherDelegateOf() = default;
    virtual void searchDidFinish(uint64_t ticket, std::vector<Hit> results) = 0;
    virtual void searchDidFail(uint64_t ticket, SubtitleLoadError error) = 0;
    virtual void downloadDidFinish(uint64_t ticket, std::vector<URL> files) = 0;
    virtual void downloadDidFail(uint64_t ticket, SubtitleLoadError error) = 0;
};

// "srt", "ass", ... : a file is a subtitle when its lower-cased extension is one of them.
const std::vector<std::string>& subtitleFileExtensions();
bool hasSubtitleExtension(const std::string& path);

// False when the value cannot be read.
bool urlIsDirectory(const URL& url);
// The folder's entries without hidden ones, not descending, in the file system's order; none
// when the URL is not a folder or cannot be listed.
std::optional<std::vector<URL>> urlDirectoryContents(const URL& url);

// The file name a download is stored under: the last path component of `suggested`, else of
// the link, else `fallback`; never empty, ".", ".." or with a folder part.
std::string safeFileName(const std::string& suggested, const std::string& link, const std::string& fallback);

// The strict readers of the answer models: a missing or null optional field is none, a value of
// another JSON type throws, so the whole body fails to decode.
struct ModelDecodeError : std::runtime_error {
    using std::runtime_error::runtime_error;
};
namespace modelfield {
std::optional<std::string> text(const nlohmann::json& object, const char* key);
std::optional<int64_t> integer(const nlohmann::json& object, const char* key);
std::optional<double> number(const nlohmann::json& object, const char* key);
const nlohmann::json* object(const nlohmann::json& object, const char* key);
const nlohmann::json* array(const nlohmann::json& object, const char* key);
template <class T> T required(std::optional<T> value, const char* key) {
    if (!value) throw ModelDecodeError(std::string("missing key ") + key);
    return *value;
}
inline const nlohmann::json& required(const nlohmann::json* value, const char* key) {
    if (!value) throw ModelDecodeError(std::string("missing key ") + key);
    return *value;
}
void expectObject(const nlohmann::json& value);
} // namespace modelfield

// The end of a download at `path` inside its folder: a subtitle file is delivered as it is;
// anything else is unpacked beside it and the result delivered (the archive then deleted), or
// NoResult / UnarchiveFail. `log` prints the service's lines.
void deliverDownloadedFile(const std::string& path, std::function<void(std::vector<URL>)> finished,
                           std::function<void(SubtitleLoadError)> failed, std::function<void(const std::string&)> log);
// Only the unpacking half, for a file that is known not to be a subtitle.
void dealZipFile(const std::string& archivePath, std::function<void(std::vector<URL>)> finished,
                 std::function<void(SubtitleLoadError)> failed, std::function<void(const std::string&)> log);

// What a service may make a client hold: an answer (a search, a link) in memory, and a
// downloaded subtitle file or pack on disk. Past either the load fails with the session's
// NSURLErrorDataLengthExceedsMaximum, whose description names the bound. A download is a small
// answer too: the session's answer deadline ends one that trickles, as it does a search.
inline constexpr int64_t kSubtitleAnswerBytes = int64_t(16) << 20;
inline constexpr int64_t kSubtitleDownloadBytes = int64_t(64) << 20;
template <class Task> std::shared_ptr<Task> withBound(std::shared_ptr<Task> task, int64_t bytes) {
    task->setMaximumBufferedBodyBytes(bytes);
    task->setBoundsAnswer(true);
    return task;
}

// Prints one diagnostic line with every occurrence of the secrets replaced.
void printRedacted(const std::string& line, const std::vector<std::string>& secrets);
