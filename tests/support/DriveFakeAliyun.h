// The Aliyun drive's open API served by a DriveFake: drive info, folder listing and search with
// marker paging, item details, download links, play information, rename, recycle bin, delete,
// space, user and membership, under the API's own paths ("/adrive/v1.0/openFile/list", ...).
// Every request must carry "Authorization: Bearer <token>", and every POST the JSON content
// type; others get 401 or 415 with a code and message body, as the drive answers.
//
//     DriveFake fake;
//     AliyunDriveFakeAPI api(fake, "token-a");
//     api.setDriveInfo({{"default_drive_id", "d1"}, {"backup_drive_id", "d1"}});
//     api.add({{"file_id", "f1"}, {"drive_id", "d1"}, {"parent_file_id", "root"}, {"name", "a.mkv"},
//              {"type", "file"}, {"file_extension", "mkv"}});
//
// Items are kept as the records given, in the order added, and answered as they are (so a test
// can serve trashed or malformed records); listing pages hold at most the request's "limit".
// One-shot failures (429, 5xx, stalls, drops) are scripted on the DriveFake itself. Thread-safe.
#pragma once

#include "tests/support/DriveFake.h"

#include <nlohmann/json.hpp>

#include <map>
#include <mutex>
#include <string>
#include <vector>

class AliyunDriveFakeAPI {
public:
    static constexpr const char* listPath = "/adrive/v1.0/openFile/list";
    static constexpr const char* searchPath = "/adrive/v1.0/openFile/search";
    static constexpr const char* getPath = "/adrive/v1.0/openFile/get";
    static constexpr const char* downloadUrlPath = "/adrive/v1.0/openFile/getDownloadUrl";
    static constexpr const char* playInfoPath = "/adrive/v1.0/openFile/getVideoPreviewPlayInfo";
    static constexpr const char* updatePath = "/adrive/v1.0/openFile/update";
    static constexpr const char* trashPath = "/adrive/v1.0/openFile/recyclebin/trash";
    static constexpr const char* deletePath = "/adrive/v1.0/openFile/delete";
    static constexpr const char* driveInfoPath = "/adrive/v1.0/user/getDriveInfo";
    static constexpr const char* spaceInfoPath = "/adrive/v1.0/user/getSpaceInfo";
    static constexpr const char* userInfoPath = "/oauth/users/info";
    static constexpr const char* vipInfoPath = "/business/v1.0/user/getVipInfo";

    AliyunDriveFakeAPI(DriveFake& fake, std::string token);

    // The getDriveInfo answer.
    void setDriveInfo(nlohmann::json answer);
    // One record; "file_id", "drive_id" and "parent_file_id" place it.
    void add(nlohmann::json record);
    // `count` files "<prefix>0000.mkv", ... in one folder.
    void addFiles(const std::string& driveId, const std::string& parentId, const std::string& prefix, int count);
    nlohmann::json record(const std::string& driveId, const std::string& fileId) const;
    bool contains(const std::string& driveId, const std::string& fileId) const;

    void setDownloadLink(const std::string& fileId, std::string link);
    // The whole getVideoPreviewPlayInfo answer for a file.
    void setPlayInfo(const std::string& fileId, nlohmann::json answer);
    void setSpaceInfo(nlohmann::json answer);
    void setUserInfo(nlohmann::json answer);
    void setVipInfo(nlohmann::json answer);
    // Listing and searching the children of `folderId` answer `status` with a code and message.
    void failFolder(const std::string& folderId, int status);

    // A logged request's JSON body (discarded when it is none).
    static nlohmann::json body(const DriveFake::Request& request);

private:
    DriveFake::Response serve(const std::string& path, const DriveFake::Request& request);
    DriveFake::Response page(const nlohmann::json& ask, const std::string& parentId);
    std::string namePath(const std::string& driveId, const std::string& fileId) const;
    std::vector<nlohmann::json>::iterator find(const std::string& driveId, const std::string& fileId);

    std::string token_;
    mutable std::mutex mutex_;
    nlohmann::json driveInfo_ = nlohmann::json::object();
    std::vector<nlohmann::json> items_;
    std::map<std::string, std::string> links_;
    std::map<std::string, nlohmann::json> playInfo_;
    nlohmann::json spaceInfo_ = nlohmann::json::object();
    nlohmann::json userInfo_ = nlohmann::json::object();
    nlohmann::json vipInfo_ = nlohmann::json::object();
    std::map<std::string, int> failing_;
};
