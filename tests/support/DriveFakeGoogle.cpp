/*
 * Answers Google Drive v3 requests from records held in memory. The constructor registers handlers
 * on the DriveFake; each one checks the bearer token first and then takes the mutex that the
 * setters take too. A listing turns its "q" text into a folder id, walks the records in the order
 * they were added and cuts out one page, while a request for a single item looks its id up
 * directly. Answers and holds scripted per folder are consulted during the listing.
 */
#include "tests/support/DriveFakeGoogle.h"

#include <algorithm>

using nlohmann::json;

namespace {

constexpr const char* filesPath = "/drive/v3/files";

DriveFake::Response apiError(int status, const std::string& message) {
    return DriveFake::Response::json(
        json{{"error", {{"code", status}, {"message", message}, {"errors", json::array()}}}}.dump(), status);
}

} // namespace

// The handlers keep `this`, so this object has to live for as long as the fake may serve requests.
GoogleDriveFakeAPI::GoogleDriveFakeAPI(DriveFake& fake, std::string token)
    : fake_(fake), token_(std::move(token)) {
    fake_.route("GET", filesPath, [this](const DriveFake::Request& r) { return list(r); });
    fake_.routePrefix("GET", std::string(filesPath) + "/",
                      [this](const DriveFake::Request& r) { return item(r); });
    // A POST below the files path gets the one settable answer, whatever its id or body. The
    // answer is copied into the return value before the lock is released.
    fake_.routePrefix("POST", std::string(filesPath) + "/", [this](const DriveFake::Request& r) {
        if (!authorized(r)) return apiError(401, "Invalid Credentials");
        std::lock_guard lock(mutex_);
        return permissionAnswer_;
    });
    fake_.route("GET", "/drive/v3/about", [this](const DriveFake::Request& r) {
        if (!authorized(r)) return apiError(401, "Invalid Credentials");
        std::lock_guard lock(mutex_);
        return DriveFake::Response::json(about_.dump());
    });
}

bool GoogleDriveFakeAPI::authorized(const DriveFake::Request& request) const {
    return request.header("Authorization") == "Bearer " + token_;
}

void GoogleDriveFakeAPI::add(json record, std::string contents) {
    std::lock_guard lock(mutex_);
    // A record without an id still needs a map key: it gets "#" and the number of ids so far, so
    // "#0" when it is the first. The key has to be read before the record is moved away below.
    std::string id = record.value("id", std::string("#") + std::to_string(order_.size()));
    // Adding a known id again replaces the record but keeps its place in the listing.
    if (!items_.count(id)) order_.push_back(id);
    items_[id] = {std::move(record), std::move(contents)};
}

// Takes no lock of its own: add() locks, and a std::mutex must not be locked twice by one thread.
void GoogleDriveFakeAPI::addFolder(const std::string& id, const std::string& name,
                                   const std::string& parent) {
    add(json{{"id", id},
             {"name", name},
             {"mimeType", "application/vnd.google-apps.folder"},
             {"parents", {parent}},
             {"createdTime", "2024-03-01T10:00:00Z"},
             {"modifiedTime", "2024-03-02T11:00:00Z"}});
}

void GoogleDriveFakeAPI::addFile(const std::string& id, const std::string& name, const std::string& parent,
                                 std::string contents, json extra) {
    auto dot = name.rfind('.');
    json record{{"id", id},
                {"name", name},
                {"mimeType", "video/x-matroska"},
                {"parents", {parent}},
                {"size", std::to_string(contents.size())},
                {"createdTime", "2024-03-01T10:00:00Z"},
                {"modifiedTime", "2024-03-02T11:00:00.250Z"},
                {"md5Checksum", "md5-" + id}};
    // "a.mkv" gives "mkv"; a name with no dot, or with its only dot in front, gets no extension.
    if (dot != std::string::npos && dot > 0) record["fileExtension"] = name.substr(dot + 1);
    // Merged last, so a key in `extra` replaces the default above, "id" and "parents" included.
    record.update(extra);
    add(std::move(record), std::move(contents));
}

void GoogleDriveFakeAPI::setPageLimit(std::size_t entries) {
    std::lock_guard lock(mutex_);
    // A limit of 0 would give empty pages whose next token repeats the same offset, so a client
    // would never reach the end.
    pageLimit_ = std::max<std::size_t>(entries, 1);
}

void GoogleDriveFakeAPI::setAbout(json answer) {
    std::lock_guard lock(mutex_);
    about_ = std::move(answer);
}

