/*
 * Acts as a small in-memory drive: the constructor hangs handlers on the DriveFake, the add and
 * set calls fill maps, and the handlers read or change those maps under one mutex. API requests
 * pass the header checks before they reach a handler. An item's JSON record and its bytes sit in
 * separate maps under the same id; listings, details and links use the record, downloads use the
 * bytes. Scripted answers and refusals win over the stored state.
 */
#include "tests/support/DriveFake123.h"

#include <algorithm>

using nlohmann::json;

namespace {

// Drive errors travel in "code" within the body; the HTTP status is not touched here.
DriveFake::Response envelope(json data, int code = 0, const std::string& message = "ok") {
    return DriveFake::Response::json(
        json{{"code", code}, {"message", message}, {"data", std::move(data)}, {"x-traceID", "t"}}.dump());
}

// The whole text must be a number: "10001" gives 10001, while "10001x", an empty string and a
// missing parameter all give nullopt.
std::optional<int64_t> idOf(const std::optional<std::string>& text) {
    if (!text || text->empty()) return std::nullopt;
    char* end = nullptr;
    long long value = std::strtoll(text->c_str(), &end, 10);
    if (*end) return std::nullopt;
    return value;
}

} // namespace

// The routes capture this, so the object must stay at its address while the fake can still call
// them.
Drive123FakeAPI::Drive123FakeAPI(DriveFake& fake, std::string token) : fake_(fake), token_(std::move(token)) {
    // Platform is checked before the token, so a request lacking both gets 400. Refused requests
    // never reach a handler and are not counted in the budget.
    auto guarded = [this](auto handler) {
        return [this, handler](const DriveFake::Request& r) {
            if (r.header("Platform") != "open_platform")
                return DriveFake::Response::json(json{{"code", 1}, {"message", "platform missing"}}.dump(),
                                                 400);
            if (!authorized(r))
                return DriveFake::Response::json(json{{"code", 401}, {"message", "token invalid"}}.dump(),
                                                 401);
            return handler(r);
        };
    };
    fake_.route("GET", listPath, guarded([this](const DriveFake::Request& r) { return list(r); }));
    fake_.route("GET", detailPath, guarded([this](const DriveFake::Request& r) { return detail(r); }));
    fake_.route("GET", linkPath, guarded([this](const DriveFake::Request& r) { return link(r); }));
    fake_.route("GET", transcodePath, guarded([this](const DriveFake::Request& r) {
                    std::lock_guard lock(mutex_);
                    auto id = idOf(r.queryItem("fileId"));
                    auto found = id ? transcodes_.find(*id) : transcodes_.end();
                    if (found == transcodes_.end()) return envelope(json{{"list", json::array()}});
                    return envelope(json{{"list", found->second}});
                }));
    fake_.route("GET", userPath, guarded([this](const DriveFake::Request&) {
                    std::lock_guard lock(mutex_);
                    if (userInfo_) return *userInfo_;
                    return envelope(json{{"uid", 1814435971}, {"nickname", "lee"}, {"spaceUsed", 1024}});
                }));
    fake_.route("POST", trashPath,
                guarded([this](const DriveFake::Request& r) { return operation(r, "trash"); }));
    fake_.route("POST", deletePath,
                guarded([this](const DriveFake::Request& r) { return operation(r, "delete"); }));
    fake_.route("PUT", renamePath,
                guarded([this](const DriveFake::Request& r) { return operation(r, "rename"); }));
    // Registered without guarded, so a link works without the token or Platform header. The id is
    // the tail of the path, hence the prefix route.
    fake_.routePrefix("GET", downloadPath, [this](const DriveFake::Request& r) { return download(r); });
}

bool Drive123FakeAPI::authorized(const DriveFake::Request& request) const {
    return request.header("Authorization") == "Bearer " + token_;
}

