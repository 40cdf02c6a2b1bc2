/*
 * Answers a drive client's listing, detail, link, rename, delete, account, play and media requests
 * from an in-memory tree of records. The constructor registers handlers on the shared fake, and
 * test setup calls change the same state those handlers read, so both sides take mutex_. A record
 * is stored under its long member names and translated to the short ones when a folder is listed.
 * Items live in a map keyed by id, beside a list of ids in creation order, and the two must change
 * together. Form bodies pass through strictForm, whose failure becomes a 400.
 */
#include "tests/support/DriveFake115.h"

#include <algorithm>
#include <cctype>

using nlohmann::json;

namespace {

// A non-zero code makes "state" false but leaves the HTTP status at 200, so a client sees such a
// refusal only by reading the body.
DriveFake::Response envelope(json data, int code = 0, const std::string& message = {}) {
    json body{{"state", code == 0}, {"code", code}, {"message", message}, {"data", std::move(data)}};
    return DriveFake::Response::json(body.dump());
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Turns "a%2Fb+c" into "a/b c": '+' is a space, and %2F is 2 * 16 + 15 = 47, the slash. One bad
// character or cut-off escape rejects the whole text instead of being passed through.
std::optional<std::string> formDecoded(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Held as unsigned because std::isalnum is undefined for negative values, which a plain
        // char can have for bytes above 127.
        unsigned char c = text[i];
        if (c == '+') {
            out += ' ';
        } else if (c == '%') {
            if (i + 2 >= text.size()) return std::nullopt;
            int high = hexValue(text[i + 1]), low = hexValue(text[i + 2]);
            if (high < 0 || low < 0) return std::nullopt;
            out += static_cast<char>(high * 16 + low);
            i += 2;
        } else if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '*') {
            out += static_cast<char>(c);
        } else {
            return std::nullopt;
        }
    }
    return out;
}

// Listing pages name the members short, as the drive's file list does.
json listed(const json& record) {
    // The record is const, so operator[] needs each of these keys to exist. The members that only
    // files get, pick_code, file_size and sha1, are therefore tested with contains first.
    json item{{"fid", record["file_id"]},   {"fn", record["file_name"]}, {"fc", record["file_category"]},
              {"pid", record["parent_id"]}, {"upt", record["utime"]},    {"uppt", record["ptime"]}};
    if (record.contains("pick_code")) item["pc"] = record["pick_code"];
    if (record.contains("file_size")) item["fs"] = record["file_size"];
    if (record.contains("sha1")) item["sha1"] = record["sha1"];
    // Members a test added through addFile's extra reach the listing under their own names. Long
    // names already translated are left out, and a key the item already has keeps its translated
    // value.
    for (const auto& [key, value] : record.items())
        if (!item.contains(key) && key != "file_id" && key != "file_name" && key != "file_category" &&
            key != "parent_id" && key != "utime" && key != "ptime" && key != "pick_code" &&
            key != "file_size")
            item[key] = value;
    return item;
}

} // namespace

// An empty body is a valid form with no pairs, which differs from the nullopt of a malformed one.
std::optional<std::map<std::string, std::string>> strictForm(const std::string& body) {
    std::map<std::string, std::string> pairs;
    if (body.empty()) return pairs;
    std::size_t start = 0;
    // The bound includes body.size() so that a trailing '&' leaves one last empty pair, which is
    // then rejected: "a=1&" has size 4 and start reaches 4. For "a=1", start becomes 4 against
    // size 3 and the loop ends.
    while (start <= body.size()) {
        auto end = body.find('&', start);
        if (end == std::string::npos) end = body.size();
        std::string pair = body.substr(start, end - start);
        // The split is at the first '='. A second one stays in the value, where formDecoded
        // refuses it, so "a=b=c" is malformed.
        auto equals = pair.find('=');
        if (equals == std::string::npos) return std::nullopt;
        auto key = formDecoded(pair.substr(0, equals));
        auto value = formDecoded(pair.substr(equals + 1));
        // "k=" is accepted with an empty value, but "=v" is not.
        if (!key || !value || key->empty()) return std::nullopt;
        // When a key is repeated, the last value wins.
        pairs[*key] = *value;
        start = end + 1;
    }
    return pairs;
}

