/*
 * Answers Microsoft Graph drive requests from items held in memory and keyed by path. Requests
 * below the drive prefix go through api() to answer(), which checks the token, has resolve() turn
 * the address into a path and a modifier, and then picks the action by method and modifier.
 * Uploads take two steps: createUploadSession hands out a numbered upload URL, and chunk()
 * collects the byte ranges sent there until the file is complete and stored. One mutex guards the
 * items, the sessions and the scripted answers; the private helpers expect it to be held, while
 * api(), answer() and chunk() take it themselves.
 */
#include "tests/support/DriveFakeOneDrive.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

using nlohmann::json;

namespace {

constexpr const char* drivePrefix = "/v1.0/me/drive/";
const std::vector<std::string> modifiers{"children",  "content", "copy", "createLink", "createUploadSession",
                                         "thumbnails"};

DriveFake::Response graphError(int status, const std::string& code, const std::string& message) {
    return DriveFake::Response::json(json{{"error", {{"code", code}, {"message", message}}}}.dump(), status);
}

// "/Films/a.mkv" gives "/Films" and "/a.mkv" gives "/". The root is its own parent here, so code
// that looks for children has to leave "/" out.
std::string parentOf(const std::string& path) {
    auto slash = path.rfind('/');
    return slash == std::string::npos || slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string nameOf(const std::string& path) {
    auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The lambda takes an unsigned char because std::tolower is undefined for negative values, which a
// plain char can hold for bytes outside ASCII.
std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// The root already ends in a slash, so it is handled apart to avoid keys such as "//a.mkv", which
// would match no stored path.
std::string joined(const std::string& folder, const std::string& name) {
    return folder == "/" ? "/" + name : folder + "/" + name;
}

} // namespace

OneDriveFakeAPI::OneDriveFakeAPI(DriveFake& fake, std::string token) : fake_(fake), token_(std::move(token)) {
    // The root exists from the start but is not put in order_, so it has an id and can be a parent
    // without being listed as an item.
    items_["/"] = {json{{"id", "root-id"}, {"name", "root"}, {"folder", {{"childCount", 0}}}}, {}};
    for (const char* method : {"GET", "POST", "PATCH", "DELETE", "PUT"})
        fake_.routePrefix(method, drivePrefix, [this](const DriveFake::Request& r) { return api(r); });
    // The prefix routes above end in a slash, so the drive record itself needs this exact route.
    fake_.route("GET", "/v1.0/me/drive", [this](const DriveFake::Request& r) {
        if (!authorized(r)) return graphError(401, "InvalidAuthenticationToken", "Access token is empty.");
        std::lock_guard lock(mutex_);
        return DriveFake::Response::json(drive_.dump());
    });
    fake_.route("GET", "/v1.0/me", [this](const DriveFake::Request& r) {
        if (!authorized(r)) return graphError(401, "InvalidAuthenticationToken", "Access token is empty.");
        std::lock_guard lock(mutex_);
        return DriveFake::Response::json(user_.dump());
    });
    fake_.routePrefix("PUT", "/upload/", [this](const DriveFake::Request& r) { return chunk(r); });
    // Upload URLs are used without a token, so nothing is checked here. The session is marked and
    // not erased, because its index is the number in its URL and erasing it would shift the later
    // ones. The answer is 204 even when no session matches.
    fake_.routePrefix("DELETE", "/upload/", [this](const DriveFake::Request& r) {
        std::lock_guard lock(mutex_);
        for (auto& session : sessions_)
            if ("/upload/" + std::to_string(&session - sessions_.data()) == r.path) session.deleted = true;
        return DriveFake::Response::withStatus(204);
    });
}

bool OneDriveFakeAPI::authorized(const DriveFake::Request& request) const {
    return request.header("Authorization") == "Bearer " + token_;
}

// Sets the name and the parent reference from the path and leaves the other fields alone, so it
// serves new and moved records alike. For "/Films/a.mkv" the reference is "/drive/root:/Films";
// for an item in the root it ends at the colon.
json OneDriveFakeAPI::placed(const std::string& path, json record) const {
    std::string parent = parentOf(path);
    record["name"] = nameOf(path);
    record["parentReference"] = {
        {"path", parent == "/" ? std::string("/drive/root:") : "/drive/root:" + parent}};
    return record;
}

// Expects the mutex to be held. An existing path is overwritten and keeps its place in order_.
void OneDriveFakeAPI::put(const std::string& path, json record, std::string contents) {
    if (!items_.count(path)) order_.push_back(path);
    // The item has to be stored before the counting below, since childrenOf() skips paths that
    // have no item.
    items_[path] = {std::move(record), std::move(contents)};
    // Parents count their children, as the drive does.
    for (auto& [itemPath, item] : items_)
        if (item.record.contains("folder"))
            item.record["folder"]["childCount"] = static_cast<int>(childrenOf(itemPath).size());
}

void OneDriveFakeAPI::addFolder(const std::string& path, json extra) {
    std::lock_guard lock(mutex_);
    // Folders and files draw from one counter, so a generated number is not used twice, whatever
    // its letter.
    json record = placed(path, {{"id", "F" + std::to_string(nextId_++)}, {"folder", {{"childCount", 0}}}});
    record["lastModifiedDateTime"] = "2024-03-02T11:00:00Z";
    record.update(extra);
    put(path, std::move(record), {});
}

void OneDriveFakeAPI::addFile(const std::string& path, std::string contents, json extra) {
    std::lock_guard lock(mutex_);
    std::string id = "I" + std::to_string(nextId_++);
    json record =
        placed(path, {{"id", id},
                      {"size", contents.size()},
                      {"eTag", "\"{" + id + "},1\""},
                      {"createdDateTime", "2024-03-01T10:00:00Z"},
                      {"lastModifiedDateTime", "2024-03-02T11:00:00Z"},
                      {"file", {{"mimeType", "video/x-matroska"}, {"hashes", {{"sha1Hash", "SHA" + id}}}}},
                      {"@microsoft.graph.downloadUrl", fake_.url("/download/" + id)}});
    // Values in `extra` win over the defaults, but the route below is still registered under the
    // generated id.
    record.update(extra);
    put(path, std::move(record), std::move(contents));
    // The handler looks the item up by path on each request, so it serves the contents stored at
    // that moment and answers 404 once the path is gone. It runs later than this method and
    // therefore takes the lock itself.
    fake_.route("GET", "/download/" + id, [this, path](const DriveFake::Request& r) {
        // A pre-authenticated link: it carries its own rights and needs no token.
        std::lock_guard lock(mutex_);
        auto found = items_.find(path);
        if (found == items_.end()) return DriveFake::Response::withStatus(404);
        bool ranged = r.header("Range").rfind("bytes=", 0) == 0;
        auto answer = DriveFake::Response::text(found->second.contents, ranged ? 206 : 200);
        answer.contentType = "application/octet-stream";
        return answer;
    });
}

bool OneDriveFakeAPI::exists(const std::string& path) const {
    std::lock_guard lock(mutex_);
    return items_.count(path) > 0;
}

std::string OneDriveFakeAPI::contents(const std::string& path) const {
    std::lock_guard lock(mutex_);
    auto found = items_.find(path);
    return found == items_.end() ? std::string() : found->second.contents;
}

std::string OneDriveFakeAPI::idOf(const std::string& path) const {
    std::lock_guard lock(mutex_);
    auto found = items_.find(path);
    return found == items_.end() ? std::string() : found->second.record.value("id", "");
}

void OneDriveFakeAPI::setPageSize(std::size_t items) {
    std::lock_guard lock(mutex_);
    // At least 1, so that each next link points past its own page and a client following the links
    // comes to an end.
    pageSize_ = std::max<std::size_t>(items, 1);
}
void OneDriveFakeAPI::setNextLinkBase(std::string base) {
    std::lock_guard lock(mutex_);
    nextLinkBase_ = std::move(base);
}
void OneDriveFakeAPI::setDrive(json answer) {
    std::lock_guard lock(mutex_);
    drive_ = std::move(answer);
}
void OneDriveFakeAPI::setUser(json answer) {
    std::lock_guard lock(mutex_);
    user_ = std::move(answer);
}
void OneDriveFakeAPI::setKeepUploads(bool keep) {
    std::lock_guard lock(mutex_);
    keepUploads_ = keep;
}
void OneDriveFakeAPI::answerNextChunk(DriveFake::Response answer) {
    std::lock_guard lock(mutex_);
    // Used for one chunk and then dropped; a second call before that replaces the first answer.
    nextChunk_ = std::move(answer);
}
void OneDriveFakeAPI::answerNextSession(DriveFake::Response answer) {
    std::lock_guard lock(mutex_);
    nextSession_ = std::move(answer);
}
void OneDriveFakeAPI::stallChunk(int n) {
    std::lock_guard lock(mutex_);
    // Counts down over the chunks that reach a live session: with 2, the first is handled as usual
    // and the second stalls. After that, and with 0, no chunk is stalled.
    chunksUntilStall_ = n;
}
std::vector<OneDriveFakeAPI::Session> OneDriveFakeAPI::sessions() const {
    std::lock_guard lock(mutex_);
    return sessions_;
}

// Lists direct children only, in the order added; expects the mutex to be held. A deleted path can
// remain in order_ after its item has gone, hence the look into items_.
std::vector<std::string> OneDriveFakeAPI::childrenOf(const std::string& folder) const {
    std::vector<std::string> children;
    for (const auto& path : order_)
        if (path != "/" && items_.count(path) && parentOf(path) == folder) children.push_back(path);
    return children;
}

// Reads the part of the URL behind the drive prefix in four forms: a search, the bare root,
// "root:<path>" and "items/<id>". A search fills in the text and no path, the other forms set the
// path, and an address of no known form gives nullopt, which answer() turns into a 404. A path
// need not exist, because uploads address files that are yet to be created.
std::optional<OneDriveFakeAPI::Target> OneDriveFakeAPI::resolve(const std::string& rest) const {
    Target target;
    std::string address = rest;
    // Cuts one known modifier and its separator off the end of the address. The address must be
    // longer than that tail, so something is left to name the item.
    auto takeModifier = [&](char separator) {
        for (const auto& modifier : modifiers) {
            std::string tail = std::string(1, separator) + modifier;
            if (address.size() > tail.size() && address.ends_with(tail)) {
                target.modifier = modifier;
                address.erase(address.size() - tail.size());
                return;
            }
        }
    };
    if (address.starts_with("root/search(q='") && address.ends_with("')")) {
        // The opening part is 15 characters long and the closing one 2, so this leaves the text
        // between the quotes.
        std::string quoted = address.substr(15, address.size() - 17);
        for (std::size_t i = 0; i < quoted.size(); ++i) {
            target.search += quoted[i];
            // A quote inside the text arrives doubled: "it''s" is read as "it's", because the
            // second quote is skipped.
            if (quoted[i] == '\'' && i + 1 < quoted.size() && quoted[i + 1] == '\'') ++i;
        }
        target.modifier = "search";
        return target;
    }
    if (address == "root" || address == "root/children" || address == "root/createUploadSession") {
        target.path = "/";
        takeModifier('/');
        return target;
    }
    if (address.starts_with("root:")) {
        address.erase(0, 5);
        takeModifier('/');
        // Behind a path, a modifier is set off by a colon. "root:/Films/a.mkv:/content" has become
        // "/Films/a.mkv:" by now, and dropping the colon leaves the stored key. Without that colon
        // the address is refused.
        if (!target.modifier.empty()) {
            if (!address.ends_with(":")) return std::nullopt;
            address.pop_back();
        }
        target.path = address.empty() ? std::string("/") : address;
        return target;
    }
    if (address.starts_with("items/")) {
        address.erase(0, 6);
        takeModifier('/');
        // Items are keyed by path, so an id is found by going through them all.
        for (const auto& [path, item] : items_)
            if (item.record.value("id", "") == address) target.path = path;
        if (!target.path) return std::nullopt;
        return target;
    }
    return std::nullopt;
}

// Builds one page of the given paths. With 5 paths and a page size of 2, the page at offset 2
// holds the third and fourth and links to "$skiptoken=4"; the page at 4 has no link. The paths
// must all have an item, and the mutex must be held.
DriveFake::Response OneDriveFakeAPI::page(const std::string& requestPath,
                                          const std::vector<std::string>& paths, std::size_t offset) const {
    json value = json::array();
    for (std::size_t i = offset; i < paths.size() && i < offset + pageSize_; ++i)
        value.push_back(items_.at(paths[i]).record);
    json answer{{"value", value}};
    if (offset + pageSize_ < paths.size()) {
        std::string base = nextLinkBase_.empty() ? fake_.baseURL() : nextLinkBase_;
        std::string encoded;
        // The link repeats the request's own path, which for a search contains quotes and perhaps
        // spaces; both are percent-encoded again for use in a URL.
        for (char c : requestPath)
            encoded += c == ' ' ? std::string("%20") : c == '\'' ? std::string("%27") : std::string(1, c);
        answer["@odata.nextLink"] = base + encoded + "?$skiptoken=" + std::to_string(offset + pageSize_);
    }
    return DriveFake::Response::json(answer.dump());
}

void OneDriveFakeAPI::holdNextAnswer(const std::string& requestPath) {
    std::lock_guard lock(mutex_);
    // Matched against the path without its query, so any page of a listing can use up the hold.
    // Each entry holds one answer.
    held_.push_back(requestPath);
}

DriveFake::Response OneDriveFakeAPI::api(const DriveFake::Request& request) {
    // answer() locks and unlocks the mutex itself, so the lock below may be taken only after it
    // returns. The hold applies to whatever came back, errors included.
    auto response = answer(request);
    std::lock_guard lock(mutex_);
    if (auto found = std::find(held_.begin(), held_.end(), request.path); found != held_.end()) {
        held_.erase(found);
        response.stallUntilReleased = true;
    }
    return response;
}

DriveFake::Response OneDriveFakeAPI::answer(const DriveFake::Request& request) {
    if (!authorized(request)) return graphError(401, "InvalidAuthenticationToken", "Access token is empty.");
    std::lock_guard lock(mutex_);
    auto target = resolve(request.path.substr(std::string(drivePrefix).size()));
    if (!target) return graphError(404, "itemNotFound", "The resource could not be found.");
    std::size_t offset = 0;
    if (auto skip = request.queryItem("$skiptoken")) offset = std::strtoul(skip->c_str(), nullptr, 10);
    const std::string& method = request.method;
    const std::string& modifier = target->modifier;

    // A search target has no path, so this branch must return before the path is read below. Names
    // are compared in lower case and match anywhere: "FILM" finds "/Old films".
    if (modifier == "search") {
        std::vector<std::string> matches;
        for (const auto& path : order_)
            if (path != "/" && lower(nameOf(path)).find(lower(target->search)) != std::string::npos)
                matches.push_back(path);
        return page(request.path, matches, offset);
    }
    std::string path = *target->path;
    // Not refused right away, because an upload may name a path that doesn't exist yet. The 404
    // for unknown items follows after the creating requests.
    bool known = items_.count(path) > 0;
    if (method == "POST" && modifier == "children") {
        // With exceptions turned off, a broken body parses to a discarded value, which is no
        // object and so ends in the 400 below.
        auto body = json::parse(request.body, nullptr, false);
        if (!known || !body.is_object() || !body.contains("folder"))
            return graphError(400, "invalidRequest", "Invalid request");
        std::string created = joined(path, body.value("name", ""));
        if (items_.count(created)) return graphError(409, "nameAlreadyExists", "Name already exists");
        json record =
            placed(created, {{"id", "F" + std::to_string(nextId_++)}, {"folder", {{"childCount", 0}}}});
        put(created, record, {});
        return DriveFake::Response::json(record.dump(), 201);
    }
    if (method == "POST" && modifier == "createUploadSession") {
        // A scripted answer is spent before the body is looked at, and no session is created for
        // it.
        if (nextSession_) {
            auto answer = *nextSession_;
            nextSession_.reset();
            return answer;
        }
        auto body = json::parse(request.body, nullptr, false);
        Session session;
        session.path = path;
        session.replace =
            body.is_object() && body["item"].value("@microsoft.graph.conflictBehavior", "") == "replace";
        // The name conflict is checked when the session starts. The last chunk stores the file
        // without asking again.
        if (!session.replace && items_.count(path))
            return graphError(409, "nameAlreadyExists", "Name already exists");
        // The number is the index the session gets on the next line; chunk() reads it back from
        // the URL to find the session.
        std::string uploadPath = "/upload/" + std::to_string(sessions_.size());
        sessions_.push_back(session);
        uploads_[uploadPath];
        return DriveFake::Response::json(json{{"uploadUrl", fake_.url(uploadPath)}}.dump());
    }
    if (method == "PUT" && modifier == "content") {
        if (request.queryItem("@name.conflictBehavior") == std::optional<std::string>("fail") &&
            items_.count(path))
            return graphError(409, "nameAlreadyExists", "Name already exists");
        // The file gets a new id even when it overwrites an existing path, and the answer is 201
        // in both cases.
        json record = placed(path, {{"id", "I" + std::to_string(nextId_++)},
                                    {"size", request.body.size()},
                                    {"file", json::object()}});
        put(path, record, request.body);
        return DriveFake::Response::json(record.dump(), 201);
    }
    if (!known) return graphError(404, "itemNotFound", "Item does not exist");
    const json record = items_.at(path).record;

    if (method == "GET" && modifier.empty()) return DriveFake::Response::json(record.dump());
    if (method == "GET" && modifier == "children") return page(request.path, childrenOf(path), offset);
    if (method == "GET" && modifier == "content") {
        bool ranged = request.header("Range").rfind("bytes=", 0) == 0;
        auto answer = DriveFake::Response::text(items_.at(path).contents, ranged ? 206 : 200);
        answer.contentType = "application/octet-stream";
        return answer;
    }
    if (method == "GET" && modifier == "thumbnails")
        return DriveFake::Response::json(
            json{{"value", {{{"large", {{"url", "https://thumbs.example/" + record.value("id", "")}}}}}}}
                .dump());
    if (method == "POST" && modifier == "createLink")
        return DriveFake::Response::json(
            json{{"link", {{"type", "view"}, {"webUrl", "https://1drv.example/" + record.value("id", "")}}}}
                .dump());
    // Move and copy share the work of finding the target folder and the new name. They differ in
    // that a move takes the old path out and keeps the id, while a copy leaves the source and
    // draws a new id.
    if ((method == "PATCH" && modifier.empty()) || (method == "POST" && modifier == "copy")) {
        auto body = json::parse(request.body, nullptr, false);
        if (!body.is_object() || !body.contains("parentReference"))
            return graphError(400, "invalidRequest", "Invalid");
        std::string folder;
        const auto& parent = body["parentReference"];
        // An id that matches no item leaves the folder empty, and since no item has an empty path
        // this ends in the 404 below.
        if (parent.contains("id")) {
            for (const auto& [p, item] : items_)
                if (item.record.value("id", "") == parent.value("id", "")) folder = p;
        } else {
            std::string text = parent.value("path", "");
            // "/drive/root:" is 12 characters long, so "/drive/root:/Shows" gives "/Shows". The
            // bare prefix leaves nothing and stands for the root.
            folder = text.starts_with("/drive/root:") ? text.substr(12) : std::string();
            if (folder.empty()) folder = "/";
        }
        if (!items_.count(folder)) return graphError(404, "itemNotFound", "Parent does not exist");
        std::string moved = joined(folder, body.value("name", nameOf(path)));
        if (items_.count(moved)) return graphError(409, "nameAlreadyExists", "Name already exists");
        // A copy, since a move erases the stored item before it is put back under its new path.
        Item item = items_.at(path);
        if (method == "PATCH") {
            items_.erase(path);
            order_.erase(std::remove(order_.begin(), order_.end(), path), order_.end());
        } else {
            item.record["id"] = "I" + std::to_string(nextId_++);
        }
        item.record = placed(moved, item.record);
        put(moved, item.record, item.contents);
        return DriveFake::Response::json(item.record.dump(), method == "PATCH" ? 200 : 202);
    }
    if (method == "DELETE" && modifier.empty()) {
        for (auto it = items_.begin(); it != items_.end();)
            it = it->first == path || it->first.starts_with(path + "/") ? items_.erase(it) : std::next(it);
        return DriveFake::Response::withStatus(204);
    }
    return graphError(400, "invalidRequest", "Unsupported request");
}

// Takes one piece of an upload. A session that is unknown, deleted or finished answers 404 first;
// then come the scripted stall and the scripted answer, neither of which stores bytes, so the
// client can send the same range again. Only then is the range checked and counted.
DriveFake::Response OneDriveFakeAPI::chunk(const DriveFake::Request& request) {
    std::lock_guard lock(mutex_);
    std::size_t index = std::strtoul(request.path.substr(8).c_str(), nullptr, 10);
    if (index >= sessions_.size() || sessions_[index].deleted || sessions_[index].done)
        return graphError(404, "itemNotFound", "The upload session was not found.");
    if (chunksUntilStall_ > 0 && --chunksUntilStall_ == 0) return DriveFake::Response::stalled();
    if (nextChunk_) {
        auto answer = *nextChunk_;
        nextChunk_.reset();
        return answer;
    }
    auto& session = sessions_[index];
    auto& held = uploads_[request.path];
    // "bytes <first>-<last>/<total>", checked against what the session holds.
    std::string range = request.header("Content-Range");
    long long first = -1, last = -1, total = -1;
    // Pieces must follow one another without gaps. After "bytes 0-3/10" with 4 body bytes the
    // session holds 4, so the next range has to start at 4, and "bytes 4-9/10" with 6 bytes
    // completes the file.
    if (std::sscanf(range.c_str(), "bytes %lld-%lld/%lld", &first, &last, &total) != 3 ||
        first != session.received || last < first ||
        static_cast<long long>(request.body.size()) != last - first + 1)
        return graphError(416, "invalidRange", "The Content-Range does not match the bytes held.");
    session.received += static_cast<int64_t>(request.body.size());
    // Without kept uploads the bytes are only counted: the finished file has its true size in the
    // record but empty contents.
    if (keepUploads_) held += request.body;
    if (session.received < total)
        return DriveFake::Response::json(
            json{{"expirationDateTime", "2030-01-01T00:00:00Z"},
                 {"nextExpectedRanges", {std::to_string(session.received) + "-"}}}
                .dump(),
            202);
    // The finished session stays in the list, so sessions() still reports it and the numbers of
    // the others remain valid.
    session.done = true;
    std::string id = "I" + std::to_string(nextId_++);
    json record = placed(session.path, {{"id", id}, {"size", session.received}, {"file", json::object()}});
    put(session.path, record, keepUploads_ ? held : std::string());
    // `held` refers into uploads_, so the buffer may go only after put() has received its
    // contents.
    uploads_.erase(request.path);
    return DriveFake::Response::json(record.dump(), 201);
}
