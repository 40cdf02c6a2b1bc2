/*
 * Answers the 189 drive's calls from records held in memory. The constructor registers the routes
 * on the DriveFake; the API routes first pass through unsigned_, and an accepted request then
 * reaches a handler that takes mutex_ and reads or changes items_ and order_. The two must hold
 * the same ids: items_ finds a record by id, while order_ keeps the order in which listings show
 * them. A link from link() leads through two redirects to the bytes, with no signature asked on
 * that path. Setters take the same lock, so a test can change answers while requests are being
 * served.
 */
#include "tests/support/DriveFake189.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <algorithm>
#include <cstdio>

using nlohmann::json;

namespace {

// Missing headers, a bad signature and a wrong token share this res_code, so only the message
// tells them apart.
DriveFake::Response refused(int status, const std::string& message) {
    return DriveFake::Response::json(json{{"res_code", "InvalidSignature"}, {"res_message", message}}.dump(), status);
}

DriveFake::Response answered(json body) {
    return DriveFake::Response::json(body.dump());
}

// Reads a whole decimal number, or gives the fallback for absent, empty, malformed or out-of-range
// text. For "12abc" stoll stops after 2 of 5 characters, so used differs from the size and the
// fallback is returned; "abc" makes stoll throw and ends the same way.
int64_t number(const std::optional<std::string>& text, int64_t fallback) {
    if (!text || text->empty()) return fallback;
    try {
        std::size_t used = 0;
        int64_t value = std::stoll(*text, &used);
        return used == text->size() ? value : fallback;
    } catch (...) {
        return fallback;
    }
}

} // namespace

// HMAC-SHA1 gives 20 bytes, so the result has 40 characters. Each byte is padded to two digits (10
// becomes "0A"), and the third char of pair holds the terminator. The comparison in unsigned_ is
// exact, so a lower-case signature does not match.
std::string Cloud189FakeAPI::signature(const std::string& secret, const std::string& text) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    HMAC(EVP_sha1(), secret.data(), static_cast<int>(secret.size()),
         reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest, &length);
    std::string hex;
    char pair[3];
    for (unsigned int i = 0; i < length; ++i) {
        std::snprintf(pair, sizeof pair, "%02X", digest[i]);
        hex += pair;
    }
    return hex;
}

std::string Cloud189FakeAPI::mediaPath(int64_t id) {
    return "/189/media/" + std::to_string(id);
}

Cloud189FakeAPI::Cloud189FakeAPI(DriveFake& fake, std::string token, std::string secret)
    : fake_(fake), token_(std::move(token)), secret_(std::move(secret)) {
    // Wraps a handler so that it runs only for a request unsigned_ accepts. The routes keep the
    // this pointer, so this object must outlive the serving of requests. The handler pointer is
    // captured by value because the wrapper's own parameter is gone by then.
    auto guarded = [this](DriveFake::Response (Cloud189FakeAPI::*handler)(const DriveFake::Request&)) {
        return [this, handler](const DriveFake::Request& r) {
            if (auto refusal = unsigned_(r)) return *refusal;
            return (this->*handler)(r);
        };
    };
    fake_.route("POST", "/open/file/listFiles.action", guarded(&Cloud189FakeAPI::list));
    fake_.route("POST", "/open/file/getFileInfo.action", guarded(&Cloud189FakeAPI::info));
    fake_.route("POST", "/open/file/getFileDownloadUrl.action", guarded(&Cloud189FakeAPI::link));
    // Takes a pointer to the member rather than its value, so each request sees the answer set
    // last, even one set after the routes were registered.
    auto account = [this](json Cloud189FakeAPI::*member) {
        return [this, member](const DriveFake::Request& r) {
            if (auto refusal = unsigned_(r)) return *refusal;
            std::lock_guard lock(mutex_);
            return answered(this->*member);
        };
    };
    fake_.route("POST", "/open/user/getUserInfo.action", account(&Cloud189FakeAPI::userInfo_));
    fake_.route("POST", "/open/user/getUserInfowithFamily.action", account(&Cloud189FakeAPI::familyInfo_));
    fake_.route("POST", "/open/user/getUserPrivileges.action", account(&Cloud189FakeAPI::privileges_));
    // Makes six routes: both deletes under both bases, and the two renames under "/open/file/"
    // only. The folder and rename flags are copied into each handler, since the loop variables end
    // with their iteration.
    for (std::string base : {"/open/file/", "/newOpen/file/"}) {
        for (auto [name, folder, rename] : {std::tuple{"deleteFile.action", false, false},
                                            std::tuple{"deleteFolder.action", true, false},
                                            std::tuple{"renameFile.action", false, true},
                                            std::tuple{"renameFolder.action", true, true}}) {
            if (base == "/newOpen/file/" && rename) continue;
            fake_.route("POST", base + name, [this, folder, rename](const DriveFake::Request& r) {
                if (auto refusal = unsigned_(r)) return *refusal;
                return operate(r, folder, rename);
            });
        }
    }
    // The download link's two hops and its bytes: unsigned, like the drive's CDN.
    fake_.routePrefix("GET", "/189/hop/", [this](const DriveFake::Request& r) {
        // For "/189/hop/1/42" the rest is "1/42": hop "1" redirects to "/189/hop/2/42", which
        // redirects to "/189/media/42". The id is not looked up here; an unknown one gets its 404
        // from the media route.
        std::string rest = r.path.substr(std::string("/189/hop/").size());
        auto slash = rest.find('/');
        if (slash == std::string::npos) return DriveFake::Response::withStatus(404);
        std::string id = rest.substr(slash + 1);
        if (rest.substr(0, slash) == "1") return DriveFake::Response::redirect(fake_.url("/189/hop/2/" + id));
        return DriveFake::Response::redirect(fake_.url("/189/media/" + id));
    });
    fake_.routePrefix("GET", "/189/media/", [this](const DriveFake::Request& r) {
        int64_t id = number(r.path.substr(std::string("/189/media/").size()), 0);
        std::lock_guard lock(mutex_);
        auto found = items_.find(id);
        if (found == items_.end() || found->second.folder) return DriveFake::Response::withStatus(404);
        // The server under the fake cuts a 206 to the asked range and writes its Content-Range.
        bool ranged = r.header("Range").rfind("bytes=", 0) == 0;
        auto answer = DriveFake::Response::text(found->second.contents, ranged ? 206 : 200);
        answer.contentType = "video/x-matroska";
        return answer;
    });
}

