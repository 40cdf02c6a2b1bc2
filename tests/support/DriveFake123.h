// The 123 drive's open API served by a DriveFake: folder pages (/api/v2/file/list, "lastFileId"
// paging, trashed items listed as the drive lists them), item details (/api/v1/file/detail),
// download links (/api/v1/file/download_info, pointing at the fake's "/download/<id>"), play
// sources (/api/v1/video/transcode/list), the account (/api/v1/user/info), and trash, delete
// and rename with JSON bodies. Every answer is {"code", "message", "data"}; a request without
// the bearer token gets HTTP 401, one without "Platform: open_platform" HTTP 400.
//
//     DriveFake fake;
//     Drive123FakeAPI api(fake, "token-123");
//     auto films = api.addFolder("Films");
//     auto movie = api.addFile("a.mkv", films, "bytes");
//
// Ids are numbers from 10001 on, in the order added; pages hold the items after "lastFileId" in
// id order. Every request of a throttled family is counted against its budget a second (list
// 10, move 5, download_info 3; budget()). One-shot failures are scripted on the DriveFake
// itself. Thread-safe.
#pragma once

#include "tests/support/DriveFake.h"
#include "tests/support/DriveFakeBudget.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class Drive123FakeAPI {
public:
    static constexpr const char* listPath = "/api/v2/file/list";
    static constexpr const char* detailPath = "/api/v1/file/detail";
    static constexpr const char* linkPath = "/api/v1/file/download_info";
    static constexpr const char* transcodePath = "/api/v1/video/transcode/list";
    static constexpr const char* userPath = "/api/v1/user/info";
    static constexpr const char* trashPath = "/api/v1/file/trash";
    static constexpr const char* deletePath = "/api/v1/file/delete";
    static constexpr const char* renamePath = "/api/v1/file/name";
    static constexpr const char* downloadPath = "/download/";

    Drive123FakeAPI(DriveFake& fake, std::string token);

    // Under `parent` (0 is the root); returns the new id.
    int64_t addFolder(const std::string& name, int64_t parent = 0,
                      nlohmann::json extra = nlohmann::json::object());
    int64_t addFile(const std::string& name, int64_t parent = 0, std::string contents = {},
                    nlohmann::json extra = nlohmann::json::object());
    void addFiles(int64_t parent, const std::string& prefix, int count);
    // An element listed as given after the folder's items on its last page.
    void addRawEntry(int64_t parent, nlohmann::json element);
    nlohmann::json record(int64_t id) const; // null when absent

    void setUserInfo(DriveFake::Response answer);
    // "list" of the transcode answer for a file id.
    void setTranscodes(int64_t id, nlohmann::json list);
    // The next trash, delete or rename answers {"code": code, "message": message} (HTTP 200) and
    // changes nothing.
    void refuseNextOperation(int code, std::string message);
    // The folder's pages answer this instead: all of them, or only the one after `lastFileId`.
    void answerFolder(int64_t folder, DriveFake::Response answer,
                      std::optional<int64_t> lastFileId = std::nullopt);

    DriveFakeBudget& budget() { return budget_; }
    // The JSON bodies of trash, delete and rename, in arrival order.
    std::vector<nlohmann::json> operationBodies() const;

private:
    bool authorized(const DriveFake::Request& request) const;
    DriveFake::Response list(const DriveFake::Request& request);
    DriveFake::Response detail(const DriveFake::Request& request);
    DriveFake::Response link(const DriveFake::Request& request);
    DriveFake::Response operation(const DriveFake::Request& request, const std::string& kind);
    DriveFake::Response download(const DriveFake::Request& request);

    DriveFake& fake_;
    std::string token_;
    DriveFakeBudget budget_{{{"listFile", 10}, {"fileMove", 5}, {"download_info", 3}}};
    mutable std::mutex mutex_;
    std::map<int64_t, nlohmann::json> records_;
    std::map<int64_t, std::string> contents_;
    std::map<int64_t, std::vector<nlohmann::json>> rawEntries_;
    std::map<int64_t, std::pair<std::optional<int64_t>, DriveFake::Response>> folderAnswers_;
    std::map<int64_t, nlohmann::json> transcodes_;
    std::optional<DriveFake::Response> userInfo_;
    std::optional<std::pair<int, std::string>> refusal_;
    std::vector<nlohmann::json> operationBodies_;
    int64_t nextId_ = 10001;
};
