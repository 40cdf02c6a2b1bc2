/*
 * Reads answer bodies into plain values, with no network access and no state of its own. A body
 * goes through parse() first, and the reader then looks up the fields it needs in the resulting
 * object. AliyunDriveFileProvider calls drives() for its drive list and page() once per listing
 * page. A result of none means the body could not be used, while an empty list means it was read
 * and held nothing to show.
 */
#include "ArdoFileProvider/Drives/AliyunDriveAnswer.h"

#include "ArdoFileProvider/Drives/AliyunJSON.h"

#include <nlohmann/json.hpp>

namespace AliyunDriveAnswer {

using nlohmann::json;
using namespace AliyunJSON;

std::optional<std::vector<AliyunDriveDisk>> drives(const std::optional<Data>& body) {
    auto answer = parse(body);
    if (!answer.is_object()) return std::nullopt;
    std::vector<AliyunDriveDisk> list;
    if (auto backup = nonEmptyText(answer, "backup_drive_id")) list.emplace_back(AliyunDriveType::BackUp, *backup);
    if (auto resource = nonEmptyText(answer, "resource_drive_id"))
        list.emplace_back(AliyunDriveType::Resource, *resource);
    // An answer that names no drive under the three keys still returns an empty list, not none, so
    // getDriveInfo reports success with zero drives.
    if (list.empty())
        if (auto fallback = nonEmptyText(answer, "default_drive_id"))
            list.emplace_back(AliyunDriveType::BackUp, *fallback);
    return list;
}

std::optional<Page> page(const std::optional<Data>& body, const std::optional<std::string>& parentPath) {
    auto answer = parse(body);
    if (!answer.is_object()) return std::nullopt;
    auto items = answer.find("items");
    if (items == answer.end() || !items->is_array()) return std::nullopt;
    Page result;
    for (const auto& element : *items)
        if (auto item = AliyunDriveFileObject::make(element, parentPath)) result.items.push_back(std::move(item));
    result.nextMarker = nonEmptyText(answer, "next_marker");
    return result;
}

namespace {

bool onlyObjects(const json& list) {
    if (!list.is_array()) return false;
    for (const auto& element : list)
        if (!element.is_object()) return false;
    return true;
}

// Text other than "running" or "failed", and a missing status too, ends up as finished, so
// playInfo keeps a task that carries no status.
CloudDriveStatus status(const json& task) {
    auto text = AliyunJSON::text(task, "status");
    if (text == "running") return CloudDriveStatus::running;
    if (text == "failed") return CloudDriveStatus::failed;
    return CloudDriveStatus::finished;
}

} // namespace

std::optional<PlayInfo> playInfo(const std::optional<Data>& body) {
    auto answer = parse(body);
    if (!answer.is_object()) return std::nullopt;
    PlayInfo result;
    auto info = answer.find("video_preview_play_info");
    if (info == answer.end()) return result;
    if (!info->is_object()) return std::nullopt;
    auto tasks = info->find("live_transcoding_task_list");
    if (tasks == info->end()) return result;
    // One element that is no object rejects the whole answer here; in the subtitle list below it
    // merely costs the subtitles.
    if (!onlyObjects(*tasks)) return std::nullopt;
    for (const auto& task : *tasks) {
        auto templateId = text(task, "template_id");
        if (!templateId) continue;
        std::optional<URL> url;
        // A missing or unparsable link leaves `url` none and the source is still listed, whereas a
        // subtitle without a URL is dropped.
        if (auto link = nonEmptyText(task, "url")) url = URL::string(*link);
        CloudDriveMediaSource source(*templateId, url, *templateId, integer(task, "template_width"),
                                     integer(task, "template_height"), status(task), CloudDriveMediaSourceDrive::aliyun,
                                     nonEmptyText(task, "description"), false);
        if (source.status == CloudDriveStatus::finished) result.sources.push_back(std::move(source));
    }
    auto subtitles = info->find("live_transcoding_subtitle_task_list");
    if (subtitles == info->end() || !onlyObjects(*subtitles)) return result;
    for (const auto& task : *subtitles) {
        // Stricter than status(): a task without a status differs from "finished" and is skipped.
        if (text(task, "status") != "finished") continue;
        auto link = text(task, "url");
        auto url = link ? URL::string(*link) : std::nullopt;
        if (!url) continue;
        result.subtitles.push_back(CloudDriveSubtitle{*url, CloudDriveStatus::finished, text(task, "language")});
    }
    return result;
}

std::optional<std::string> downloadURL(const std::optional<Data>& body) {
    return text(parse(body), "url");
}

std::optional<Space> space(const std::optional<Data>& body) {
    auto answer = parse(body);
    auto info = answer.is_object() ? answer.find("personal_space_info") : answer.end();
    if (!answer.is_object() || info == answer.end() || !info->is_object()) return std::nullopt;
    // Checks the whole object, not just the two sizes read below: {"total_size": 10, "note": "x"}
    // gives none. An absent size passes and leaves its field none.
    for (const auto& [key, value] : info->items())
        if (!value.is_number_integer()) return std::nullopt;
    return Space{integer<int64_t>(*info, "total_size"), integer<int64_t>(*info, "used_size")};
}

} // namespace AliyunDriveAnswer
