/*
 * Plays a Dropbox account from memory. items_ maps a lower-cased path to its record and contents,
 * and order_ holds the same keys in the order that listings follow; the two have to change
 * together, because children() looks up each key of order_ in items_. JSON calls go through rpc(),
 * uploads and downloads through content() on the second fake, and temporary links handed out by
 * rpc() come back to media(). The handlers share the state under mutex_, and upload lets go of it
 * before calling addFile(), which locks for itself.
 */
#include "tests/support/DriveFakeDropbox.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

using nlohmann::json;

namespace {

// Taking unsigned char keeps the bytes of non-ASCII names from reaching tolower as negative
// values, for which its behaviour is undefined.
std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// The root is the empty string here: the parent of "/a/b" is "/a", and that of "/a" is "". The
// empty path is its own parent, which children() has to rule out.
std::string parentOf(const std::string& path) {
    auto slash = path.rfind('/');
    return slash == std::string::npos || slash == 0 ? std::string() : path.substr(0, slash);
}

std::string nameOf(const std::string& path) {
    auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string text(const json& object, const char* key) {
    if (!object.is_object()) return {};
    auto found = object.find(key);
    return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

// The default 409 is the status Dropbox uses for errors that belong to an endpoint; the tag tells
// the client which one, as in "from_lookup" for a missing source.
DriveFake::Response pathError(const char* tag, int status = 409) {
    return DriveFake::Response::json(
        json{{"error_summary", std::string(tag) + "/not_found/"}, {"error", {{".tag", tag}}}}.dump(), status);
}

} // namespace

DropboxFakeAPI::DropboxFakeAPI(DriveFake& api, DriveFake& content, std::string token)
    : api_(api), content_(content), token_(std::move(token)) {
    for (const char* endpoint :
         {"files/list_folder", "files/list_folder/continue", "files/search", "files/get_metadata",
          "files/get_temporary_link", "users/get_space_usage", "users/get_current_account",
          "files/create_folder_v2", "files/copy_v2", "files/move_v2", "files/delete_v2",
          "files/move_batch_v2", "files/move_batch/check_v2", "files/save_url",
          "files/copy_reference/save"}) {
        // Each handler needs its own copy of the name, since it runs long after the loop has
        // ended. It also keeps this, so the object has to outlive the requests.
        std::string name = endpoint;
        api_.route("POST", "/2/" + name, [this, name](const DriveFake::Request& r) { return rpc(name, r); });
    }
    api_.route("GET", "/media", [this](const DriveFake::Request& r) { return media(r); });
    // Inside the constructor the plain name content means the DriveFake parameter, so the method
    // has to be called through this.
    content_.route("POST", "/2/files/upload",
                   [this](const DriveFake::Request& r) { return this->content("upload", r); });
    content_.route("GET", "/2/files/download",
                   [this](const DriveFake::Request& r) { return this->content("download", r); });
}

// Dropbox paths ignore case, so "/Films/A.mkv" and "/films/a.mkv" have to reach the same item.
// Lookups in items_ and entries in order_ use this form, while the records keep the spelling
// given.
std::string DropboxFakeAPI::key(const std::string& path) const {
    return lower(path);
}

void DropboxFakeAPI::add(const std::string& path, json record) {
    std::lock_guard lock(mutex_);
    auto k = key(path);
    // Adding a path again replaces its item but keeps its place in order_. A second copy of the
    // key would list the item twice.
    if (!items_.count(k)) order_.push_back(k);
    items_[k] = {std::move(record), {}};
}

void DropboxFakeAPI::addFolder(const std::string& path) {
    add(path, json{{".tag", "folder"},
                   {"name", nameOf(path)},
                   {"path_display", path},
                   {"path_lower", lower(path)},
                   {"id", "id:f" + std::to_string(nextId_++)}});
}

void DropboxFakeAPI::addFile(const std::string& path, std::string contents, json extra) {
    json record{{".tag", "file"},
                {"name", nameOf(path)},
                {"path_display", path},
                {"path_lower", lower(path)},
                {"id", "id:" + std::to_string(nextId_++)},
                {"size", contents.size()},
                {"rev", "015f0a"},
                {"client_modified", "2024-03-01T10:00:00Z"},
                {"server_modified", "2024-03-02T11:00:00Z"},
                {"is_downloadable", true},
                {"content_hash", "hash-" + std::to_string(contents.size())}};
    // Merged last, so extra can replace any default, the size included. The default content_hash
    // depends on the length alone: two different texts of five bytes both get "hash-5".
    record.update(extra);
    std::lock_guard lock(mutex_);
    auto k = key(path);
    if (!items_.count(k)) order_.push_back(k);
    items_[k] = {std::move(record), std::move(contents)};
}

bool DropboxFakeAPI::exists(const std::string& path) const {
    std::lock_guard lock(mutex_);
    return items_.count(key(path)) > 0;
}

std::string DropboxFakeAPI::contents(const std::string& path) const {
    std::lock_guard lock(mutex_);
    auto found = items_.find(key(path));
    return found == items_.end() ? std::string() : found->second.contents;
}

void DropboxFakeAPI::setPageSize(std::size_t entries) {
    std::lock_guard lock(mutex_);
    // A page size of 0 would return empty pages with has_more true and a cursor that does not
    // advance, so a client would page without end.
    pageSize_ = std::max<std::size_t>(entries, 1);
}

void DropboxFakeAPI::setSpaceUsage(json answer) {
    std::lock_guard lock(mutex_);
    space_ = std::move(answer);
}

void DropboxFakeAPI::setAccount(json answer) {
    std::lock_guard lock(mutex_);
    account_ = std::move(answer);
}

void DropboxFakeAPI::setBatchJob(int checks, std::string tag) {
    // Takes effect for batches started afterwards, because each job copies both values when it is
    // created.
    std::lock_guard lock(mutex_);
    jobChecks_ = checks;
    jobTag_ = std::move(tag);
}

std::string DropboxFakeAPI::cursorOf(const std::string& folder, bool recursive, std::size_t offset) {
    // cursorOf("/Films", true, 500) gives "500:1:/Films". The folder comes last so that a colon in
    // its name does no harm when the cursor is split.
    return std::to_string(offset) + (recursive ? ":1:" : ":0:") + folder;
}

json DropboxFakeAPI::body(const DriveFake::Request& request) {
    // Text that is not JSON becomes null instead of an exception, so callers need only the
    // is_object() test.
    auto parsed = json::parse(request.body, nullptr, false);
    return parsed.is_discarded() ? json() : parsed;
}

json DropboxFakeAPI::argument(const DriveFake::Request& request) {
    auto parsed = json::parse(request.header("Dropbox-API-Arg"), nullptr, false);
    return parsed.is_discarded() ? json() : parsed;
}

bool DropboxFakeAPI::authorized(const DriveFake::Request& request) const {
    return request.header("Authorization") == "Bearer " + token_;
}

// Callers hold mutex_.
std::vector<json> DropboxFakeAPI::children(const std::string& folder, bool recursive) const {
    std::vector<json> found;
    // For the base "/films" the added slash keeps "/films2" out. The root's base is empty, so the
    // recursive test comes down to keys that start with "/" and have something after it.
    auto base = key(folder);
    for (const auto& k : order_) {
        const auto& item = items_.at(k);
        bool inside = recursive
                          ? (k.size() > base.size() + 1 && k.compare(0, base.size() + 1, base + "/") == 0)
                          : parentOf(k) == base && !k.empty();
        if (inside) found.push_back(item.record);
    }
    return found;
}

DriveFake::Response DropboxFakeAPI::rpc(const std::string& endpoint, const DriveFake::Request& request) {
    if (!authorized(request))
        return DriveFake::Response::json(
            R"({"error_summary":"invalid_access_token/","error":{".tag":"invalid_access_token"}})", 401);
    // These two calls take no arguments, so neither a body nor a JSON Content-Type is asked of
    // them.
    bool bare = endpoint == "users/get_space_usage" || endpoint == "users/get_current_account";
    auto args = body(request);
    if (!bare && (!args.is_object() || request.header("Content-Type") != "application/json"))
        return DriveFake::Response::text("Error in call: request body is not a JSON object", 400);
    std::lock_guard lock(mutex_);
    // Cursors name the folder, the walk's depth and the offset, so a client may build them
    // ahead (the benchmark's curl does).
    auto page = [this](const std::string& folder, bool recursive, std::size_t offset) {
        // The listing is made anew for each page, so changes between two calls shift the offsets.
        // Five entries with a page size of 2 give the cursors 2, 4 and 5, with has_more false on
        // the last page; an offset past the end gives an empty page.
        auto entries = children(folder, recursive);
        json answer{{"entries", json::array()}, {"has_more", false}, {"cursor", ""}};
        std::size_t to = std::min(offset + pageSize_, entries.size());
        for (std::size_t i = std::min(offset, entries.size()); i < to; ++i)
            answer["entries"].push_back(entries[i]);
        answer["has_more"] = to < entries.size();
        answer["cursor"] = cursorOf(folder, recursive, to);
        return DriveFake::Response::json(answer.dump());
    };
    if (endpoint == "files/list_folder") {
        std::string path = text(args, "path");
        // The root has no item and is let through. For other paths count() has to come first,
        // because items_[...] would insert an empty item for an unknown key.
        if (!path.empty() && (!items_.count(key(path)) || text(items_[key(path)].record, ".tag") != "folder"))
            return pathError("path");
        return page(path, args.value("recursive", false), 0);
    }
    if (endpoint == "files/list_folder/continue") {
        std::string cursor = text(args, "cursor");
        // "<offset>:<0|1>:<folder>"
        auto first = cursor.find(':'),
             second = first == std::string::npos ? first : cursor.find(':', first + 1);
        // Fewer than two colons cannot be a cursor. "2:1:/a:b" splits into offset 2, recursive and
        // the folder "/a:b", since only the first two colons are used.
        if (second == std::string::npos) return pathError("reset");
        std::size_t offset = std::strtoull(cursor.substr(0, first).c_str(), nullptr, 10);
        return page(cursor.substr(second + 1), cursor.substr(first + 1, second - first - 1) == "1", offset);
    }
    if (endpoint == "files/search") {
        std::string query = lower(text(args, "query"));
        int64_t start =
            args.contains("start") && args["start"].is_number_integer() ? args["start"].get<int64_t>() : 0;
        std::vector<json> matches;
        // The whole tree below the path is searched, and the query may stand anywhere in the name,
        // in any case. An empty query matches every item.
        for (const auto& record : children(text(args, "path"), true))
            if (lower(text(record, "name")).find(query) != std::string::npos)
                matches.push_back(json{{"match_type", {{".tag", "filename"}}}, {"metadata", record}});
        json answer{{"matches", json::array()}, {"more", false}, {"start", start}};
        // A negative start counts as 0, and one past the end gives an empty page with more false.
        // The start in the answer is where the next page begins.
        std::size_t from =
            std::min<std::size_t>(static_cast<std::size_t>(std::max<int64_t>(start, 0)), matches.size());
        std::size_t to = std::min(from + pageSize_, matches.size());
        for (std::size_t i = from; i < to; ++i)
            answer["matches"].push_back(matches[i]);
        answer["start"] = to;
        answer["more"] = to < matches.size();
        return DriveFake::Response::json(answer.dump());
    }
    if (endpoint == "files/get_metadata" || endpoint == "files/get_temporary_link") {
        auto found = items_.find(key(text(args, "path")));
        if (found == items_.end()) return pathError("path");
        // A copy, so that dropping media_info for this answer leaves the stored record whole.
        json record = found->second.record;
        if (endpoint == "files/get_metadata") {
            if (!args.value("include_media_info", false)) record.erase("media_info");
            return DriveFake::Response::json(record.dump());
        }
        // A folder has no contents to link to. The link for a file names its id, not its path, and
        // moves leave the id alone, so the link still opens the file afterwards.
        if (text(record, ".tag") == "folder") return pathError("path");
        return DriveFake::Response::json(
            json{{"metadata", record}, {"link", api_.url("/media?id=" + text(record, "id"))}}.dump());
    }
    if (endpoint == "users/get_space_usage") return DriveFake::Response::json(space_.dump());
    if (endpoint == "users/get_current_account") return DriveFake::Response::json(account_.dump());
    if (endpoint == "files/create_folder_v2") {
        std::string path = text(args, "path");
        if (items_.count(key(path))) return pathError("path");
        json record{{".tag", "folder"},
                    {"name", nameOf(path)},
                    {"path_display", path},
                    {"id", "id:n" + std::to_string(nextId_++)}};
        order_.push_back(key(path));
        items_[key(path)] = {record, {}};
        return DriveFake::Response::json(json{{"metadata", record}}.dump());
    }
    if (endpoint == "files/delete_v2") {
        auto path = key(text(args, "path"));
        if (!items_.count(path)) return pathError("path_lookup");
        // The path and what lies below it go, while the slash in the comparison spares "/ab" when
        // "/a" is deleted. The remaining keys are gathered apart, because order_ must not change
        // while the loop walks it.
        std::vector<std::string> kept;
        for (const auto& k : order_) {
            if (k == path || k.compare(0, path.size() + 1, path + "/") == 0)
                items_.erase(k);
            else
                kept.push_back(k);
        }
        order_ = std::move(kept);
        return DriveFake::Response::json(R"({"metadata":{}})");
    }
    if (endpoint == "files/move_batch_v2") {
        if (!args.contains("entries") || !args["entries"].is_array()) return pathError("bad_input", 400);
        std::string id = "job-" + std::to_string(nextJob_++);
        // Nothing moves yet: the entries wait in the job until a check finds it finished.
        jobs_[id] = {args["entries"], jobChecks_, jobTag_};
        return DriveFake::Response::json(json{{".tag", "async_job_id"}, {"async_job_id", id}}.dump());
    }
    if (endpoint == "files/move_batch/check_v2") {
        auto found = jobs_.find(text(args, "async_job_id"));
        if (found == jobs_.end()) return pathError("invalid_async_job_id", 409);
        // The count is compared before it is lowered, so a job made with 2 answers in_progress
        // twice and gives its result on the third check.
        if (found->second.checksLeft-- > 0) return DriveFake::Response::json(R"({".tag":"in_progress"})");
        // Copied first, because erasing the job invalidates found. The result is given once, and a
        // later check with the same id gets invalid_async_job_id.
        auto job = found->second;
        jobs_.erase(found);
        // Any other tag ends the job without moving anything and also names the member that holds
        // the error.
        if (job.tag != "complete")
            return DriveFake::Response::json(
                json{{".tag", job.tag}, {job.tag, {{".tag", "too_many_write_operations"}}}}.dump());
        for (const auto& entry : job.entries) {
            auto from = key(text(entry, "from_path"));
            std::string to = text(entry, "to_path");
            // A source that no longer exists is skipped, and the batch still reports complete.
            if (!items_.count(from)) continue;
            Item item = items_.at(from);
            items_.erase(from);
            item.record["path_display"] = to;
            item.record["name"] = nameOf(to);
            // Putting the new key where the old one stood keeps the item's place in listings.
            std::replace(order_.begin(), order_.end(), from, key(to));
            items_[key(to)] = std::move(item);
        }
        return DriveFake::Response::json(R"({".tag":"complete","entries":[]})");
    }
    if (endpoint == "files/save_url") {
        std::string path = text(args, "path");
        if (text(args, "url").empty()) return pathError("invalid_url");
        json record{{".tag", "file"},
                    {"name", nameOf(path)},
                    {"path_display", path},
                    {"id", "id:s" + std::to_string(nextId_++)}};
        // The answer describes the file and gives a job id, but items_ stays as it was, so
        // exists() does not see the path.
        return DriveFake::Response::json(
            json{{"async_job_id", "save-" + std::to_string(nextJob_++)}, {"metadata", record}}.dump());
    }
    if (endpoint == "files/copy_reference/save") {
        if (text(args, "copy_reference").empty()) return pathError("invalid_copy_reference");
        return DriveFake::Response::json(R"({"metadata":{}})");
    }
    // copy_v2 and move_v2
    std::string from = text(args, "from_path"), to = text(args, "to_path");
    if (!items_.count(key(from))) return pathError("from_lookup");
    if (items_.count(key(to))) return pathError("to");
    // The keys are collected before anything changes, because the next loop edits order_, and
    // appending to it while walking it would invalidate the iteration.
    std::vector<std::string> moved;
    for (const auto& k : order_)
        if (k == key(from) || k.compare(0, from.size() + 1, key(from) + "/") == 0) moved.push_back(k);
    for (const auto& k : moved) {
        Item item = items_.at(k);
        // The part after the source is kept with its spelling: from "/A" to "/B", "/A/x.mkv" loses
        // two characters and becomes "/B/x.mkv". Only the length of from counts, so it may differ
        // in case from the stored path.
        std::string path = to + text(item.record, "path_display").substr(from.size());
        item.record["path_display"] = path;
        item.record["path_lower"] = lower(path);
        item.record["name"] = nameOf(path);
        // A moved item keeps its place in listings, while a copy is appended at the end and leaves
        // the source as it was.
        if (endpoint == "files/move_v2") {
            items_.erase(k);
            std::replace(order_.begin(), order_.end(), k, key(path));
        } else {
            order_.push_back(key(path));
        }
        items_[key(path)] = std::move(item);
    }
    return DriveFake::Response::json(json{{"metadata", items_.at(key(to)).record}}.dump());
}

DriveFake::Response DropboxFakeAPI::content(const std::string& endpoint, const DriveFake::Request& request) {
    if (!authorized(request))
        return DriveFake::Response::json(
            R"({"error_summary":"invalid_access_token/","error":{".tag":"invalid_access_token"}})", 401);
    // The arguments travel in a header, because the body of an upload is the file itself.
    auto args = argument(request);
    if (!args.is_object()) return DriveFake::Response::text("Error in call: bad Dropbox-API-Arg", 400);
    std::string path = text(args, "path");
    if (endpoint == "download") {
        std::lock_guard lock(mutex_);
        auto found = items_.find(key(path));
        if (found == items_.end() || text(found->second.record, ".tag") == "folder") return pathError("path");
        auto answer = DriveFake::Response::text(found->second.contents);
        answer.contentType = "application/octet-stream";
        // The body holds the bytes of the file, so its metadata goes into a header.
        answer.headers.emplace_back("Dropbox-API-Result", found->second.record.dump());
        return answer;
    }
    if (request.header("Content-Type") != "application/octet-stream")
        return DriveFake::Response::text("Error in call: bad Content-Type", 400);
    {
        // The block releases the mutex before addFile() takes it. Without the mode "overwrite", an
        // existing item is refused, whether it is a file or a folder.
        std::lock_guard lock(mutex_);
        if (text(args, "mode") != "overwrite" && items_.count(key(path))) return pathError("path");
    }
    addFile(path, request.body);
    std::lock_guard lock(mutex_);
    return DriveFake::Response::json(items_.at(key(path)).record.dump());
}

DriveFake::Response DropboxFakeAPI::media(const DriveFake::Request& request) {
    std::string contents;
    {
        std::lock_guard lock(mutex_);
        auto id = request.queryItem("id").value_or("");
        // Contents may be empty for a real file, so a flag is needed to tell it from an unknown
        // id.
        bool found = false;
        for (const auto& [k, item] : items_)
            if (text(item.record, "id") == id) contents = item.contents, found = true;
        if (!found) return DriveFake::Response::withStatus(404);
    }
    // The server under the fake cuts a 206 to the asked range and writes its Content-Range.
    bool ranged = request.header("Range").rfind("bytes=", 0) == 0;
    auto answer = DriveFake::Response::text(contents, ranged ? 206 : 200);
    answer.contentType = "application/octet-stream";
    return answer;
}
