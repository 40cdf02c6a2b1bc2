/*
 * Answers the drive's HTTP calls from a vector of JSON entries kept in the order added. serve()
 * checks the token, takes the mutex once and picks a handler by path and "method", so the handlers
 * and withLink() use the shared state without locking. download() is the exception: it is reached
 * before both steps and locks for itself. Folders have no structure of their own: listing and
 * deleting find what belongs to one by comparing the "path" strings of the entries.
 */
#include "tests/support/DriveFakeBaidu.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <sstream>

using nlohmann::json;

namespace {

std::string text(const json& object, const char* key) {
    auto found = object.find(key);
    return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

// The parent of "/Films/a.mkv" is "/Films", that of "/a.mkv" is "/". The root is its own parent,
// which list() has to allow for.
std::string parentOf(const std::string& path) {
    auto slash = path.rfind('/');
    if (slash == std::string::npos || slash == 0) return "/";
    return path.substr(0, slash);
}

// The folder itself does not count, and the test for the slash keeps "/Films2/a.mkv" out of
// "/Films". The root needs its own case, because its path already ends in the slash that the
// general test expects after the folder.
bool below(const std::string& path, const std::string& folder) {
    if (folder == "/") return path.size() > 1 && path[0] == '/';
    return path.size() > folder.size() + 1 && path.compare(0, folder.size(), folder) == 0 &&
           path[folder.size()] == '/';
}

// The whole text has to be a number: "20" gives 20, while "20x" stops stoll after two of three
// characters and gives the fallback. The catch covers text without digits and values out of range,
// for which stoll throws.
int64_t number(const std::optional<std::string>& value, int64_t fallback) {
    if (!value || value->empty()) return fallback;
    try {
        std::size_t used = 0;
        auto parsed = std::stoll(*value, &used);
        return used == value->size() ? parsed : fallback;
    } catch (...) {
        return fallback;
    }
}

// A query or form item as a form decoder reads it: split at "&" and the first "=", "+" as a
// space, "%XX" decoded. The drive reads its items this way.
std::optional<std::string> field(const std::string& text, const std::string& name) {
    std::size_t at = 0;
    while (at <= text.size()) {
        auto end = text.find('&', at);
        if (end == std::string::npos) end = text.size();
        // Splitting comes before decoding, so an encoded separator stays in its value:
        // "path=%2Fa%26b" yields "/a&b".
        std::string pair = text.substr(at, end - at);
        auto equals = pair.find('=');
        auto decode = [](const std::string& raw) {
            std::string out;
            for (std::size_t i = 0; i < raw.size(); ++i) {
                if (raw[i] == '+') {
                    out += ' ';
                } else if (raw[i] == '%' && i + 2 < raw.size() &&
                           std::isxdigit(static_cast<unsigned char>(raw[i + 1])) &&
                           std::isxdigit(static_cast<unsigned char>(raw[i + 2]))) {
                    out += static_cast<char>(std::stoi(raw.substr(i + 1, 2), nullptr, 16));
                    i += 2;
                } else {
                    out += raw[i];
                }
            }
            return out;
        };
        // The first item of that name wins. A name without "=" gives an empty string, which
        // callers can tell from the nullopt of an absent item.
        if (decode(pair.substr(0, equals)) == name)
            return equals == std::string::npos ? std::string() : decode(pair.substr(equals + 1));
        at = end + 1;
    }
    return std::nullopt;
}

std::optional<std::string> queryItem(const DriveFake::Request& request, const std::string& name) {
    return field(request.query, name);
}
std::optional<std::string> formField(const DriveFake::Request& request, const std::string& name) {
    return field(request.body, name);
}

DriveFake::Response errnoAnswer(int errorNumber, int status = 200) {
    return DriveFake::Response::json(json{{"errno", errorNumber}, {"request_id", 1}}.dump(), status);
}

} // namespace

BaiduDriveFakeAPI::BaiduDriveFakeAPI(DriveFake& fake, std::string token)
    : fake_(fake), token_(std::move(token)) {
    // The handler keeps this, so the object has to outlive the requests the fake passes on. POST
    // is routed for filePath alone, where filemanager needs it.
    auto handler = [this](const DriveFake::Request& request) { return serve(request); };
    for (auto path : {filePath, multimediaPath, nasPath, quotaPath, downloadPath})
        fake.route("GET", path, handler);
    fake.route("POST", filePath, handler);
}

void BaiduDriveFakeAPI::add(json entry) {
    std::lock_guard lock(mutex_);
    entries_.push_back(std::move(entry));
}

int64_t BaiduDriveFakeAPI::addFile(const std::string& path, json extra) {
    std::lock_guard lock(mutex_);
    int64_t id = ++nextId_;
    json entry{{"fs_id", id},
               {"path", path},
               {"server_filename", path.substr(path.rfind('/') + 1)},
               {"isdir", 0},
               {"size", 1000 + id},
               {"server_ctime", 1700000000},
               {"server_mtime", 1700000100},
               {"md5", "md5-" + std::to_string(id)},
               {"category", 1}};
    // Merged last, so extra replaces defaults of the same name; addFolder() relies on this to turn
    // isdir 0 into 1. The id returned is the generated one even if extra brings its own fs_id.
    entry.update(extra);
    entries_.push_back(std::move(entry));
    return id;
}

int64_t BaiduDriveFakeAPI::addFolder(const std::string& path) {
    return addFile(path, {{"isdir", 1}, {"size", 0}});
}

void BaiduDriveFakeAPI::addFiles(const std::string& folder, const std::string& prefix, int count) {
    std::lock_guard lock(mutex_);
    std::string base = folder == "/" ? "" : folder;
    for (int i = 0; i < count; ++i) {
        // Padding to five digits keeps the names in text order up to 99999, and the buffer has
        // room for the longest int.
        char digits[16];
        std::snprintf(digits, sizeof digits, "%05d", i);
        std::string name = prefix + digits + ".mkv";
        int64_t id = ++nextId_;
        entries_.push_back(json{{"fs_id", id},
                                {"path", base + "/" + name},
                                {"server_filename", name},
                                {"isdir", 0},
                                {"size", 1000 + i},
                                {"server_mtime", 1700000000 + i}});
    }
}

// Returns a copy of the first entry with this path. Adding does not look for duplicates, so a
// later entry with the same path is not seen here.
json BaiduDriveFakeAPI::entry(const std::string& path) const {
    std::lock_guard lock(mutex_);
    for (const auto& item : entries_)
        if (text(item, "path") == path) return item;
    return json();
}

std::optional<int64_t> BaiduDriveFakeAPI::fsId(const std::string& path) const {
    auto found = entry(path);
    if (found.is_object() && found.contains("fs_id") && found["fs_id"].is_number_integer())
        return found["fs_id"].get<int64_t>();
    return std::nullopt;
}

void BaiduDriveFakeAPI::setDownload(const std::string& path, std::string target) {
    // Looked up before locking, because fsId() goes through entry(), which takes the same
    // non-recursive mutex. Without an integer fs_id for the path nothing is stored, so the file
    // has to be added first.
    auto id = fsId(path);
    std::lock_guard lock(mutex_);
    if (id) downloads_[std::to_string(*id)] = std::move(target);
}

void BaiduDriveFakeAPI::setStreaming(const std::string& path, const std::string& type,
                                     DriveFake::Response answer) {
    std::lock_guard lock(mutex_);
    streams_.insert_or_assign({path, type}, std::move(answer));
}

void BaiduDriveFakeAPI::setExpectedUserAgent(std::string agent) {
    std::lock_guard lock(mutex_);
    userAgent_ = std::move(agent);
}

void BaiduDriveFakeAPI::refuseFileManager(int errorNumber) {
    std::lock_guard lock(mutex_);
    refusal_ = errorNumber;
}

void BaiduDriveFakeAPI::setUserInfo(json answer) {
    std::lock_guard lock(mutex_);
    userInfo_ = std::move(answer);
}

void BaiduDriveFakeAPI::setQuota(json answer) {
    std::lock_guard lock(mutex_);
    quota_ = std::move(answer);
}

std::string BaiduDriveFakeAPI::absolutePlaylist(const std::string& playlistFile,
                                                const std::string& playlistURL) {
    // With a playlist at "/x/index.m3u8" the base is "/x/", and the line "seg0.ts" becomes
    // "/x/seg0.ts". Empty lines and lines starting with "#" are copied, so an address inside a tag
    // stays as written. A file that cannot be opened gives an empty string.
    std::ifstream in(playlistFile);
    std::string base = playlistURL.substr(0, playlistURL.rfind('/') + 1);
    std::ostringstream out;
    for (std::string line; std::getline(in, line);)
        out << (line.empty() || line[0] == '#' ? line : base + line) << "\n";
    return out.str();
}

DriveFake::Response BaiduDriveFakeAPI::serve(const DriveFake::Request& request) {
    // Comes first because download() answers a bad token with a bare 403 instead of the JSON
    // refusal below, and because it takes the mutex itself.
    if (request.path == downloadPath) return download(request);
    if (queryItem(request, "access_token") != token_) {
        auto refusal = DriveFake::Response::json(
            json{{"errno", -6}, {"error_code", 111}, {"error_msg", "Access token invalid or no longer valid"}}
                .dump(),
            401);
        return refusal;
    }
    // Held until the handler has built its answer, so one request sees a single state. The
    // handlers below must not lock again.
    std::lock_guard lock(mutex_);
    if (request.path == quotaPath) return DriveFake::Response::json(quota_.dump());
    auto method = queryItem(request, "method").value_or("");
    if (request.path == nasPath && method == "uinfo") return DriveFake::Response::json(userInfo_.dump());
    if (request.path == filePath && request.method == "POST" && method == "filemanager")
        return fileManager(request);
    if (request.path == filePath && method == "list") return list(request);
    if (request.path == filePath && method == "streaming") return streaming(request);
    if (request.path == multimediaPath && method == "filemetas") return fileMetas(request);
    if (request.path == multimediaPath && method == "listall") return listAll(request);
    return errnoAnswer(2, 400); // the drive's "parameter error"
}

// Under the lock.
DriveFake::Response BaiduDriveFakeAPI::list(const DriveFake::Request& request) {
    std::string dir = queryItem(request, "dir").value_or("");
    if (dir.empty() || dir[0] != '/') return errnoAnswer(2, 400);
    int64_t start = number(queryItem(request, "start"), 0), limit = number(queryItem(request, "limit"), 1000);
    json page = json::array();
    int64_t index = 0;
    for (const auto& item : entries_) {
        // The second test drops an entry for the root itself, whose parent is also "/". An entry
        // without a path string counts as a child of the root.
        if (parentOf(text(item, "path")) != dir || text(item, "path") == dir) continue;
        // start counts the children of dir, not places in entries_: with five children, start 2
        // and limit 2 return the third and fourth.
        if (index++ < start) continue;
        if (static_cast<int64_t>(page.size()) == limit) break;
        page.push_back(item);
    }
    return DriveFake::Response::json(json{{"errno", 0}, {"list", page}, {"request_id", 1}}.dump());
}

// Under the lock.
DriveFake::Response BaiduDriveFakeAPI::listAll(const DriveFake::Request& request) {
    std::string path = queryItem(request, "path").value_or("");
    if (path.empty() || path[0] != '/' || queryItem(request, "recursion") != "1") return errnoAnswer(2, 400);
    int64_t start = number(queryItem(request, "start"), 0), limit = number(queryItem(request, "limit"), 1000);
    json page = json::array();
    int64_t index = 0;
    bool more = false;
    for (const auto& item : entries_) {
        if (!below(text(item, "path"), path)) continue;
        if (index++ < start) continue;
        // The page is full and one more match has turned up, which proves that there is more. With
        // limit 2, two matches give has_more 0; three give has_more 1 and cursor 2, the start of
        // the next page.
        if (static_cast<int64_t>(page.size()) == limit) {
            more = true;
            break;
        }
        page.push_back(item);
    }
    json answer{{"errno", 0}, {"list", page}, {"has_more", more ? 1 : 0}, {"request_id", 1}};
    if (more) answer["cursor"] = start + limit;
    return DriveFake::Response::json(answer.dump());
}

// Works on its own copy, so the links do not get into entries_. It reads downloads_, so the caller
// has to hold the mutex.
json BaiduDriveFakeAPI::withLink(json item) const {
    if (item.contains("fs_id") && item["fs_id"].is_number_integer()) {
        auto id = std::to_string(item["fs_id"].get<int64_t>());
        // Only a file given to setDownload() gets a dlink. The address already has a query, so a
        // client appends the token with "&".
        if (downloads_.count(id))
            item["dlink"] = fake_.url(std::string(downloadPath) + "?fid=" + id + "&dstime=1");
        item["thumbs"] = {{"url1", fake_.url("/thumb/" + id + "?size=c140")},
                          {"url3", fake_.url("/thumb/" + id + "?size=c850")}};
    }
    return item;
}

// Under the lock.
DriveFake::Response BaiduDriveFakeAPI::fileMetas(const DriveFake::Request& request) {
    auto ids = json::parse(queryItem(request, "fsids").value_or(""), nullptr, false);
    if (!ids.is_array()) return errnoAnswer(2, 400);
    json found = json::array();
    // The answer follows the order of the ids asked for. JSON values are compared, so the string
    // "1001" does not match the number 1001; unknown ids are left out as long as one is found.
    for (const auto& id : ids)
        for (const auto& item : entries_)
            if (item.contains("fs_id") && item["fs_id"] == id) found.push_back(withLink(item));
    // The drive names a missing file by its error number, without a list.
    if (found.empty())
        return DriveFake::Response::json(json{{"errno", 42213}, {"errmsg", "not found"}}.dump());
    return DriveFake::Response::json(json{{"errno", 0}, {"list", found}, {"request_id", 1}}.dump());
}

// Under the lock.
DriveFake::Response BaiduDriveFakeAPI::streaming(const DriveFake::Request& request) {
    // Cuts the base address after "://" to get the text the Host header must equal. An empty
    // userAgent_ switches the agent check off.
    std::string host = fake_.baseURL().substr(fake_.baseURL().find("://") + 3);
    if (request.header("Host") != host || (!userAgent_.empty() && request.header("User-Agent") != userAgent_))
        return errnoAnswer(-6, 403);
    auto found =
        streams_.find({queryItem(request, "path").value_or(""), queryItem(request, "type").value_or("")});
    if (found == streams_.end()) return errnoAnswer(31341);
    return found->second;
}

// Under the lock.
DriveFake::Response BaiduDriveFakeAPI::fileManager(const DriveFake::Request& request) {
    if (request.header("Content-Type") != "application/x-www-form-urlencoded") return errnoAnswer(2, 400);
    auto opera = queryItem(request, "opera").value_or("");
    auto list = json::parse(formField(request, "filelist").value_or(""), nullptr, false);
    if (!list.is_array() || formField(request, "async") != "0") return errnoAnswer(2, 400);
    // Tested after the form of the request, so a malformed call still gets 400 while a refusal is
    // set.
    if (refusal_) return errnoAnswer(*refusal_);
    auto find = [&](const std::string& path) {
        return std::find_if(entries_.begin(), entries_.end(),
                            [&](const json& item) { return text(item, "path") == path; });
    };
    json info = json::array();
    // Targets are handled in order, each on the result of those before it: deleting "/A" and then
    // "/A/b" ends with errno 12, as the first step already removed both. An error ends the call
    // without undoing earlier targets.
    for (const auto& target : list) {
        if (opera == "delete" && target.is_string()) {
            std::string path = target.get<std::string>();
            if (find(path) == entries_.end()) return errnoAnswer(12);
            std::erase_if(entries_, [&](const json& item) {
                return text(item, "path") == path || below(text(item, "path"), path);
            });
        } else if (opera == "rename" && target.is_object()) {
            std::string path = text(target, "path"), name = text(target, "newname");
            auto item = find(path);
            if (item == entries_.end() || name.empty()) return errnoAnswer(12);
            // Only the last part of the path changes: "/Films/a.mkv" with newname "b.mkv" becomes
            // "/Films/b.mkv". The root case avoids a double slash.
            std::string renamed = parentOf(path) == "/" ? "/" + name : parentOf(path) + "/" + name;
            if (find(renamed) != entries_.end() && formField(request, "ondup") != "overwrite")
                return errnoAnswer(-8);
            (*item)["path"] = renamed;
            (*item)["server_filename"] = name;
        } else {
            return errnoAnswer(2, 400);
        }
        info.push_back(json{{"errno", 0}, {"path", target.is_string() ? target : target["path"]}});
    }
    return DriveFake::Response::json(json{{"errno", 0}, {"info", info}, {"request_id", 1}}.dump());
}

DriveFake::Response BaiduDriveFakeAPI::download(const DriveFake::Request& request) {
    std::lock_guard lock(mutex_);
    auto target = downloads_.find(queryItem(request, "fid").value_or(""));
    // An unknown fid gives 404 before the token is looked at, so 403 means that the link exists
    // but the token is missing or wrong.
    if (target == downloads_.end()) return DriveFake::Response::withStatus(404);
    if (queryItem(request, "access_token") != token_) return DriveFake::Response::withStatus(403);
    return DriveFake::Response::redirect(target->second);
}