// Checks presence first, then the signature, then the token. A correctly signed request with the
// wrong token therefore gets "invalid access token", while a wrong secret is reported as a
// signature mismatch whatever the token is.
std::optional<DriveFake::Response> Cloud189FakeAPI::unsigned_(const DriveFake::Request& request) const {
    for (const char* name : {"AccessToken", "Date", "X-Request-ID", "Host", "Signature"})
        if (request.header(name).empty() && std::string(name) != "AccessToken")
            return refused(401, std::string("missing header ") + name);
    // An empty AccessToken header counts as present, unlike the other four, so its presence is
    // sought among the raw header names, in any letter case. The unsigned char parameter keeps
    // tolower defined for bytes above 127.
    bool hasToken = std::any_of(request.headers.begin(), request.headers.end(), [](const auto& header) {
        std::string name = header.first;
        std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
        return name == "accesstoken";
    });
    if (!hasToken) return refused(401, "missing header AccessToken");
    // The order and spelling of these fields are part of the signed text, so a client must build
    // the same string. X-Request-ID and Host must be present but are not signed.
    std::string text = "AccessToken=" + request.header("AccessToken") + "&Operate=" + request.method +
                       "&RequestURI=" + request.path + "&Date=" + request.header("Date");
    if (request.header("Signature") != signature(secret_, text)) return refused(401, "signature mismatch");
    if (request.header("AccessToken") != token_) return refused(401, "invalid access token");
    return std::nullopt;
}

void Cloud189FakeAPI::addFolder(int64_t id, int64_t parent, const std::string& name) {
    std::lock_guard lock(mutex_);
    // Adding a known id again replaces its record but keeps its place in listings; a second entry
    // in order_ would list it twice.
    if (!items_.count(id)) order_.push_back(id);
    items_[id] = {id, parent, name, true, {}, json::object()};
}

void Cloud189FakeAPI::addFile(int64_t id, int64_t parent, const std::string& name, std::string contents,
                              json extra) {
    std::lock_guard lock(mutex_);
    if (!items_.count(id)) order_.push_back(id);
    items_[id] = {id, parent, name, false, std::move(contents), std::move(extra)};
}

bool Cloud189FakeAPI::contains(int64_t id) const {
    std::lock_guard lock(mutex_);
    return items_.count(id) > 0;
}

std::string Cloud189FakeAPI::name(int64_t id) const {
    std::lock_guard lock(mutex_);
    auto found = items_.find(id);
    return found == items_.end() ? std::string() : found->second.name;
}

void Cloud189FakeAPI::setUserInfo(json answer) {
    std::lock_guard lock(mutex_);
    userInfo_ = std::move(answer);
}

void Cloud189FakeAPI::setFamilyInfo(json answer) {
    std::lock_guard lock(mutex_);
    familyInfo_ = std::move(answer);
}

void Cloud189FakeAPI::setPrivileges(json answer) {
    std::lock_guard lock(mutex_);
    privileges_ = std::move(answer);
}

void Cloud189FakeAPI::answerFolder(int64_t folder, DriveFake::Response answer) {
    std::lock_guard lock(mutex_);
    folderAnswers_[folder] = std::move(answer);
}