int64_t Drive123FakeAPI::addFolder(const std::string& name, int64_t parent, json extra) {
    std::lock_guard lock(mutex_);
    int64_t id = nextId_++;
    json record{{"fileId", id},
                {"filename", name},
                {"type", 1},
                {"size", 0},
                {"etag", ""},
                {"status", 0},
                {"parentFileId", parent},
                {"category", 0},
                {"trashed", 0},
                {"createAt", "2024-05-01 08:30:00"},
                {"updateAt", "2024-05-02 09:00:00"}};
    // Merged last, so keys in extra win over the defaults: {"trashed": 1} adds a folder already in
    // the trash. The map key stays id whatever extra holds.
    record.update(extra);
    records_[id] = std::move(record);
    return id;
}

int64_t Drive123FakeAPI::addFile(const std::string& name, int64_t parent, std::string contents, json extra) {
    std::lock_guard lock(mutex_);
    int64_t id = nextId_++;
    json record{{"fileId", id},
                {"filename", name},
                {"type", 0},
                {"size", static_cast<int64_t>(contents.size())},
                {"etag", "etag" + std::to_string(id)},
                {"status", 0},
                {"parentFileId", parent},
                {"category", 2},
                {"trashed", 0},
                {"createAt", "2024-05-01 08:30:00"},
                {"updateAt", "2024-05-02 09:00:00"}};
    record.update(extra);
    records_[id] = std::move(record);
    contents_[id] = std::move(contents);
    return id;
}

// addFile locks the mutex for each item, so it must not be held here. Prefix "e" and count 2 give
// e0000.mkv and e0001.mkv, with empty contents.
void Drive123FakeAPI::addFiles(int64_t parent, const std::string& prefix, int count) {
    for (int i = 0; i < count; ++i) {
        char number[16];
        std::snprintf(number, sizeof number, "%04d", i);
        addFile(prefix + number + ".mkv", parent);
    }
}

void Drive123FakeAPI::addRawEntry(int64_t parent, json element) {
    std::lock_guard lock(mutex_);
    rawEntries_[parent].push_back(std::move(element));
}

json Drive123FakeAPI::record(int64_t id) const {
    std::lock_guard lock(mutex_);
    auto found = records_.find(id);
    return found == records_.end() ? json() : found->second;
}

void Drive123FakeAPI::setUserInfo(DriveFake::Response answer) {
    std::lock_guard lock(mutex_);
    userInfo_ = std::move(answer);
}

void Drive123FakeAPI::setTranscodes(int64_t id, json list) {
    std::lock_guard lock(mutex_);
    transcodes_[id] = std::move(list);
}

void Drive123FakeAPI::refuseNextOperation(int code, std::string message) {
    std::lock_guard lock(mutex_);
    refusal_ = std::make_pair(code, std::move(message));
}

// A folder holds one scripted answer; a second call replaces it, even for another lastFileId.
// Passing 0 selects the first page, since list reads a missing lastFileId as 0.
void Drive123FakeAPI::answerFolder(int64_t folder, DriveFake::Response answer,
                                   std::optional<int64_t> lastFileId) {
    std::lock_guard lock(mutex_);
    folderAnswers_.insert_or_assign(folder, std::make_pair(lastFileId, std::move(answer)));
}

std::vector<json> Drive123FakeAPI::operationBodies() const {
    std::lock_guard lock(mutex_);
    return operationBodies_;
}

DriveFake::Response Drive123FakeAPI::list(const DriveFake::Request& request) {
    budget_.note("listFile", request.query);
    auto parent = idOf(request.queryItem("parentFileId"));
    auto limit = idOf(request.queryItem("limit"));
    if (!parent || !limit || *limit < 1 || *limit > 100)
        return envelope(json(nullptr), 400, "invalid parentFileId or limit");
    int64_t after = idOf(request.queryItem("lastFileId")).value_or(0);
    std::lock_guard lock(mutex_);
    if (auto answer = folderAnswers_.find(*parent);
        answer != folderAnswers_.end() && (!answer->second.first || *answer->second.first == after))
        return answer->second.second;
    json page = json::array();
    int64_t last = -1;
    bool more = false;
    // The map is ordered by id, so the last id works as a cursor. With items 10001 to 10003 and
    // limit 2, the first page reports 10002; the next one starts after it, holds 10003 and reports
    // -1.
    for (const auto& [id, record] : records_) {
        if (record["parentFileId"] != *parent || id <= after) continue;
        // Only an item beyond the limit sets more, so a folder with exactly limit items ends with
        // -1 instead of leading to an empty page.
        if (static_cast<int64_t>(page.size()) == *limit) {
            more = true;
            break;
        }
        page.push_back(record);
        last = id;
    }
    // Raw elements do not count against the limit: two records, one raw element and limit 2 give
    // three entries.
    if (!more) {
        if (auto raw = rawEntries_.find(*parent); raw != rawEntries_.end())
            for (const auto& element : raw->second)
                page.push_back(element);
    }
    return envelope(json{{"lastFileId", more ? last : -1}, {"fileList", page}});
}

