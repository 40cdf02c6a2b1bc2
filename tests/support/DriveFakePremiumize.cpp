/*
 * Answers folder, item, account and media requests from an in-memory tree that tests fill and
 * change. The constructor registers the handlers on the fake; the API handlers check the token,
 * then take the mutex and read or change the shared items. The map finds an item by id while the
 * order vector keeps listings in the order of adding, so both must hold the same ids. The helpers
 * that build records and breadcrumbs take no lock and rely on their callers holding it.
 */
#include "tests/support/DriveFakePremiumize.h"

#include <algorithm>

using nlohmann::json;

namespace {

DriveFake::Response apiError(const std::string& message, int status = 200) {
    return DriveFake::Response::json(json{{"status", "error"}, {"message", message}}.dump(), status);
}

// The fields of a multipart/form-data body (its form was checked by the server under the fake),
// or none when the request is not one.
std::optional<std::map<std::string, std::string>> multipart(const DriveFake::Request& request) {
    const std::string prefix = "multipart/form-data; boundary=";
    const std::string type = request.header("Content-Type");
    // rfind at position 0 is a starts-with test. A type that stops right after "boundary=" names
    // no boundary and counts as malformed.
    if (type.rfind(prefix, 0) != 0 || type.size() == prefix.size()) return std::nullopt;
    std::map<std::string, std::string> fields;
    for (const auto& [name, value] : request.parts)
        if (!fields.emplace(name, value).second) return std::nullopt;
    return fields;
}

} // namespace

PremiumizeFakeAPI::PremiumizeFakeAPI(DriveFake& fake, std::string token) : fake_(fake), token_(std::move(token)) {
    // The handlers capture this, so the object must stay alive and in place for as long as the
    // fake serves requests.
    fake_.route("GET", "/api/folder/list", [this](const DriveFake::Request& r) { return list(r); });
    fake_.route("GET", "/api/item/details", [this](const DriveFake::Request& r) {
        if (!authorized(r)) return apiError("Not logged in.", 401);
        std::lock_guard lock(mutex_);
        auto found = items_.find(r.queryItem("id").value_or(""));
        if (found == items_.end()) return apiError("unknown item");
        return DriveFake::Response::json(record(found->second).dump());
    });
    fake_.route("GET", "/api/account/info", [this](const DriveFake::Request& r) {
        if (!authorized(r)) return apiError("Not logged in.", 401);
        std::lock_guard lock(mutex_);
        return DriveFake::Response::json(
            json{{"status", "success"}, {"customer_id", customerId_}, {"premium_until", 1900000000}}.dump());
    });
    // The two flags are bound per route: whether the id must name a folder, and whether to rename
    // or delete. One handler thus serves all four paths.
    for (auto [path, folder, rename] : {std::tuple{"/api/folder/delete", true, false},
                                        std::tuple{"/api/item/delete", false, false},
                                        std::tuple{"/api/folder/rename", true, true},
                                        std::tuple{"/api/item/rename", false, true}})
        fake_.route("POST", path,
                    [this, folder, rename](const DriveFake::Request& r) { return operate(r, folder, rename); });
    // Unlike the API routes, this one asks for no token. The rest of the path is the item id, and
    // a folder's id gets 404 like an unknown one.
    fake_.routePrefix("GET", "/pm/media/", [this](const DriveFake::Request& r) {
        std::lock_guard lock(mutex_);
        auto found = items_.find(r.path.substr(std::string("/pm/media/").size()));
        if (found == items_.end() || found->second.folder) return DriveFake::Response::withStatus(404);
        // A "bytes=" range only changes the status to 206 here; the answer is still built from the
        // whole contents.
        bool ranged = r.header("Range").rfind("bytes=", 0) == 0;
        auto answer = DriveFake::Response::text(found->second.contents, ranged ? 206 : 200);
        answer.contentType = "video/x-matroska";
        return answer;
    });
}

bool PremiumizeFakeAPI::authorized(const DriveFake::Request& request) const {
    return request.header("Authorization") == "Bearer " + token_;
}

void PremiumizeFakeAPI::addFolder(const std::string& id, const std::string& parent, const std::string& name) {
    std::lock_guard lock(mutex_);
    // Adding an id again replaces the item but keeps its old place in the order, so no listing
    // shows it twice.
    if (!items_.count(id)) order_.push_back(id);
    items_[id] = {id, parent, name, true, {}, json::object()};
}

void PremiumizeFakeAPI::addFile(const std::string& id, const std::string& parent, const std::string& name,
                                std::string contents, json extra) {
    std::lock_guard lock(mutex_);
    if (!items_.count(id)) order_.push_back(id);
    items_[id] = {id, parent, name, false, std::move(contents), std::move(extra)};
}

bool PremiumizeFakeAPI::contains(const std::string& id) const {
    std::lock_guard lock(mutex_);
    return items_.count(id) > 0;
}

