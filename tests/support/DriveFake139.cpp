/*
 * Plays a drive whose requests and answers are XML, backed by a map of items and a separate list
 * that keeps their order. Each POST passes the header checks in refusal, then its handler pulls
 * the variable values out of the body, rebuilds the one text it accepts around them and compares
 * the two byte for byte. Only a matching body reaches the items, which are read and changed under
 * the mutex. Values stay escaped until that comparison is done, are stored plain, and are escaped
 * again when an answer is written.
 */
#include "tests/support/DriveFake139.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace {

// With the default status the error shows only in the body's "code"; refusal passes a real HTTP
// status as well.
DriveFake::Response jsonError(int code, const std::string& message, int status = 200) {
    return DriveFake::Response::json(nlohmann::json{{"code", code}, {"message", message}}.dump(), status);
}

DriveFake::Response xml(const std::string& body) {
    auto answer = DriveFake::Response::text(body);
    answer.contentType = "text/xml;charset=UTF-8";
    return answer;
}

// The raw (still escaped) text between the first <tag> and its </tag>.
std::string between(const std::string& body, const std::string& tag) {
    // Only a tag without attributes matches, and case counts. In "<ID>7</ID>" open moves from 0 to
    // 4, past the name and its two brackets, close is 5, and the result is "7". A missing tag and
    // an empty element both give an empty string.
    auto open = body.find("<" + tag + ">");
    if (open == std::string::npos) return {};
    open += tag.size() + 2;
    auto close = body.find("</" + tag + ">", open);
    return close == std::string::npos ? std::string() : body.substr(open, close - open);
}

// "&amp;" has to come last: decoded first, "&amp;lt;" would turn into "&lt;" and then into "<".
// Stepping past each replacement keeps its output from being decoded again, so "&amp;amp;" becomes
// "&amp;" and not "&".
std::string unescaped(std::string text) {
    for (auto [entity, plain] : {std::pair{"&lt;", "<"}, std::pair{"&gt;", ">"}, std::pair{"&quot;", "\""},
                                 std::pair{"&apos;", "'"}, std::pair{"&amp;", "&"}}) {
        std::string::size_type at = 0;
        while ((at = text.find(entity, at)) != std::string::npos) {
            text.replace(at, std::string(entity).size(), plain);
            at += std::string(plain).size();
        }
    }
    return text;
}

std::string escapedText(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '&') out += "&amp;";
        else if (c == '<') out += "&lt;";
        else if (c == '>') out += "&gt;";
        else out += c;
    }
    return out;
}

} // namespace

Yun139FakeAPI::Yun139FakeAPI(DriveFake& fake, std::string token, std::string deviceId, std::string msisdn)
    : fake_(fake), token_(std::move(token)), deviceId_(std::move(deviceId)), msisdn_(std::move(msisdn)) {
    // The std::function parameter fixes the argument type, which lets the generic lambdas below be
    // passed in. The routes capture this, so the object must stay at its address while they can be
    // called.
    auto guarded = [this](std::function<DriveFake::Response(const DriveFake::Request&)> handler) {
        return [this, handler](const DriveFake::Request& r) {
            if (auto refused = refusal(r)) return *refused;
            return handler(r);
        };
    };
    fake_.route("POST", path("getdisk"), guarded([this](const auto& r) { return getdisk(r); }));
    fake_.route("POST", path("getContentInfo"), guarded([this](const auto& r) { return contentInfo(r); }));
    fake_.route("POST", path("downloadRequest"), guarded([this](const auto& r) { return download(r); }));
    fake_.route("POST", path("delCatalogContent"), guarded([this](const auto& r) { return remove(r); }));
    fake_.route("POST", path("updateContentInfo"), guarded([this](const auto& r) { return rename(r, false); }));
    fake_.route("POST", path("updateCatalogInfo"), guarded([this](const auto& r) { return rename(r, true); }));
    fake_.route("POST", path("getUserInfo"), guarded([this](const DriveFake::Request& r) {
        // The reachability probe sends no body; the account query sends the query.
        if (!r.body.empty()) {
            std::string expected = "<getUserInfo>\n   <qryType></qryType>\n</getUserInfo>";
            if (r.body != expected) return mismatch(expected, r.body);
        }
        return xml("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<result resultCode=\"0\">\n  <msisdn>" + msisdn_ +
                   "</msisdn>\n  <userName>someone</userName>\n</result>");
    }));
    // Media is served without the header checks, unlike the POST routes. The rest of the path is
    // the item id; catalogs have no bytes to serve and answer 404 like unknown ids.
    fake_.routePrefix("GET", "/139/media/", [this](const DriveFake::Request& r) {
        std::lock_guard lock(mutex_);
        auto found = items_.find(r.path.substr(std::string("/139/media/").size()));
        if (found == items_.end() || found->second.catalog) return DriveFake::Response::withStatus(404);
        bool ranged = r.header("Range").rfind("bytes=", 0) == 0;
        auto answer = DriveFake::Response::text(found->second.contents, ranged ? 206 : 200);
        answer.contentType = "video/x-matroska";
        return answer;
    });
}