void Cloud189FakeAPI::holdNextListing(int64_t folder) {
    std::lock_guard lock(mutex_);
    // Holds add up: calling this twice for a folder stalls its next two listings.
    held_.push_back(folder);
}

json Cloud189FakeAPI::record(const Item& item) const {
    json out{{"id", item.id},
             {"name", item.name},
             {"parentId", item.parent},
             {"createDate", "2024-01-02 03:04:05"},
             {"lastOpTime", "2024-02-03 04:05:06"}};
    if (!item.folder) {
        out["size"] = item.contents.size();
        out["md5"] = "md5-" + std::to_string(item.id);
    }
    // Applied last, so a test's extra fields win over the defaults: an extra "size" of 5 replaces
    // the length of the contents.
    out.update(item.extra);
    return out;
}

DriveFake::Response Cloud189FakeAPI::list(const DriveFake::Request& request) {
    // A missing folderId is read as 0, not as root. The page and its size are raised to at least
    // 1, so the first index below cannot be negative.
    int64_t folder = number(request.formField("folderId"), 0);
    int64_t page = std::max<int64_t>(number(request.formField("pageNum"), 1), 1);
    int64_t size = std::max<int64_t>(number(request.formField("pageSize"), 60), 1);
    std::lock_guard lock(mutex_);
    // A fixed answer returns before the hold is looked at, so a pending hold for the folder stays
    // unused.
    if (auto answer = folderAnswers_.find(folder); answer != folderAnswers_.end()) return answer->second;
    // The pointers lead into items_ and stay valid because the lock is held until the answer is
    // built.
    std::vector<const Item*> entries;
    for (bool folders : {true, false})
        for (auto id : order_) {
            const auto& item = items_.at(id);
            if (item.parent == folder && item.folder == folders) entries.push_back(&item);
        }
    json folderList = json::array(), fileList = json::array();
    // Pages run over folders and files as one sequence. With 2 folders, 3 files and a size of 2,
    // page 1 holds both folders, page 2 the first two files (indexes 2 and 3) and page 3 the last
    // file. A page past the end has empty lists, yet "count" is 5 on all of them.
    for (auto i = (page - 1) * size; i < page * size && i < static_cast<int64_t>(entries.size()); ++i)
        (entries[i]->folder ? folderList : fileList).push_back(record(*entries[i]));
    auto answer = answered({{"res_code", 0},
                            {"res_message", "成功"},
                            {"fileListAO", {{"count", entries.size()}, {"folderList", folderList}, {"fileList", fileList}}}});
    if (auto held = std::find(held_.begin(), held_.end(), folder); held != held_.end()) {
        // Removes one hold only, so the listing after this one is answered at once.
        held_.erase(held);
        answer.stallUntilReleased = true;
    }
    return answer;
}

DriveFake::Response Cloud189FakeAPI::info(const DriveFake::Request& request) {
    int64_t id = number(request.formField("fileId"), 0);
    std::lock_guard lock(mutex_);
    auto found = items_.find(id);
    if (found == items_.end()) return answered({{"res_code", 1}, {"res_message", "FileNotFound"}});
    json out = record(found->second);
    // Set after record(), so an extra "res_code" on the item cannot replace it. Folders are
    // answered here too, unlike in link().
    out["res_code"] = 0;
    return answered(out);
}

DriveFake::Response Cloud189FakeAPI::link(const DriveFake::Request& request) {
    int64_t id = number(request.formField("fileId"), 0);
    std::lock_guard lock(mutex_);
    auto found = items_.find(id);
    if (found == items_.end() || found->second.folder)
        return answered({{"res_code", 1}, {"res_message", "FileNotFound"}});
    return answered({{"res_code", 0}, {"fileDownloadUrl", fake_.url("/189/hop/1/" + std::to_string(id))}});
}

DriveFake::Response Cloud189FakeAPI::operate(const DriveFake::Request& request, bool folder, bool rename) {
    auto idText = request.formField(folder ? "folderId" : "fileId");
    int64_t id = number(idText, 0);
    std::lock_guard lock(mutex_);
    auto found = items_.find(id);
    // idText is tested as well, because a missing field reads as id 0, which could name a real
    // item. The kind must also match: deleteFile on a folder's id is refused.
    if (!idText || found == items_.end() || found->second.folder != folder)
        return answered({{"res_code", 2}, {"res_message", "FileNotFound"}});
    if (rename) {
        auto name = request.formField(folder ? "destFolderName" : "destFileName");
        if (!name) return answered({{"res_code", 3}, {"res_message", "NameMissing"}});
        found->second.name = *name;
    } else {
        // Both containers lose the id, since list() calls items_.at for each entry of order_ and
        // would throw on a leftover. Records inside a removed folder stay.
        items_.erase(found);
        order_.erase(std::remove(order_.begin(), order_.end(), id), order_.end());
    }
    return answered({{"res_code", 0}, {"res_message", "成功"}});
}
