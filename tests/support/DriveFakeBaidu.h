// The Baidu drive's xpan API served by a DriveFake: folder listing (file?method=list), item
// details (multimedia?method=filemetas), the recursive listing (multimedia?method=listall),
// streaming (file?method=streaming), rename and delete (file?method=filemanager), the quota
// and the account's user info (nas?method=uinfo). Every request must carry the token as the
// "access_token" query item; others get 401 with an "errno" body, as the drive answers.
//
//     DriveFake fake;
//     BaiduDriveFakeAPI api(fake, "token-b");
//     api.addFolder("/Films");
//     api.addFile("/Films/a.mkv", {{"size", 1000}});
//     api.setDownload("/Films/a.mkv", Peers::publish(file));   // its dlink opens that file
//
// Entries are kept in the order added and answered as given (a test may add malformed or
// hidden ones); list pages hold at most the request's "limit", listall pages walk the whole
// tree below the path in that order. A "dlink" points at the fake's own "/pcs/file", which
// redirects to the file's nginx address only when the token is appended. Streaming answers
// are set per path and type; the request must carry the pan host as "Host" and the agent
// given as "User-Agent", or it gets 403. One-shot failures (5xx, stalls, non-JSON bodies) are
// scripted on the DriveFake itself. Thread-safe.
#pragma once

#include "tests/support/DriveFake.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class BaiduDriveFakeAPI {
public:
    static constexpr const char* filePath = "/rest/2.0/xpan/file";
    static constexpr const char* multimediaPath = "/rest/2.0/xpan/multimedia";
    static constexpr const char* nasPath = "/rest/2.0/xpan/nas";
    static constexpr const char* quotaPath = "/api/quota";
    static constexpr const char* downloadPath = "/pcs/file";

    BaiduDriveFakeAPI(DriveFake& fake, std::string token);

    // One entry as given; its "path" places it (the parent is the path up to its last "/").
    void add(nlohmann::json entry);
    // A file or folder entry with a new fs_id; `extra` is merged in. Returns the fs_id.
    int64_t addFile(const std::string& path, nlohmann::json extra = nlohmann::json::object());
    int64_t addFolder(const std::string& path);
    // `count` files "<folder>/<prefix>00000.mkv", ... with new fs_ids.
    void addFiles(const std::string& folder, const std::string& prefix, int count);
    nlohmann::json entry(const std::string& path) const; // null when absent
    std::optional<int64_t> fsId(const std::string& path) const;

    // The file's "dlink" opens `target` (with the token appended).
    void setDownload(const std::string& path, std::string target);
    // What streaming answers for the path and type; without one, {"errno":31341}.
    void setStreaming(const std::string& path, const std::string& type, DriveFake::Response answer);
    // The "User-Agent" the streaming request must carry.
    void setExpectedUserAgent(std::string agent);
    // The next filemanager calls answer {"errno": n} (HTTP 200) and change nothing.
    void refuseFileManager(int errorNumber);
    void setUserInfo(nlohmann::json answer);
    void setQuota(nlohmann::json answer);

    // An HLS playlist with absolute segment addresses, from the playlist at `playlistURL` on
    // nginx (its file read from `playlistFile`).
    static std::string absolutePlaylist(const std::string& playlistFile, const std::string& playlistURL);

private:
    DriveFake::Response serve(const DriveFake::Request& request);
    DriveFake::Response list(const DriveFake::Request& request);
    DriveFake::Response listAll(const DriveFake::Request& request);
    DriveFake::Response fileMetas(const DriveFake::Request& request);
    DriveFake::Response streaming(const DriveFake::Request& request);
    DriveFake::Response fileManager(const DriveFake::Request& request);
    DriveFake::Response download(const DriveFake::Request& request);
    nlohmann::json withLink(nlohmann::json entry) const;

    DriveFake& fake_;
    std::string token_;
    mutable std::mutex mutex_;
    std::vector<nlohmann::json> entries_;
    int64_t nextId_ = 1000;
    std::map<std::string, std::string> downloads_;                               // fs_id text -> target
    std::map<std::pair<std::string, std::string>, DriveFake::Response> streams_; // (path, type)
    std::string userAgent_;
    std::optional<int> refusal_;
    nlohmann::json userInfo_ = {{"baidu_name", "bai_du_user"}, {"vip_type", 1}, {"errno", 0}};
    nlohmann::json quota_ = {{"total", 2199023255552}, {"used", 1099511627776}, {"errno", 0}};
};
