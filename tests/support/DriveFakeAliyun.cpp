/*
 * Answers the Aliyun drive's calls from JSON records kept in one vector. The constructor sends
 * each route to serve, which checks the token, content type and body, takes mutex_, and then picks
 * the answer by path. Listing and search share page(), while the calls on a single file first look
 * it up with find(). The helpers find, page and namePath take no lock and rely on the caller
 * holding it; record() locks for itself, so it must not be called from them or from serve once it
 * has locked.
 */
#include "tests/support/DriveFakeAliyun.h"

#include <algorithm>
#include <cstdio>

using nlohmann::json;

namespace {

// A missing key and a value of another type both read as an empty string, so malformed records and
// requests can be compared without an exception from the JSON library.
std::string text(const json& object, const char* key) {
    auto found = object.find(key);
    return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

DriveFake::Response refusal(int status, const std::string& code, const std::string& message) {
    return DriveFake::Response::json(json{{"code", code}, {"message", message}}.dump(), status);
}

} // namespace

AliyunDriveFakeAPI::AliyunDriveFakeAPI(DriveFake& fake, std::string token) : token_(std::move(token)) {
    // The inner handler copies the path pointer, which refers to a constant that lasts for the
    // whole program. It also keeps this, so the object must outlive the serving of requests.
    auto post = [&](const char* path) {
        fake.route("POST", path, [this, path](const DriveFake::Request& request) { return serve(path, request); });
    };
    for (auto path : {listPath, searchPath, getPath, downloadUrlPath, playInfoPath, updatePath, trashPath, deletePath,
                      driveInfoPath, spaceInfoPath, vipInfoPath})
        post(path);
    fake.route("GET", userInfoPath,
               [this](const DriveFake::Request& request) { return serve(userInfoPath, request); });
}

json AliyunDriveFakeAPI::body(const DriveFake::Request& request) {
    // With exceptions turned off, text that does not parse gives a discarded value, which a caller
    // can test with is_discarded().
    return json::parse(request.body, nullptr, false);
}

void AliyunDriveFakeAPI::setDriveInfo(json answer) {
    std::lock_guard lock(mutex_);
    driveInfo_ = std::move(answer);
}

void AliyunDriveFakeAPI::add(json record) {
    std::lock_guard lock(mutex_);
    // Ids are not checked for duplicates: listings show both records, while find() returns the one
    // added first.
    items_.push_back(std::move(record));
}

void AliyunDriveFakeAPI::addFiles(const std::string& driveId, const std::string& parentId, const std::string& prefix,
                                  int count) {
    std::lock_guard lock(mutex_);
    // With the prefix "f" and a count of 3, the ids are f0000, f0001 and f0002 and the sizes 1000,
    // 1001 and 1002, so files can be told apart by size too.
    for (int i = 0; i < count; ++i) {
        char number[16];
        std::snprintf(number, sizeof number, "%04d", i);
        items_.push_back(json{{"file_id", prefix + number},
                              {"drive_id", driveId},
                              {"parent_file_id", parentId},
                              {"name", prefix + number + ".mkv"},
                              {"type", "file"},
                              {"file_extension", "mkv"},
                              {"size", 1000 + i}});
    }
}

// An id is matched within its drive, so two drives may use the same file id. The iterator is
// mutable because serve renames and erases through it, and it is valid only while the lock is held
// and items_ is not resized.
std::vector<json>::iterator AliyunDriveFakeAPI::find(const std::string& driveId, const std::string& fileId) {
    return std::find_if(items_.begin(), items_.end(), [&](const json& item) {
        return text(item, "file_id") == fileId && text(item, "drive_id") == driveId;
    });
}

json AliyunDriveFakeAPI::record(const std::string& driveId, const std::string& fileId) const {
    std::lock_guard lock(mutex_);
    auto found = const_cast<AliyunDriveFakeAPI*>(this)->find(driveId, fileId);
    // Returns a copy, which stays usable after the lock is released; an unknown file gives JSON
    // null, which contains() tests for.
    return found == items_.end() ? json() : *found;
}

bool AliyunDriveFakeAPI::contains(const std::string& driveId, const std::string& fileId) const {
    return !record(driveId, fileId).is_null();
}

void AliyunDriveFakeAPI::setDownloadLink(const std::string& fileId, std::string link) {
    std::lock_guard lock(mutex_);
    // Keyed by the file id alone, so files with the same id on different drives share a link.
    // playInfo_ works the same way.
    links_[fileId] = std::move(link);
}
void AliyunDriveFakeAPI::setPlayInfo(const std::string& fileId, json answer) {
    std::lock_guard lock(mutex_);
    playInfo_[fileId] = std::move(answer);
}
void AliyunDriveFakeAPI::setSpaceInfo(json answer) {
    std::lock_guard lock(mutex_);
    spaceInfo_ = std::move(answer);
}
void AliyunDriveFakeAPI::setUserInfo(json answer) {
    std::lock_guard lock(mutex_);
    userInfo_ = std::move(answer);
}
void AliyunDriveFakeAPI::setVipInfo(json answer) {
    std::lock_guard lock(mutex_);
    vipInfo_ = std::move(answer);
}

void AliyunDriveFakeAPI::failFolder(const std::string& folderId, int status) {
    std::lock_guard lock(mutex_);
    // Stays in force for later requests too, and applies to the folder id on any drive.
    failing_[folderId] = status;
}

// Under the lock.
std::string AliyunDriveFakeAPI::namePath(const std::string& driveId, const std::string& fileId) const {
    std::string path;
    std::string id = fileId;
    // Climbs from the file to the root, putting each name in front: a.mkv inside Movies gives
    // "/a.mkv", then "/Movies/a.mkv", and the result is "root:/Movies/a.mkv". The limit of 64
    // steps ends the climb when records name each other as parents, and an unknown parent ends it
    // early.
    for (int depth = 0; depth < 64 && id != "root"; ++depth) {
        auto found = const_cast<AliyunDriveFakeAPI*>(this)->find(driveId, id);
        if (found == items_.end()) break;
        path = "/" + text(*found, "name") + path;
        id = text(*found, "parent_file_id");
    }
    return "root:" + path;
}

// Under the lock.
DriveFake::Response AliyunDriveFakeAPI::page(const json& ask, const std::string& parentId) {
    if (auto failing = failing_.find(parentId); failing != failing_.end())
        return refusal(failing->second, "InternalError", "The folder cannot be read now.");
    std::string driveId = text(ask, "drive_id");
    // A limit that is absent or not an integer, such as the string "2", counts as 100.
    std::size_t limit = ask.contains("limit") && ask["limit"].is_number_integer() ? ask["limit"].get<std::size_t>() : 100;
    std::size_t offset = 0;
    if (auto marker = text(ask, "marker"); !marker.empty()) {
        // A marker is "m" followed by one to nine digits, the form this function hands out. The
        // length cap keeps the number within the range of stoul, so it cannot throw.
        if (marker[0] != 'm' || marker.size() > 10 ||
            marker.find_first_not_of("0123456789", 1) != std::string::npos || marker.size() == 1)
            return refusal(400, "InvalidParameter.Marker", "The marker is not valid.");
        offset = std::stoul(marker.substr(1));
    }
    json items = json::array();
    std::size_t index = 0;
    bool more = false;
    for (const auto& item : items_) {
        if (text(item, "drive_id") != driveId || text(item, "parent_file_id") != parentId) continue;
        // Counts matching records only, so the offset is a position among this folder's children
        // and not in items_.
        if (index++ < offset) continue;
        // Tested before adding, so more is set only when a further child exists. With 5 children
        // and a limit of 2, the markers are "m2", "m4" and then empty; with 4 children the second
        // page is full but already has an empty marker.
        if (items.size() == limit) {
            more = true;
            break;
        }
        items.push_back(item);
    }
    json answer{{"items", items}, {"next_marker", more ? "m" + std::to_string(offset + limit) : ""}};
    return DriveFake::Response::json(answer.dump());
}

DriveFake::Response AliyunDriveFakeAPI::serve(const std::string& path, const DriveFake::Request& request) {
    // The token is checked before anything else, so a request with several faults gets 401.
    if (request.header("Authorization") != "Bearer " + token_)
        return refusal(401, "AccessTokenInvalid", "AccessToken is invalid. Please sign in again.");
    if (request.method == "POST" && request.header("Content-Type") != "application/json")
        return refusal(415, "UnsupportedMediaType", "The content type must be application/json.");
    // An empty body counts as an empty object, which lets the GET for the user's details through.
    // Text that does not parse gives a discarded value, which is not an object and gets 400.
    json ask = request.body.empty() ? json::object() : json::parse(request.body, nullptr, false);
    if (!ask.is_object()) return refusal(400, "InvalidParameter", "The body is not a JSON object.");
    std::lock_guard lock(mutex_);
    // The account answers come before the file lookup, because these requests name no file.
    if (path == driveInfoPath) return DriveFake::Response::json(driveInfo_.dump());
    if (path == spaceInfoPath) return DriveFake::Response::json(spaceInfo_.dump());
    if (path == userInfoPath) return DriveFake::Response::json(userInfo_.dump());
    if (path == vipInfoPath) return DriveFake::Response::json(vipInfo_.dump());
    if (path == listPath) return page(ask, text(ask, "parent_file_id"));
    if (path == searchPath) {
        // The provider asks only for the children of one folder.
        std::string query = text(ask, "query");
        const std::string prefix = "parent_file_id = '";
        if (!query.starts_with(prefix) || !query.ends_with("'"))
            return refusal(400, "InvalidParameter.Query", "The query is not supported.");
        // Cuts out what stands between the quotes: for "parent_file_id = 'abc'" the prefix takes
        // 18 of 22 characters, and 22 - 18 - 1 leaves the 3 of "abc".
        return page(ask, query.substr(prefix.size(), query.size() - prefix.size() - 1));
    }

    std::string driveId = text(ask, "drive_id"), fileId = text(ask, "file_id");
    auto found = find(driveId, fileId);
    // The root folder needs no record to be fetched. In that case found may be the end iterator,
    // so the branch below must not dereference it for "root".
    bool known = found != items_.end() || (path == getPath && fileId == "root");
    if (!known) return refusal(404, "NotFound.File", "The resource file cannot be found. file not exist");
    if (path == getPath) {
        json answer = fileId == "root" ? json{{"file_id", "root"}, {"drive_id", driveId}, {"name", "root"},
                                              {"type", "folder"}}
                                       : *found;
        answer["name_path"] = namePath(driveId, fileId);
        answer["id_path"] = "root:/" + fileId;
        return DriveFake::Response::json(answer.dump());
    }
    if (path == downloadUrlPath) {
        auto link = links_.find(fileId);
        if (link == links_.end()) return refusal(404, "NotFound.DownloadUrl", "No link for this file.");
        return DriveFake::Response::json(json{{"url", link->second}, {"expiration", "2030-01-01T00:00:00Z"},
                                              {"method", "GET"}}
                                             .dump());
    }
    if (path == playInfoPath) {
        auto info = playInfo_.find(fileId);
        if (info == playInfo_.end())
            return refusal(400, "VideoPreviewWaitAndRetry", "The video is being transcoded. Please retry later.");
        return DriveFake::Response::json(info->second.dump());
    }
    if (path == updatePath) {
        std::string name = text(ask, "name");
        std::string parent = text(*found, "parent_file_id");
        // The file itself is among the records compared, so renaming it to its present name counts
        // as taken as well.
        bool taken = std::any_of(items_.begin(), items_.end(), [&](const json& item) {
            return text(item, "drive_id") == driveId && text(item, "parent_file_id") == parent &&
                   text(item, "name") == name;
        });
        if (name.empty()) return refusal(400, "InvalidParameter.Name", "The name is not valid.");
        // A clash is refused only when the request asks for that; otherwise the rename goes ahead
        // and two children share a name.
        if (taken && text(ask, "check_name_mode") == "refuse")
            return refusal(409, "AlreadyExist.File", "The resource file has already existed.");
        (*found)["name"] = name;
        return DriveFake::Response::json(found->dump());
    }
    // Trashing removes the record just as deleting does, so the file leaves later listings. The
    // two differ in the answer: 202 with the ids here, 204 without a body for a delete.
    if (path == trashPath) {
        auto answer = json{{"drive_id", driveId}, {"file_id", fileId}};
        items_.erase(found);
        return DriveFake::Response::json(answer.dump(), 202);
    }
    items_.erase(found); // delete
    return DriveFake::Response::withStatus(204);
}