// The first failing check decides the answer, and nullopt lets the request through. An empty
// deviceId_ turns the device check off. Content-Type is compared exactly, so "text/xml;
// charset=utf-8" is refused with 415.
std::optional<DriveFake::Response> Yun139FakeAPI::refusal(const DriveFake::Request& request) const {
    if (request.header("accesstoken") != token_) return jsonError(401, "invalid accesstoken", 401);
    if (!deviceId_.empty() && request.header("deviceid") != deviceId_) return jsonError(401, "unknown device", 401);
    if (request.header("channelid") != "10004") return jsonError(401, "unknown channel", 401);
    if (request.header("Content-Type") != "text/xml") return jsonError(415, "not text/xml", 415);
    return std::nullopt;
}

// Locks the mutex itself, so handlers must compare the body before they take the lock. The reply
// keeps HTTP status 200 and carries both texts, which shows where they differ.
DriveFake::Response Yun139FakeAPI::mismatch(const std::string& expected, const std::string& body) {
    std::lock_guard lock(mutex_);
    ++mismatches_;
    return jsonError(400, "body differs from the protocol: expected [" + expected + "] got [" + body + "]");
}

void Yun139FakeAPI::addCatalog(const std::string& id, const std::string& parent, const std::string& name,
                               std::string extraXML) {
    std::lock_guard lock(mutex_);
    // Adding an id again replaces the item but keeps its place; a second entry in order_ would
    // list it twice.
    if (!items_.count(id)) order_.push_back(id);
    items_[id] = {id, parent, name, true, {}, std::move(extraXML)};
}

void Yun139FakeAPI::addContent(const std::string& id, const std::string& parent, const std::string& name,
                               std::string contents, std::string extraXML) {
    std::lock_guard lock(mutex_);
    if (!items_.count(id)) order_.push_back(id);
    // Catalogs and contents share one id space, so this replaces a catalog that has the same id.
    items_[id] = {id, parent, name, false, std::move(contents), std::move(extraXML)};
}

bool Yun139FakeAPI::contains(const std::string& id) const {
    std::lock_guard lock(mutex_);
    return items_.count(id) > 0;
}

std::string Yun139FakeAPI::name(const std::string& id) const {
    std::lock_guard lock(mutex_);
    auto found = items_.find(id);
    // An empty result can also be an item with an empty name; contains tells the two apart.
    return found == items_.end() ? std::string() : found->second.name;
}

void Yun139FakeAPI::setAttributeForm(bool attributes) {
    std::lock_guard lock(mutex_);
    attributes_ = attributes;
}

void Yun139FakeAPI::holdNextPage(const std::string& catalog) {
    std::lock_guard lock(mutex_);
    // Each call stalls one page, so calling twice for a catalog holds its next two.
    held_.push_back(catalog);
}