// The handlers registered here capture this, so the object must be alive whenever the fake serves
// one of these paths.
Drive115FakeAPI::Drive115FakeAPI(DriveFake& fake, std::string token) : fake_(fake), token_(std::move(token)) {
    // The default sizes agree with each other: remaining 1649267441664 plus used 549755813888
    // gives the total 2199023255552. Keep that sum when changing one of them.
    userInfo_ = json{{"user_id", 306551},
                     {"user_name", "lee"},
                     {"user_face_s", "https://face.example/s.png"},
                     {"user_face_m", "https://face.example/m.png"},
                     {"user_face_l", "https://face.example/l.png"},
                     {"rt_space_info",
                      {{"all_total", {{"size", 2199023255552}, {"size_format", "2TB"}}},
                       {"all_remain", {{"size", 1649267441664}, {"size_format", "1.5TB"}}},
                       {"all_use", {{"size", 549755813888}, {"size_format", "512GB"}}}}},
                     {"vip_info", {{"level_name", "原石会员"}, {"expire", 1767196800}}}};
    // Wraps a member function in the token check, so files, info and link can assume an authorized
    // request. Because the check runs first, a rejected call is not counted in the budget.
    auto guarded = [this](auto member) {
        return [this, member](const DriveFake::Request& r) {
            if (!authorized(r))
                return DriveFake::Response::json(
                    json{{"state", false}, {"code", 40140125}, {"message", "access_token invalid"}}.dump(),
                    401);
            return (this->*member)(r);
        };
    };
    fake_.route("GET", filesPath, guarded(&Drive115FakeAPI::files));
    fake_.route("GET", infoPath, guarded(&Drive115FakeAPI::info));
    fake_.route("POST", linkPath, guarded(&Drive115FakeAPI::link));
    fake_.route("POST", deletePath, [this](const DriveFake::Request& r) {
        if (!authorized(r)) return DriveFake::Response::withStatus(401, "{}");
        return operation(r, true);
    });
    fake_.route("POST", updatePath, [this](const DriveFake::Request& r) {
        if (!authorized(r)) return DriveFake::Response::withStatus(401, "{}");
        return operation(r, false);
    });
    fake_.route("GET", userPath, [this](const DriveFake::Request& r) {
        if (!authorized(r)) return DriveFake::Response::withStatus(401, R"({"state":false,"code":401})");
        std::lock_guard lock(mutex_);
        return envelope(userInfo_);
    });
    fake_.route("GET", vipPath, [this](const DriveFake::Request& r) {
        if (!authorized(r)) return DriveFake::Response::withStatus(401, "{}");
        return envelope(json{{"qrcode_url", "https://vip.example/pay?product=" +
                                                r.queryItem("default_product_id").value_or("") +
                                                "&device=" + r.queryItem("open_device").value_or("")}});
    });
    fake_.route("GET", playPath, [this](const DriveFake::Request& r) {
        if (!authorized(r)) return DriveFake::Response::withStatus(401, "{}");
        std::lock_guard lock(mutex_);
        // Play sources are looked up by pick code alone. An item without one set through
        // setPlaySources gets the "not transcoded" refusal.
        auto found = playSources_.find(r.queryItem("pick_code").value_or(""));
        if (found == playSources_.end()) return envelope(json::object(), 50028, "video not transcoded");
        return envelope(json{{"video_url", found->second}});
    });
    // Registered without the token check; media() decides by the User-Agent header instead.
    fake_.routePrefix("GET", mediaPath, [this](const DriveFake::Request& r) { return media(r); });
}

bool Drive115FakeAPI::authorized(const DriveFake::Request& request) const {
    // The comparison is exact, including the case of "Bearer" and the single space. A missing
    // header reads as empty and so fails.
    return request.header("Authorization") == "Bearer " + token_;
}

// The caller must hold mutex_. Ids count up from 1000, so none collides with "0", the root.
std::string Drive115FakeAPI::newId() {
    return std::to_string(nextId_++);
}

std::string Drive115FakeAPI::addFolder(const std::string& name, const std::string& parent) {
    std::lock_guard lock(mutex_);
    auto id = newId();
    items_[id] = {json{{"file_id", id},
                       {"file_name", name},
                       {"file_category", "0"},
                       {"parent_id", parent},
                       {"ptime", 1714552200},
                       {"utime", 1714638600}},
                  {}};
    order_.push_back(id);
    return id;
}

std::string Drive115FakeAPI::addFile(const std::string& name, const std::string& parent, std::string contents,
                                     json extra) {
    std::lock_guard lock(mutex_);
    auto id = newId();
    json record{{"file_id", id},
                {"file_name", name},
                {"file_category", "1"},
                {"parent_id", parent},
                {"pick_code", pickCode(id)},
                {"file_size", static_cast<int64_t>(contents.size())},
                {"sha1", "SHA1" + id},
                {"ptime", 1714552200},
                {"utime", 1714638600}};
    // The extra members are applied last and can replace defaults, for example a file_size that
    // differs from the real contents. The item is still stored under the generated id.
    record.update(extra);
    items_[id] = {std::move(record), std::move(contents)};
    order_.push_back(id);
    return id;
}

