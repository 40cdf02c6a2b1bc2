// The Premiumize API served by a DriveFake under "/api/". Every request must carry "Authorization:
// Bearer <token>"; others get 401 with the API's JSON error. The four multipart POSTs are parsed
// by the server under the fake (the boundary of the Content-Type, each part's header and CR LF,
// the closing boundary): a body that breaks the form gets 400, as does a part named twice.
// Refusals come inside a 200, as the API's do.
//
//     DriveFake fake;
//     PremiumizeFakeAPI pm(fake, "token");
//     pm.addFolder("f1", PremiumizeFakeAPI::root, "Movies");
//     pm.addFile("v1", "f1", "a.mkv", "bytes");     // its "link" serves the bytes
//
// Served: folder/list (with breadcrumbs when asked; the folder's head), item/details,
// account/info, folder/delete, item/delete, folder/rename and item/rename (applied and
// recorded), and "/pm/media/<id>" with ranges. Thread-safe.
#pragma once

#include "tests/support/DriveFake.h"

#include <nlohmann/json.hpp>

#include <map>
#include <mutex>
#include <string>
#include <vector>

class PremiumizeFakeAPI {
public:
    static constexpr const char* root = "root0";

    PremiumizeFakeAPI(DriveFake& fake, std::string token);

    void addFolder(const std::string& id, const std::string& parent, const std::string& name);
    void addFile(const std::string& id, const std::string& parent, const std::string& name,
                 std::string contents = "data", nlohmann::json extra = nlohmann::json::object());
    bool contains(const std::string& id) const;
    std::string name(const std::string& id) const;
    void setCustomerId(nlohmann::json id);
    // Every listing of `folder` gets `answer` instead.
    void answerFolder(const std::string& folder, DriveFake::Response answer);
    // The parts of the last multipart POST that parsed, by name.
    std::map<std::string, std::string> lastFields() const;
    // Multipart bodies that broke the form.
    std::size_t brokenBodies() const;
    static std::string mediaPath(const std::string& id) { return "/pm/media/" + id; }

private:
    struct Item {
        std::string id, parent, name;
        bool folder;
        std::string contents;
        nlohmann::json extra;
    };
    bool authorized(const DriveFake::Request& request) const;
    nlohmann::json record(const Item& item) const;
    nlohmann::json breadcrumbs(const std::string& folder) const;
    DriveFake::Response list(const DriveFake::Request& request);
    DriveFake::Response operate(const DriveFake::Request& request, bool folder, bool rename);

    DriveFake& fake_;
    std::string token_;
    mutable std::mutex mutex_;
    std::vector<std::string> order_;
    std::map<std::string, Item> items_;
    std::map<std::string, DriveFake::Response> folderAnswers_;
    std::map<std::string, std::string> lastFields_;
    std::size_t broken_ = 0;
    nlohmann::json customerId_ = "4711";
};