std::string PremiumizeFakeAPI::name(const std::string& id) const {
    std::lock_guard lock(mutex_);
    auto found = items_.find(id);
    return found == items_.end() ? std::string() : found->second.name;
}

void PremiumizeFakeAPI::setCustomerId(json id) {
    std::lock_guard lock(mutex_);
    customerId_ = std::move(id);
}

void PremiumizeFakeAPI::answerFolder(const std::string& folder, DriveFake::Response answer) {
    std::lock_guard lock(mutex_);
    folderAnswers_[folder] = std::move(answer);
}

std::map<std::string, std::string> PremiumizeFakeAPI::lastFields() const {
    std::lock_guard lock(mutex_);
    return lastFields_;
}

std::size_t PremiumizeFakeAPI::brokenBodies() const {
    std::lock_guard lock(mutex_);
    return broken_;
}

// Call with the mutex held; locking here would deadlock, since the handlers already hold it.
json PremiumizeFakeAPI::record(const Item& item) const {
    json out{{"id", item.id}, {"name", item.name}, {"type", item.folder ? "folder" : "file"}, {"created_at", 1704164645}};
    if (!item.folder) {
        out["size"] = item.contents.size();
        out["link"] = fake_.url(mediaPath(item.id));
        out["folder_id"] = item.parent;
    }
    // Merged last, so a test's extra fields can override computed ones such as size or link.
    out.update(item.extra);
    return out;
}

// Walks from the folder up through its parents, putting each crumb in front, so the result reads
// from the root down: "f1" named "Movies" under the root gives "My Files", "Movies". An unknown
// parent ends the walk early, and the root crumb is still added. The parents must not form a loop.
json PremiumizeFakeAPI::breadcrumbs(const std::string& folder) const {
    json crumbs = json::array();
    std::string at = folder;
    while (at != root) {
        auto found = items_.find(at);
        if (found == items_.end()) break;
        crumbs.insert(crumbs.begin(), json{{"id", found->second.id}, {"name", found->second.name}, {"parent_id", found->second.parent}});
        at = found->second.parent;
    }
    crumbs.insert(crumbs.begin(), json{{"id", root}, {"name", "My Files"}, {"parent_id", nullptr}});
    return crumbs;
}

DriveFake::Response PremiumizeFakeAPI::list(const DriveFake::Request& request) {
    if (!authorized(request)) return apiError("Not logged in.", 401);
    std::string folder = request.queryItem("id").value_or(root);
    std::lock_guard lock(mutex_);
    // Looked up before the folder's existence is checked, so a test can set an answer even for an
    // id that was never added.
    if (auto answer = folderAnswers_.find(folder); answer != folderAnswers_.end()) return answer->second;
    if (folder != root && (!items_.count(folder) || !items_.at(folder).folder)) return apiError("Folder not found");
    json content = json::array();
    // Lists direct children only. The at() calls throw if the order vector holds an id that the
    // map lacks.
    for (const auto& id : order_)
        if (items_.at(id).parent == folder) content.push_back(record(items_.at(id)));
    json answer{{"status", "success"},
                {"content", content},
                {"name", folder == root ? "My Files" : items_.at(folder).name},
                {"folder_id", folder},
                {"parent_id", folder == root ? "" : items_.at(folder).parent}};
    if (request.queryItem("includebreadcrumbs") == std::optional<std::string>("true"))
        answer["breadcrumbs"] = breadcrumbs(folder);
    return DriveFake::Response::json(answer.dump());
}

DriveFake::Response PremiumizeFakeAPI::operate(const DriveFake::Request& request, bool folder, bool rename) {
    if (!authorized(request)) return apiError("Not logged in.", 401);
    // Parsed before locking, since this touches nothing but the request.
    auto fields = multipart(request);
    std::lock_guard lock(mutex_);
    if (!fields) {
        ++broken_;
        return apiError("malformed multipart body", 400);
    }
    // Recorded before the item is looked up, so a well-formed request that is then refused still
    // shows in lastFields(). The copy also precedes the operator[] below, which would add an empty
    // "id" when none was sent.
    lastFields_ = *fields;
    auto found = items_.find((*fields)["id"]);
    // The kind must match the route: a file's id sent to folder/delete is refused as if unknown.
    if (found == items_.end() || found->second.folder != folder) return apiError("Item not found");
    if (rename) {
        if (!fields->count("name")) return apiError("name missing");
        found->second.name = (*fields)["name"];
    } else {
        // The order entry goes first because found->first is read here and erasing the map entry
        // invalidates found. Only this item is removed; children of a deleted folder stay
        // reachable by id.
        order_.erase(std::remove(order_.begin(), order_.end(), found->first), order_.end());
        items_.erase(found);
    }
    return DriveFake::Response::json(R"({"status":"success"})");
}
