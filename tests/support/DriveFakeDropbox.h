// The Dropbox API (version 2) served by two DriveFakes, one for the API host and one for the
// content host, as the drive splits them. Every request must carry "Authorization: Bearer
// <token>"; others get 401 with the drive's JSON error body.
//
//     DriveFake api, content;
//     DropboxFakeAPI dropbox(api, content, "token-d");
//     dropbox.addFolder("/Films");
//     dropbox.addFile("/Films/a.mkv", "bytes");          // its temporary link serves the bytes
//     provider's hosts <- api.baseURL(), content.baseURL()
//
// Served: files/list_folder and /continue (cursor pages of pageSize() entries),
// files/search (matches by name prefix, paged by "start"), files/get_metadata (with
// "media_info" when asked; 409 {"error":{".tag":"path"}} for a missing path),
// files/get_temporary_link (a link to the API host's "/media/<id>", which answers byte ranges
// with 206), users/get_space_usage, users/get_current_account, the "_v2" create, copy, move
// and delete calls, files/move_batch_v2 with its job (files/move_batch/check_v2),
// files/save_url and files/copy_reference/save, and on the content host files/upload and files/download with
// the "Dropbox-API-Arg" header read as JSON (400 when it is none). One-shot failures are scripted on the
// DriveFakes themselves. Thread-safe.
#pragma once

#include "tests/support/DriveFake.h"

#include <nlohmann/json.hpp>

#include <map>
#include <mutex>
#include <string>

class DropboxFakeAPI {
public:
    DropboxFakeAPI(DriveFake& api, DriveFake& content, std::string token);

    // A metadata record as given, placed by its "path_display"; a test may add malformed ones
    // by giving `path` apart.
    void add(const std::string& path, nlohmann::json record);
    void addFolder(const std::string& path);
    // A file record with an id, size and dates; `extra` is merged in.
    void addFile(const std::string& path, std::string contents,
                 nlohmann::json extra = nlohmann::json::object());
    bool exists(const std::string& path) const;
    std::string contents(const std::string& path) const;
    void setPageSize(std::size_t entries);
    void setSpaceUsage(nlohmann::json answer);
    void setAccount(nlohmann::json answer);
    // Batch moves: each job answers "in_progress" for `checks` checks, then ends with `tag`
    // ("complete" moves the entries; "failed" and others change nothing).
    void setBatchJob(int checks, std::string tag);

    // The listing cursor of the page that starts at `offset`.
    static std::string cursorOf(const std::string& folder, bool recursive, std::size_t offset);
    // The JSON body of a logged request, null when it is none.
    static nlohmann::json body(const DriveFake::Request& request);
    // The "Dropbox-API-Arg" of a logged request read as JSON, null when it is none.
    static nlohmann::json argument(const DriveFake::Request& request);

private:
    struct Item {
        nlohmann::json record;
        std::string contents;
    };
    bool authorized(const DriveFake::Request& request) const;
    DriveFake::Response rpc(const std::string& endpoint, const DriveFake::Request& request);
    DriveFake::Response content(const std::string& endpoint, const DriveFake::Request& request);
    DriveFake::Response media(const DriveFake::Request& request);
    std::vector<nlohmann::json> children(const std::string& folder, bool recursive) const;
    std::string key(const std::string& path) const;

    DriveFake& api_;
    DriveFake& content_;
    std::string token_;
    mutable std::mutex mutex_;
    std::map<std::string, Item> items_; // lower-cased path -> item, in path order
    std::vector<std::string> order_;    // keys in the order added
    std::size_t pageSize_ = 500;
    int nextId_ = 1;
    struct Job {
        nlohmann::json entries;
        int checksLeft;
        std::string tag;
    };
    std::map<std::string, Job> jobs_;
    int jobChecks_ = 0;
    std::string jobTag_ = "complete";
    int nextJob_ = 1;
    nlohmann::json space_ = {{"used", 100}, {"allocation", {{".tag", "individual"}, {"allocated", 1000}}}};
    nlohmann::json account_ = {{"name", {{"display_name", "Kim Dropbox"}}}, {"email", "kim@example.org"}};
};
