// Microsoft Graph's drive API (v1.0, route "me") served by a DriveFake. Every API request must
// carry "Authorization: Bearer <token>"; others get 401 with Graph's JSON error body. Upload
// sessions live under "/upload/" of the same fake and take no token: the test checks that none
// is sent there.
//
//     DriveFake fake;
//     OneDriveFakeAPI onedrive(fake, "token-o");
//     onedrive.addFolder("/Movies");
//     onedrive.addFile("/Movies/a b.mkv", "bytes");   // its downloadUrl serves the bytes
//     provider's service root <- fake.baseURL()
//
// Served under /v1.0/me/drive/: root, root/children, root:/<path>(:/<modifier>),
// items/<id>(/<modifier>) with the modifiers children (pages of pageSize() items linked by
// "@odata.nextLink", which can point at another host), content (with ranges), copy,
// createLink, createUploadSession and thumbnails; root/search(q='...') (names containing the
// text, quotes doubled), PATCH (move and rename), DELETE, folder creation (409 on a name taken),
// /v1.0/me/drive (quota) and /v1.0/me. An unknown item is 404 with Graph's error body. The
// chunk endpoint checks each Content-Range against the bytes it holds, answers 202 with
// "nextExpectedRanges" or 201 with the item, and can be told to answer the next chunk otherwise.
// Thread-safe.
#pragma once

#include "tests/support/DriveFake.h"

#include <nlohmann/json.hpp>

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class OneDriveFakeAPI {
public:
    OneDriveFakeAPI(DriveFake& fake, std::string token);

    // A driveItem placed at `path`; its parentReference, id and name are filled in. `extra` is
    // merged in last, so a test can add video facts, hashes or break the record.
    void addFolder(const std::string& path, nlohmann::json extra = nlohmann::json::object());
    void addFile(const std::string& path, std::string contents,
                 nlohmann::json extra = nlohmann::json::object());
    bool exists(const std::string& path) const;
    std::string contents(const std::string& path) const;
    std::string idOf(const std::string& path) const;
    void setPageSize(std::size_t items);
    // Page links point at this base (scheme, host and port) instead of the fake's own.
    void setNextLinkBase(std::string base);
    void setDrive(nlohmann::json answer);
    void setUser(nlohmann::json answer);
    // Received chunks are counted but not kept (large uploads).
    void setKeepUploads(bool keep);
    // The next chunk is answered with this instead of its real answer (the bytes are dropped).
    void answerNextChunk(DriveFake::Response answer);
    // The n-th chunk received from now on (1 the next) is held until the fake's stalled answers
    // are released.
    void stallChunk(int n);
    // The next request for this (decoded) path gets its real answer, held until the fake's
    // stalled answers are released.
    void holdNextAnswer(const std::string& requestPath);
    // The session answer, instead of the real one, for the next session created.
    void answerNextSession(DriveFake::Response answer);

    struct Session {
        std::string path;
        bool replace = false;
        int64_t received = 0;
        bool deleted = false;
        bool done = false;
    };
    std::vector<Session> sessions() const;

private:
    struct Item {
        nlohmann::json record;
        std::string contents;
    };
    struct Target {
        std::optional<std::string> path; // resolved item path
        std::string modifier;
        std::string search;
    };
    std::optional<Target> resolve(const std::string& rest) const; // under the lock
    DriveFake::Response api(const DriveFake::Request& request);
    DriveFake::Response answer(const DriveFake::Request& request);
    DriveFake::Response chunk(const DriveFake::Request& request);
    nlohmann::json placed(const std::string& path, nlohmann::json record) const;
    std::vector<std::string> childrenOf(const std::string& folder) const;
    DriveFake::Response page(const std::string& requestPath, const std::vector<std::string>& paths,
                             std::size_t offset) const;
    void put(const std::string& path, nlohmann::json record, std::string contents);
    bool authorized(const DriveFake::Request& request) const;

    DriveFake& fake_;
    std::string token_;
    mutable std::mutex mutex_;
    std::map<std::string, Item> items_; // path -> item
    std::vector<std::string> order_;
    std::size_t pageSize_ = 200;
    std::string nextLinkBase_;
    int nextId_ = 1;
    bool keepUploads_ = true;
    std::vector<Session> sessions_;
    std::map<std::string, std::string> uploads_; // session path -> bytes held
    std::optional<DriveFake::Response> nextChunk_, nextSession_;
    int chunksUntilStall_ = 0;
    std::vector<std::string> held_;
    nlohmann::json drive_ = {{"id", "b!drive"},
                             {"name", "OneDrive"},
                             {"createdDateTime", "2023-01-02T03:04:05Z"},
                             {"quota", {{"total", 5368709120LL}, {"remaining", 1073741824LL}}}};
    nlohmann::json user_ = {
        {"userPrincipalName", "olli@example.org"}, {"displayName", "Olli Drive"}, {"mail", ""}};
};