void Yun139FakeAPI::answerCatalog(const std::string& catalog, DriveFake::Response answer) {
    std::lock_guard lock(mutex_);
    // Stays in force for every later request for this catalog, whatever range it asks for. It also
    // bypasses holdNextPage, since getdisk returns it before looking at held_.
    catalogAnswers_[catalog] = std::move(answer);
}

void Yun139FakeAPI::setProbeParent(std::optional<std::string> parent) {
    std::lock_guard lock(mutex_);
    probeParent_ = std::move(parent);
}

std::size_t Yun139FakeAPI::bodyMismatches() const {
    std::lock_guard lock(mutex_);
    return mismatches_;
}

namespace {

// Writes the fields either as attributes of the tag or as child elements. Values are escaped here,
// so callers pass them plain; extraXML goes in as it is and must already be valid markup.
std::string record(const std::string& tag, const std::vector<std::pair<std::string, std::string>>& fields,
                   bool attributes, const std::string& extraXML) {
    std::string out = "<" + tag;
    if (attributes) {
        for (const auto& [name, value] : fields)
            out += " " + name + "=\"" + escapedText(value) + "\"";
        return out + ">" + extraXML + "</" + tag + ">";
    }
    out += ">";
    for (const auto& [name, value] : fields)
        out += "\n        <" + name + ">" + escapedText(value) + "</" + name + ">";
    return out + extraXML + "\n      </" + tag + ">";
}

} // namespace

std::string Yun139FakeAPI::catalogXML(const Item& item) const {
    std::vector<std::pair<std::string, std::string>> fields{{"catalogID", item.id},
                                                            {"catalogName", item.name},
                                                            {"catalogType", "0"},
                                                            {"createTime", "20240102030405"},
                                                            {"updateTime", "20240203040506"},
                                                            {"path", "00019700101000000001/" + item.id}};
    // A parent of "-" leaves the element out altogether; getdisk relies on this for probe answers.
    if (item.parent != "-") fields.push_back({"parentCatalogId", item.parent});
    return record("catalogInfo", fields, attributes_, item.extraXML);
}

std::string Yun139FakeAPI::contentXML(const Item& item) const {
    // The suffix is what follows the last dot: "a.tar.gz" gives "gz", and a name without a dot
    // gives an empty suffix.
    auto dot = item.name.rfind('.');
    std::string suffix = dot == std::string::npos ? std::string() : item.name.substr(dot + 1);
    return record("contentInfo",
                  {{"contentID", item.id},
                   {"contentName", item.name},
                   {"contentSuffix", suffix},
                   {"contentSize", std::to_string(item.contents.size())},
                   {"contentType", "3"},
                   {"uploadTime", "20240102030405"},
                   {"parentCatalogId", item.parent},
                   {"digest", "digest-" + item.id},
                   {"presentURL", fake_.url(mediaPath(item.id))}},
                  attributes_, item.extraXML);
}