void GoogleDriveFakeAPI::setPermissionAnswer(DriveFake::Response answer) {
    std::lock_guard lock(mutex_);
    permissionAnswer_ = std::move(answer);
}

void GoogleDriveFakeAPI::answerFolder(const std::string& folder, DriveFake::Response answer) {
    std::lock_guard lock(mutex_);
    folderAnswers_[folder] = std::move(answer);
}

void GoogleDriveFakeAPI::holdNextListing(const std::string& folder) {
    std::lock_guard lock(mutex_);
    held_.push_back(folder);
}

std::string GoogleDriveFakeAPI::folderOf(const std::string& q) {
    if (q == "trashed=false and 'root' in parents") return "root";
    if (q == "trashed=false and (sharedWithMe=true)") return sharedParent;
    const std::string head = "trashed=false and '", tail = "' in parents";
    // Head and tail can share one quote, as in "trashed=false and ' in parents", which passes the
    // first two tests. The length test rejects it before the subtraction below could wrap around.
    if (!q.starts_with(head) || !q.ends_with(tail) || q.size() < head.size() + tail.size()) return {};
    std::string quoted = q.substr(head.size(), q.size() - head.size() - tail.size());
    std::string id;
    for (std::size_t i = 0; i < quoted.size(); ++i) {
        if (quoted[i] == '\\' && i + 1 < quoted.size()) {
            id += quoted[++i];
            continue;
        }
        // An unescaped quote would end the string early: the query has another form.
        if (quoted[i] == '\'') return {};
        id += quoted[i];
    }
    return id;
}

DriveFake::Response GoogleDriveFakeAPI::list(const DriveFake::Request& request) {
    if (!authorized(request)) return apiError(401, "Invalid Credentials");
    auto folder = folderOf(request.queryItem("q").value_or(""));
    if (folder.empty()) return apiError(400, "Invalid Value");
    std::size_t asked = 100;
    if (auto size = request.queryItem("pageSize")) asked = std::strtoul(size->c_str(), nullptr, 10);
    std::size_t offset = 0;
    if (auto token = request.queryItem("pageToken")) offset = std::strtoul(token->c_str(), nullptr, 10);
    std::lock_guard lock(mutex_);
    // A scripted answer wins over the records and leaves a pending hold for this folder unused.
    if (auto answer = folderAnswers_.find(folder); answer != folderAnswers_.end()) return answer->second;
    std::size_t limit = std::min(std::max<std::size_t>(asked, 1), pageLimit_);
    std::vector<const json*> matches;
    for (const auto& id : order_) {
        const auto& record = items_.at(id).record;
        if (record.value("trashed", false)) continue;
        auto parents = record.find("parents");
        // A record whose "parents" is missing or not an array is listed nowhere, but can still be
        // fetched by its id.
        if (parents == record.end() || !parents->is_array()) continue;
        if (std::find(parents->begin(), parents->end(), json(folder)) != parents->end())
            matches.push_back(&record);
    }
    json files = json::array();
    for (std::size_t i = offset; i < matches.size() && i < offset + limit; ++i)
        files.push_back(*matches[i]);
    json page{{"files", files}};
    // With 5 matches and a limit of 2 the pages start at 0, 2 and 4. At 4 the test 4 + 2 < 5
    // fails, so the last page has no token.
    if (offset + limit < matches.size()) page["nextPageToken"] = std::to_string(offset + limit);
    auto answer = DriveFake::Response::json(page.dump());
    // One listing uses up one hold, so holding a folder twice stalls two listings. The page is
    // already built here, so records added during the stall don't appear in it.
    if (auto held = std::find(held_.begin(), held_.end(), folder); held != held_.end()) {
        held_.erase(held);
        answer.stallUntilReleased = true;
    }
    return answer;
}

DriveFake::Response GoogleDriveFakeAPI::item(const DriveFake::Request& request) {
    if (!authorized(request)) return apiError(401, "Invalid Credentials");
    std::string id = request.path.substr(std::string(filesPath).size() + 1);
    std::lock_guard lock(mutex_);
    auto found = items_.find(id);
    if (found == items_.end()) return apiError(404, "File not found: " + id);
    if (request.queryItem("alt") == std::optional<std::string>("media")) {
        // The server under the fake cuts a 206 to the asked range and writes its Content-Range.
        bool ranged = request.header("Range").rfind("bytes=", 0) == 0;
        auto answer = DriveFake::Response::text(found->second.contents, ranged ? 206 : 200);
        answer.contentType = "application/octet-stream";
        return answer;
    }
    return DriveFake::Response::json(found->second.record.dump());
}
