// The 189 drive's open API served by a DriveFake. Every request under "/open/" and "/newOpen/"
// must carry the headers AccessToken (the fake's token), Date, X-Request-ID, Host and Signature,
// the signature being recomputed with the test's own secret; any other request gets 401 with a
// JSON error body. Form bodies are read back whole, so names holding "&", "=", "+" and spaces
// arrive as they were sent.
//
//     DriveFake fake;
//     Cloud189FakeAPI drive(fake, "token", "0123...cdef");
//     drive.addFolder(10, -11, "Movies");
//     drive.addFile(11, 10, "a.mkv", "bytes");   // its download link redirects twice to the bytes
//     provider's host setting <- fake.baseURL()
//
// Served: listFiles.action (pageNum/pageSize pages over the folder's folders, then its files),
// getFileInfo.action, getFileDownloadUrl.action (a link through "/189/hop/1/<id>" and
// "/189/hop/2/<id>" to "/189/media/<id>", which serves the bytes with ranges), the three account
// calls, and deleteFile/deleteFolder/renameFile/renameFolder under "/open/file/" and
// "/newOpen/file/" (recorded; an unknown id is refused inside a 200 with a non-zero "res_code").
// Thread-safe.
#pragma once

#include "tests/support/DriveFake.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

class Cloud189FakeAPI {
public:
    static constexpr int64_t root = -11;

    Cloud189FakeAPI(DriveFake& fake, std::string token, std::string secret);

    void addFolder(int64_t id, int64_t parent, const std::string& name);
    void addFile(int64_t id, int64_t parent, const std::string& name, std::string contents = "data",
                 nlohmann::json extra = nlohmann::json::object());
    bool contains(int64_t id) const;
    std::string name(int64_t id) const;
    // The account answers (the whole body, "res_code" included).
    void setUserInfo(nlohmann::json answer);
    void setFamilyInfo(nlohmann::json answer);
    void setPrivileges(nlohmann::json answer);
    // Every listing of `folder` gets `answer` instead.
    void answerFolder(int64_t folder, DriveFake::Response answer);
    // The next listing of `folder` gets its real answer, held until the fake's stalled answers
    // are released.
    void holdNextListing(int64_t folder);
    // The bytes' path of a file ("/189/media/<id>").
    static std::string mediaPath(int64_t id);
    // HMAC-SHA1 of the text keyed with the secret's characters, upper-case hex.
    static std::string signature(const std::string& secret, const std::string& text);

private:
    struct Item {
        int64_t id;
        int64_t parent;
        std::string name;
        bool folder;
        std::string contents;
        nlohmann::json extra;
    };
    // The refusal of a request whose signature does not hold, or none.
    std::optional<DriveFake::Response> unsigned_(const DriveFake::Request& request) const;
    DriveFake::Response list(const DriveFake::Request& request);
    DriveFake::Response info(const DriveFake::Request& request);
    DriveFake::Response link(const DriveFake::Request& request);
    DriveFake::Response operate(const DriveFake::Request& request, bool folder, bool rename);
    nlohmann::json record(const Item& item) const;

    DriveFake& fake_;
    std::string token_, secret_;
    mutable std::mutex mutex_;
    std::vector<int64_t> order_;
    std::map<int64_t, Item> items_;
    std::map<int64_t, DriveFake::Response> folderAnswers_;
    std::vector<int64_t> held_;
    nlohmann::json userInfo_ = {{"res_code", 0}, {"res_message", "成功"}, {"loginName", "189user@example.com"}};
    nlohmann::json familyInfo_ = {{"res_code", 0},
                                  {"available", 1000},
                                  {"capacity", 4000},
                                  {"familyAvailable", 50},
                                  {"familyCapacity", 100},
                                  {"orderAmount", 2}};
    nlohmann::json privileges_ = {{"res_code", 0}, {"userPrivileges", {{"downloadSpeed", 1}}}};
};
