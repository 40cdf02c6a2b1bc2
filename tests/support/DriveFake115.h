// The 115 drive's open API served by a DriveFake: folder pages (/open/ufile/files, offset
// paging by "cid"), item details (/open/folder/get_info), download links (/open/ufile/downurl,
// data keyed by file id, pointing at the fake's "/media/<id>", which answers only a "Lumora/"
// User-Agent), the account (/open/user/info), the membership page (/open/vip/qr_url), play
// sources (/open/video/play), removal (/open/ufile/delete) and rename (/open/ufile/update).
// Every answer is {"state", "code", "message", "data"}; a request without the bearer token gets
// HTTP 401. Form bodies are parsed strictly: a pair that is not key=value of form-encoded text is
// a 400.
//
//     DriveFake fake;
//     Drive115FakeAPI api(fake, "token-115");
//     auto films = api.addFolder("Films");
//     auto movie = api.addFile("a.mkv", films, "bytes");
//
// Listing pages carry the short member names ("fid", "fn", ...), details and links the long ones.
// Every request of a throttled family (listFile, fileMove, download_info) is counted against one
// call a second (budget()). One-shot failures (a 401, a body that is not JSON, a dropped or slow
// answer) are scripted on the DriveFake itself. Thread-safe.
#pragma once

#include "tests/support/DriveFake.h"
#include "tests/support/DriveFakeBudget.h"

#include <nlohmann/json.hpp>

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class Drive115FakeAPI {
public:
    static constexpr const char* filesPath = "/open/ufile/files";
    static constexpr const char* infoPath = "/open/folder/get_info";
    static constexpr const char* linkPath = "/open/ufile/downurl";
    static constexpr const char* userPath = "/open/user/info";
    static constexpr const char* vipPath = "/open/vip/qr_url";
    static constexpr const char* playPath = "/open/video/play";
    static constexpr const char* deletePath = "/open/ufile/delete";
    static constexpr const char* updatePath = "/open/ufile/update";
    static constexpr const char* mediaPath = "/media/";

    Drive115FakeAPI(DriveFake& fake, std::string token);

    // A folder or file under `parent` ("0" is the root); returns its id. A file's pick code is
    // "pc" + its id.
    std::string addFolder(const std::string& name, const std::string& parent = "0");
    std::string addFile(const std::string& name, const std::string& parent = "0", std::string contents = {},
                        nlohmann::json extra = nlohmann::json::object());
    // `count` files "<prefix>0000.mkv", ... under `parent`.
    void addFiles(const std::string& parent, const std::string& prefix, int count);
    // An element listed as given at the end of the folder's pages (a non-object, a malformed item).
    void addRawEntry(const std::string& parent, nlohmann::json element);
    // The item's long record; null when absent.
    nlohmann::json record(const std::string& id) const;
    static std::string pickCode(const std::string& id) { return "pc" + id; }

    // "data" of /open/user/info.
    void setUserInfo(nlohmann::json data);
    // "video_url" of /open/video/play for a pick code.
    void setPlaySources(const std::string& pickCode, nlohmann::json videoURL);
    // The next delete or update answers {"code": code, "message": message} (HTTP 200) and
    // changes nothing.
    void refuseNextOperation(int code, std::string message);
    // The folder's pages answer this instead: all of them, or only the one at `offset`.
    void answerFolder(const std::string& folder, DriveFake::Response answer,
                      std::optional<std::size_t> offset = std::nullopt);

    DriveFakeBudget& budget() { return budget_; }
    // The form bodies the delete and update calls carried, decoded.
    std::vector<std::map<std::string, std::string>> operationForms() const;

private:
    struct Item {
        nlohmann::json record; // long names
        std::string contents;
    };
    bool authorized(const DriveFake::Request& request) const;
    DriveFake::Response files(const DriveFake::Request& request);
    DriveFake::Response info(const DriveFake::Request& request);
    DriveFake::Response link(const DriveFake::Request& request);
    DriveFake::Response operation(const DriveFake::Request& request, bool remove);
    DriveFake::Response media(const DriveFake::Request& request);
    std::string newId();

    DriveFake& fake_;
    std::string token_;
    DriveFakeBudget budget_{{{"listFile", 1}, {"fileMove", 1}, {"download_info", 1}}};
    mutable std::mutex mutex_;
    std::map<std::string, Item> items_;
    std::vector<std::string> order_;
    std::map<std::string, std::vector<nlohmann::json>> rawEntries_;
    std::map<std::string, std::pair<std::optional<std::size_t>, DriveFake::Response>> folderAnswers_;
    std::map<std::string, nlohmann::json> playSources_;
    nlohmann::json userInfo_;
    std::optional<std::pair<int, std::string>> refusal_;
    std::vector<std::map<std::string, std::string>> operationForms_;
    int nextId_ = 1000;
};

// The form pairs of a body, decoded; none when a pair is not key=value of form-encoded text
// (only letters, digits, "-._*+%" and well-formed "%XX").
std::optional<std::map<std::string, std::string>> strictForm(const std::string& body);
