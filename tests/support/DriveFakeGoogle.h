// The Google Drive API (v3) served by a DriveFake under "/drive/v3/". Every request must carry
// "Authorization: Bearer <token>"; others get 401 with the API's JSON error body.
//
//     DriveFake fake;
//     GoogleDriveFakeAPI google(fake, "token-g");
//     google.addFolder("f1", "Films", "root");
//     google.addFile("v1", "a.mkv", "f1", "bytes");   // its downloadURL serves the bytes
//     provider's host <- fake.baseURL()
//
// Served: files (the three "q" forms: 'root' in parents, sharedWithMe=true, '<id>' in parents
// with "\" escapes read back; pages of min(pageSize, pageLimit()) by an offset "pageToken";
// trashed records are left out as the query asks), files/<id> (the record, 404 with a JSON
// error for an unknown id), files/<id>?alt=media (the bytes, with ranges as 206; 401 without
// the token), about?fields=user and files/<id>/permissions (recorded; the answer is settable).
// Records are given whole, so a test can add shortcuts, Google documents and broken ones.
// Thread-safe.
#pragma once

#include "tests/support/DriveFake.h"

#include <nlohmann/json.hpp>

#include <map>
#include <mutex>
#include <string>
#include <vector>

class GoogleDriveFakeAPI {
public:
    static constexpr const char* sharedParent = "shared-with-me";

    GoogleDriveFakeAPI(DriveFake& fake, std::string token);

    // A record as given; it is listed under every id in its "parents" ("root" for My Drive,
    // sharedParent for Shared with me).
    void add(nlohmann::json record, std::string contents = {});
    void addFolder(const std::string& id, const std::string& name, const std::string& parent);
    void addFile(const std::string& id, const std::string& name, const std::string& parent,
                 std::string contents = "data", nlohmann::json extra = nlohmann::json::object());
    // The most entries one page holds, whatever the client asks for.
    void setPageLimit(std::size_t entries);
    void setAbout(nlohmann::json answer);
    void setPermissionAnswer(DriveFake::Response answer);
    // Every listing of `folder` gets `answer` instead (a failure, a stall, a broken body).
    void answerFolder(const std::string& folder, DriveFake::Response answer);
    // The next listing of `folder` gets its real answer, held until the fake's stalled answers
    // are released.
    void holdNextListing(const std::string& folder);

    // The folder id a logged listing asked for ("root", sharedParent or the unescaped id); empty
    // for a query of another form.
    static std::string folderOf(const std::string& q);

private:
    struct Item {
        nlohmann::json record;
        std::string contents;
    };
    bool authorized(const DriveFake::Request& request) const;
    DriveFake::Response list(const DriveFake::Request& request);
    DriveFake::Response item(const DriveFake::Request& request);

    DriveFake& fake_;
    std::string token_;
    mutable std::mutex mutex_;
    std::vector<std::string> order_;
    std::map<std::string, Item> items_;
    std::map<std::string, DriveFake::Response> folderAnswers_;
    std::vector<std::string> held_;
    std::size_t pageLimit_ = 1000;
    nlohmann::json about_ = {{"user", {{"displayName", "Gail Drive"}, {"emailAddress", "gail@example.com"}}}};
    DriveFake::Response permissionAnswer_ = DriveFake::Response::json(R"({"id":"anyoneWithLink"})");
};
