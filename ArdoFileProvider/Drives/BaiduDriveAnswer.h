#pragma once
// Readings of the Baidu drive's answers. Lenient: a missing or mistyped value counts as absent.

#include "ArdoFileProvider/Drives/BaiduDriveFileObject.h"
#include "ArdoFileProvider/Drives/BaiduVipType.h"
#include "Platform/Foundation/Data.h"
#include "Platform/Foundation/NSError.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace BaiduDriveAnswer {

inline constexpr const char* apiErrorDomain = "baidu api error";
inline constexpr const char* streamErrorDomain = "stream error";
inline constexpr const char* unknownErrorDomain = "unknown error";

struct Page {
    std::vector<std::shared_ptr<BaiduDriveFileObject>> items; // the entries that make a record
    std::size_t entryCount = 0;                               // every element of "list"
    std::optional<int64_t> nextCursor;                        // "has_more" 1 with an integer "cursor"
};
// A JSON object with a "list" array; none otherwise.
std::optional<Page> page(const std::optional<Data>& body);
// The same in two steps, so that the next page can be asked for before the entries are read:
// the answer when it is a JSON object with a "list" array, its next cursor, then its records.
std::optional<nlohmann::json> listAnswer(const std::optional<Data>& body);
std::optional<int64_t> nextCursor(const nlohmann::json& answer);
std::vector<std::shared_ptr<BaiduDriveFileObject>> records(const nlohmann::json& answer);

// What a quick pass over a listing answer's text tells before it is parsed: its next cursor (as
// nextCursor() reads it) and the integer "fs_id" of each object in "list", in order. Last of a
// repeated key wins, as in the parse; escaped key texts are not matched. None when the text is
// not one JSON object whose strings end and brackets pair. Only a hint: the values inside are
// not checked, so the parse may still fail or read otherwise, and the parse decides.
struct PageHint {
    std::optional<int64_t> nextCursor;
    std::vector<int64_t> ids;
};
std::optional<PageHint> pageHint(const std::optional<Data>& body);
// The first element of "list" when it makes a record.
std::shared_ptr<BaiduDriveFileObject> firstItem(const std::optional<Data>& body);
// The integer "errno" of a JSON object answer.
std::optional<long> errorNumber(const std::optional<Data>& body);
// NSError("baidu api error", errno) for a non-zero errno.
std::optional<NSError> refusal(const std::optional<Data>& body);

// The account's "baidu_name"; the outer none when the body is no JSON object.
std::optional<std::optional<std::string>> userName(const std::optional<Data>& body);
std::optional<BaiduVipType> vipType(const std::optional<Data>& body);

// The verdict on a streaming answer (none: the playlist came). `status` is none without an
// HTTP response.
std::optional<NSError> streamingFailure(std::optional<int> status,
                                        const std::optional<std::string>& contentType,
                                        const std::optional<Data>& body);

} // namespace BaiduDriveAnswer