DriveFake::Response Yun139FakeAPI::getdisk(const DriveFake::Request& request) {
    std::string catalog = between(request.body, "catalogID");
    std::string startText = between(request.body, "startNumber");
    std::string endText = between(request.body, "endNumber");
    // Built from the raw values, so what is really compared is everything around them: element
    // order, indentation, line breaks and the fixed settings. One extra space makes a mismatch.
    std::string expected = "<getDisk>\n  <catalogID>" + catalog +
                           "</catalogID>\n  <entryShareCatalogID></entryShareCatalogID>\n  <filterType>0</filterType>\n"
                           "  <catalogSortType>0</catalogSortType>\n  <contentType>0</contentType>\n"
                           "  <contentSortType>0</contentSortType>\n  <sortDirection>0</sortDirection>\n"
                           "  <startNumber>" +
                           startText + "</startNumber>\n  <endNumber>" + endText +
                           "</endNumber>\n  <catalogType>0</catalogType>\n</getDisk>";
    if (request.body != expected) return mismatch(expected, request.body);
    // Decoded only after the comparison, because items_, catalogAnswers_ and held_ are keyed by
    // plain ids.
    catalog = unescaped(catalog);
    std::lock_guard lock(mutex_);
    if (auto answer = catalogAnswers_.find(catalog); answer != catalogAnswers_.end()) return answer->second;
    std::vector<const Item*> catalogs, contents;
    for (const auto& id : order_) {
        // Relies on every id in order_ also being in items_, otherwise at throws; remove erases
        // from both. The pointers collected here stay valid because the lock is held to the end.
        const auto& item = items_.at(id);
        if (item.parent != catalog) continue;
        (item.catalog ? catalogs : contents).push_back(&item);
    }
    std::size_t first = 0, last = catalogs.size() + contents.size();
    bool completed = true;
    // A start of "-1" asks for everything. Otherwise the range is 1-based, includes its end and
    // runs over catalogs first, then contents. With 2 catalogs and 3 contents, 2 to 4 gives first
    // 1 and last 4: the second catalog and the first two contents, not completed.
    if (startText != "-1") {
        long start = std::max(1L, std::stol(startText.empty() ? "1" : startText));
        long end = endText.empty() ? start : std::stol(endText);
        first = static_cast<std::size_t>(start - 1);
        // Must be worked out before last is lowered to end; afterwards the comparison would always
        // be true.
        completed = static_cast<std::size_t>(end) >= last;
        last = std::min(last, static_cast<std::size_t>(end));
    }
    std::string catalogText, contentText;
    std::size_t catalogCount = 0, contentCount = 0;
    for (std::size_t i = first; i < last; ++i) {
        if (i < catalogs.size()) {
            // Works on a copy, since the parent is changed for this answer only. Probe answers
            // report probeParent_ when it is set and otherwise no parent at all.
            Item item = *catalogs[i];
            if (startText == "-1" && probeParent_) item.parent = *probeParent_;
            if (startText == "-1" && !probeParent_) item.parent = "-";
            catalogText += "\n      " + catalogXML(item);
            ++catalogCount;
        } else {
            contentText += "\n      " + contentXML(*contents[i - catalogs.size()]);
            ++contentCount;
        }
    }
    // nodeCount covers the whole catalog, while the two length attributes count just the entries
    // on this page.
    std::string page = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<result resultCode=\"0\" desc=\"ok\">\n"
                       "  <getDiskResult>\n    <parentCatalogID>" + escapedText(catalog) + "</parentCatalogID>\n"
                       "    <nodeCount>" + std::to_string(catalogs.size() + contents.size()) + "</nodeCount>\n"
                       "    <isCompleted>" + (completed ? "true" : "false") + "</isCompleted>\n"
                       "    <catalogList length=\"" + std::to_string(catalogCount) + "\">" + catalogText +
                       "\n    </catalogList>\n    <contentList length=\"" + std::to_string(contentCount) + "\">" +
                       contentText + "\n    </contentList>\n  </getDiskResult>\n</result>";
    auto answer = xml(page);
    // Erases a single entry, so a catalog queued twice still has one hold left for the following
    // page.
    if (auto held = std::find(held_.begin(), held_.end(), catalog); held != held_.end()) {
        held_.erase(held);
        answer.stallUntilReleased = true;
    }
    return answer;
}

DriveFake::Response Yun139FakeAPI::contentInfo(const DriveFake::Request& request) {
    // The tag is "ContentID" here but "contentID" in download, and the lookup is case-sensitive.
    std::string id = between(request.body, "ContentID");
    std::string expected = "<getContentInfo>\n    <ContentID>" + id +
                           "</ContentID>\n    <entryShareCatalogID></entryShareCatalogID>\n</getContentInfo>";
    if (request.body != expected) return mismatch(expected, request.body);
    std::lock_guard lock(mutex_);
    auto found = items_.find(unescaped(id));
    if (found == items_.end() || found->second.catalog)
        return xml("<result resultCode=\"9000\" desc=\"content not found\"/>");
    return xml("<result>\n  <resultCode>0</resultCode>\n  " + contentXML(found->second) + "\n</result>");
}