void Drive115FakeAPI::addFiles(const std::string& parent, const std::string& prefix, int count) {
    // Takes no lock itself, because addFile locks mutex_ for each file and the mutex is not
    // recursive.
    for (int i = 0; i < count; ++i) {
        char number[16];
        // Pads to four digits, so 7 becomes "0007" and names sort in numeric order up to 9999.
        std::snprintf(number, sizeof number, "%04d", i);
        addFile(prefix + number + ".mkv", parent);
    }
}

void Drive115FakeAPI::addRawEntry(const std::string& parent, json element) {
    std::lock_guard lock(mutex_);
    rawEntries_[parent].push_back(std::move(element));
}

json Drive115FakeAPI::record(const std::string& id) const {
    std::lock_guard lock(mutex_);
    auto found = items_.find(id);
    return found == items_.end() ? json() : found->second.record;
}

void Drive115FakeAPI::setUserInfo(json data) {
    std::lock_guard lock(mutex_);
    userInfo_ = std::move(data);
}

void Drive115FakeAPI::setPlaySources(const std::string& pickCode, json videoURL) {
    std::lock_guard lock(mutex_);
    playSources_[pickCode] = std::move(videoURL);
}

void Drive115FakeAPI::refuseNextOperation(int code, std::string message) {
    std::lock_guard lock(mutex_);
    // One refusal is held at a time; a second call before the next operation replaces the first.
    refusal_ = std::make_pair(code, std::move(message));
}

void Drive115FakeAPI::answerFolder(const std::string& folder, DriveFake::Response answer,
                                   std::optional<std::size_t> offset) {
    std::lock_guard lock(mutex_);
    // A folder has one prepared answer, so a later call replaces it even when the offsets differ.
    // It is not used up by being served.
    folderAnswers_.insert_or_assign(folder, std::make_pair(offset, std::move(answer)));
}

std::vector<std::map<std::string, std::string>> Drive115FakeAPI::operationForms() const {
    std::lock_guard lock(mutex_);
    return operationForms_;
}

DriveFake::Response Drive115FakeAPI::files(const DriveFake::Request& request) {
    // Noted before anything else is decided, so a page replaced through answerFolder counts as a
    // call too.
    budget_.note("listFile", request.query);
    std::string folder = request.queryItem("cid").value_or("");
    if (folder.empty()) folder = "0";
    // Text that is not a number parses as 0. The page loop then raises a limit of 0 to one entry,
    // while the answer still reports 0.
    std::size_t limit = std::strtoul(request.queryItem("limit").value_or("20").c_str(), nullptr, 10);
    std::size_t offset = std::strtoul(request.queryItem("offset").value_or("0").c_str(), nullptr, 10);
    std::lock_guard lock(mutex_);
    if (auto answer = folderAnswers_.find(folder);
        answer != folderAnswers_.end() && (!answer->second.first || *answer->second.first == offset))
        return answer->second.second;
    std::vector<json> entries;
    // Walks order_ rather than items_ to list in creation order. The map sorts ids as text, which
    // would put "10000" ahead of "1001" and shift entries between pages.
    for (const auto& id : order_) {
        const auto& record = items_.at(id).record;
        if (record["parent_id"] == folder) entries.push_back(listed(record));
    }
    if (auto raw = rawEntries_.find(folder); raw != rawEntries_.end())
        entries.insert(entries.end(), raw->second.begin(), raw->second.end());
    json page = json::array();
    // With 5 entries, offset 4 and limit 2, the page holds the last entry alone. An offset past
    // the end gives an empty page, not an error.
    for (std::size_t i = offset; i < entries.size() && i < offset + std::max<std::size_t>(limit, 1); ++i)
        page.push_back(entries[i]);
    auto answer = envelope(page);
    // The drive also reports the count and paging it was asked for.
    auto body = json::parse(answer.body);
    // The count covers the whole folder, raw entries included, not just this page.
    body["count"] = entries.size();
    body["offset"] = offset;
    body["limit"] = limit;
    answer.body = body.dump();
    return answer;
}

DriveFake::Response Drive115FakeAPI::info(const DriveFake::Request& request) {
    std::lock_guard lock(mutex_);
    auto found = items_.find(request.queryItem("file_id").value_or(""));
    if (found == items_.end()) return envelope(json::array(), 70005, "file not found");
    json data = found->second.record;
    // The drive describes the item's place as the chain of folders above it.
    json paths = json::array({json{{"file_id", "0"}, {"file_name", "root"}}});
    std::vector<json> chain;
    // Climbs from the nearest folder upwards, so the chain is reversed below to run from the root
    // down. A file in folder 1000 under the root gets the paths "0", "1000". An item directly in
    // the root gets "0" alone.
    for (auto parent = data["parent_id"].get<std::string>(); parent != "0";) {
        auto up = items_.find(parent);
        // A parent that is not stored, such as a deleted folder, ends the chain early; the request
        // still succeeds with the folders found so far.
        if (up == items_.end()) break;
        chain.push_back(json{{"file_id", parent}, {"file_name", up->second.record["file_name"]}});
        parent = up->second.record["parent_id"].get<std::string>();
    }
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
        paths.push_back(*it);
    data["paths"] = paths;
    // Removed after the walk above, which starts from it.
    data.erase("parent_id");
    return envelope(data);
}