DriveFake::Response Drive123FakeAPI::detail(const DriveFake::Request& request) {
    std::lock_guard lock(mutex_);
    // This parameter is spelled "fileID"; link and the transcode route read "fileId".
    auto id = idOf(request.queryItem("fileID"));
    auto found = id ? records_.find(*id) : records_.end();
    if (found == records_.end()) return envelope(json(nullptr), 5066, "file not found");
    return envelope(found->second);
}

DriveFake::Response Drive123FakeAPI::link(const DriveFake::Request& request) {
    budget_.note("download_info", request.query);
    std::lock_guard lock(mutex_);
    auto id = idOf(request.queryItem("fileId"));
    auto found = id ? records_.find(*id) : records_.end();
    if (found == records_.end() || found->second["type"] != 0)
        return envelope(json(nullptr), 5066, "file not found");
    return envelope(json{{"downloadUrl", fake_.url(downloadPath + std::to_string(*id))}});
}

DriveFake::Response Drive123FakeAPI::operation(const DriveFake::Request& request, const std::string& kind) {
    budget_.note("fileMove", kind);
    auto body = json::parse(request.body, nullptr, false);
    if (!body.is_object()) return envelope(json(nullptr), 400, "body is not JSON");
    std::lock_guard lock(mutex_);
    // Recorded before the refusal check, so refused bodies appear in operationBodies too. A body
    // that is not a JSON object is not recorded and leaves a pending refusal in place.
    operationBodies_.push_back(body);
    if (refusal_) {
        // This copies the pair, because reset destroys the stored one before the message is used.
        auto [code, message] = *refusal_;
        refusal_.reset();
        return envelope(json(nullptr), code, message);
    }
    if (kind == "rename") {
        // Ids must arrive as JSON strings: "10001" is looked up, the number 10001 counts as not
        // found.
        auto id = body.contains("fileId") && body["fileId"].is_string()
                      ? idOf(body["fileId"].get<std::string>())
                      : std::nullopt;
        auto found = id ? records_.find(*id) : records_.end();
        if (found == records_.end() || !body.contains("fileName") || !body["fileName"].is_string())
            return envelope(json(nullptr), 5066, "file not found");
        found->second["filename"] = body["fileName"];
        return envelope(json(nullptr));
    }
    auto ids = body.find("fileIDs");
    if (ids == body.end() || !ids->is_array()) return envelope(json(nullptr), 400, "fileIDs missing");
    // Unknown ids are skipped and the call still succeeds for the others.
    for (const auto& text : *ids) {
        auto id = text.is_string() ? idOf(text.get<std::string>()) : std::nullopt;
        auto found = id ? records_.find(*id) : records_.end();
        if (found == records_.end()) continue;
        // Trashing only sets a flag, so list keeps returning the item. Deleting drops the record
        // but leaves the bytes in contents_.
        if (kind == "trash")
            found->second["trashed"] = 1;
        else
            records_.erase(found);
    }
    return envelope(json(nullptr));
}

DriveFake::Response Drive123FakeAPI::download(const DriveFake::Request& request) {
    std::lock_guard lock(mutex_);
    auto id = idOf(request.path.substr(std::string(downloadPath).size()));
    auto found = id ? contents_.find(*id) : contents_.end();
    // Folders have no entry in contents_ and get 404; a file added with empty contents has one and
    // is served.
    if (found == contents_.end()) return DriveFake::Response::withStatus(404, "");
    bool ranged = request.header("Range").rfind("bytes=", 0) == 0;
    auto answer = DriveFake::Response::text(found->second, ranged ? 206 : 200);
    answer.contentType = "application/octet-stream";
    return answer;
}