DriveFake::Response Yun139FakeAPI::download(const DriveFake::Request& request) {
    std::string id = between(request.body, "contentID");
    std::string owner = between(request.body, "OwnerMSISDN");
    std::string expected = "<downloadRequest>\n<contentID>" + id + "</contentID>\n<OwnerMSISDN>" + owner +
                           "</OwnerMSISDN>\n<entryShareCatalogID></entryShareCatalogID>\n</downloadRequest>";
    if (request.body != expected) return mismatch(expected, request.body);
    // Checked before the item lookup, so a wrong owner gets this code even for an unknown id.
    if (owner != msisdn_) return xml("<result><resultCode>1909011501</resultCode><desc>not the owner</desc></result>");
    std::lock_guard lock(mutex_);
    auto found = items_.find(unescaped(id));
    if (found == items_.end()) return xml("<result><resultCode>9000</resultCode><desc>no content</desc></result>");
    return xml("<result>\n  <resultCode>0</resultCode>\n  <String>" + escapedText(fake_.url(mediaPath(found->first))) +
               "</String>\n</result>");
}

DriveFake::Response Yun139FakeAPI::remove(const DriveFake::Request& request) {
    // The length attribute tells the two forms apart, as a content removal sends catalogIDs with
    // length 0. Either form takes exactly one id; a second one no longer fits the expected text.
    bool catalog = request.body.find("<catalogIDs length=\"1\">") != std::string::npos;
    std::string id = between(request.body, "ID");
    std::string expected =
        catalog ? "<delCatalogContent>\n    <catalogIDs length=\"1\">\n      <ID>" + id +
                      "</ID>\n    </catalogIDs>\n    <oprReason>0</oprReason>\n</delCatalogContent>"
                : "<delCatalogContent>\n    <catalogIDs length=\"0\">\n    </catalogIDs>\n    <contentIDs length=\"1\">\n"
                  "      <ID>" + id + "</ID>\n    </contentIDs>\n    <contentURLs length=\"0\">\n    </contentURLs>\n"
                  "    <oprReason>0</oprReason>\n</delCatalogContent>";
    if (request.body != expected) return mismatch(expected, request.body);
    std::lock_guard lock(mutex_);
    auto found = items_.find(unescaped(id));
    // The kind must match too: a content id sent in the catalog form is reported as missing and
    // stays.
    if (found == items_.end() || found->second.catalog != catalog)
        return xml("<result><resultCode>9000</resultCode><desc>no such item</desc></result>");
    items_.erase(found);
    // Both containers must lose the id together, or the next getdisk would fail on at. Items below
    // a removed catalog are left in place.
    order_.erase(std::remove(order_.begin(), order_.end(), unescaped(id)), order_.end());
    return xml("<result><resultCode>0</resultCode></result>");
}

DriveFake::Response Yun139FakeAPI::rename(const DriveFake::Request& request, bool catalog) {
    std::string id = between(request.body, catalog ? "catalogID" : "contentID");
    std::string name = between(request.body, catalog ? "catalogName" : "contentName");
    std::string expected = catalog ? "<updateCatalogInfo>\n<catalogID>" + id + "</catalogID>\n<catalogName>" + name +
                                         "</catalogName>\n</updateCatalogInfo>"
                                   : "<updateContentInfo>\n  <contentID>" + id + "</contentID>\n  <contentName>" +
                                         name + "</contentName>\n  <Desc></Desc>\n</updateContentInfo>";
    if (request.body != expected) return mismatch(expected, request.body);
    std::lock_guard lock(mutex_);
    auto found = items_.find(unescaped(id));
    if (found == items_.end() || found->second.catalog != catalog)
        return xml("<result><resultCode>9000</resultCode><desc>no such item</desc></result>");
    // Stored plain because the XML writers escape it again: "A &amp; B" is kept as "A & B". Id and
    // place in the listing do not change, while a content's suffix follows the new name.
    found->second.name = unescaped(name);
    return xml("<result><resultCode>0</resultCode></result>");
}