DriveFake::Response Drive115FakeAPI::link(const DriveFake::Request& request) {
    budget_.note("download_info", request.body);
    auto form = strictForm(request.body);
    if (!form || !form->count("pick_code")) return DriveFake::Response::withStatus(400, "bad form");
    std::lock_guard lock(mutex_);
    for (const auto& id : order_) {
        const auto& record = items_.at(id).record;
        // Folders carry no pick_code, so value() supplies an empty default where operator[] on a
        // const record would need the key.
        if (record.value("pick_code", "") != form->at("pick_code")) continue;
        // A second member after the file keeps a client honest about the answer's order.
        std::string body = R"({"state":true,"code":0,"message":"","data":{")" + id + R"(":)" +
                           json{{"file_name", record["file_name"]},
                                {"file_size", record["file_size"]},
                                {"pick_code", record["pick_code"]},
                                {"sha1", record["sha1"]},
                                {"url", {{"url", fake_.url(std::string(mediaPath) + id)}}}}
                               .dump() +
                           R"(,"0":{"url":{"url":"https://wrong.example/"}}}})";
        // The body is joined as text because a json object sorts its keys: dumping it would place
        // "0" before an id such as "1001" and lose the intended order.
        return DriveFake::Response::json(body);
    }
    return envelope(json::array(), 50003, "pick code not found");
}

// Delete and rename share this path so that both count against the same budget family, are
// recorded in operationForms_ and can use up the pending refusal.
DriveFake::Response Drive115FakeAPI::operation(const DriveFake::Request& request, bool remove) {
    budget_.note("fileMove", request.body);
    auto form = strictForm(request.body);
    if (!form) return DriveFake::Response::withStatus(400, "bad form");
    std::lock_guard lock(mutex_);
    // Recorded before the refusal is checked, so a refused operation's form can be inspected too.
    // A malformed body returns earlier: it is not recorded and leaves the refusal waiting.
    operationForms_.push_back(*form);
    if (refusal_) {
        auto [code, message] = *refusal_;
        refusal_.reset();
        return envelope(json::array(), code, message);
    }
    if (remove) {
        std::string ids = form->count("file_ids") ? form->at("file_ids") : "";
        std::size_t start = 0;
        // Splits on commas: "1001,1002" yields "1001" with start moving to 5, then "1002" with
        // start at 10, past the size of 9. Unknown or empty ids are skipped and the answer is
        // still a success.
        while (start <= ids.size()) {
            auto end = ids.find(',', start);
            if (end == std::string::npos) end = ids.size();
            auto id = ids.substr(start, end - start);
            // Both containers must lose the id, because files() and link() call items_.at() for
            // each entry of order_ and would throw on a leftover. Items inside a deleted folder
            // stay stored with their old parent_id.
            if (items_.erase(id)) order_.erase(std::find(order_.begin(), order_.end(), id));
            start = end + 1;
        }
        return envelope(json::array());
    }
    // A missing file_id becomes an empty string, which matches no generated id and so gives the
    // not-found answer.
    auto found = items_.find(form->count("file_id") ? form->at("file_id") : "");
    if (found == items_.end() || !form->count("file_name"))
        return envelope(json::array(), 70005, "file not found");
    // Changes the stored record itself, so later listings, details and links show the new name;
    // utime stays as it was.
    found->second.record["file_name"] = form->at("file_name");
    return envelope(json{{"file_name", form->at("file_name")}});
}

DriveFake::Response Drive115FakeAPI::media(const DriveFake::Request& request) {
    // The link opens only for the client that asked for it, known by its agent.
    if (request.header("User-Agent").rfind("Lumora/", 0) != 0)
        return DriveFake::Response::withStatus(403, "");
    std::lock_guard lock(mutex_);
    // The rest of the path after the prefix is the item id: "/media/1001" looks up "1001".
    auto found = items_.find(request.path.substr(std::string(mediaPath).size()));
    if (found == items_.end()) return DriveFake::Response::withStatus(404, "");
    // A Range header changes the status to 206; this method does not cut the contents itself.
    bool ranged = request.header("Range").rfind("bytes=", 0) == 0;
    auto answer = DriveFake::Response::text(found->second.contents, ranged ? 206 : 200);
    answer.contentType = "application/octet-stream";
    return answer;
}
