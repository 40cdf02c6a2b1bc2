#include "ArdoFileProvider/Drives/Yun139XML.h"

#include "ArdoFileProvider/Drives/AliyunJSON.h"
#include "Platform/Foundation/XMLKeyedDecoder.h"

#include <nlohmann/json.hpp>

namespace Yun139XML {

namespace {

std::string lines(std::initializer_list<std::string> all) {
    std::string text;
    for (const auto& line : all) {
        if (!text.empty()) text += '\n';
        text += line;
    }
    return text;
}

std::string element(const std::string& name, const std::string& value) {
    return "<" + name + ">" + escaped(value) + "</" + name + ">";
}

std::optional<CatalogInfo> catalogInfo(const XMLKeyedContainer& node) {
    CatalogInfo info;
    info.catalogID = node.string("catalogID", true).value_or("");
    info.catalogName = node.string("catalogName", true).value_or("");
    info.catalogType = node.integer("catalogType");
    info.createTime = node.string("createTime");
    info.updateTime = node.string("updateTime");
    info.parentCatalogId = node.string("parentCatalogId");
    info.path = node.string("path");
    info.isFixedDir = node.integer("isFixedDir");
    return info;
}

ContentInfo contentInfo(const XMLKeyedContainer& node) {
    ContentInfo info;
    info.contentID = node.string("contentID", true).value_or("");
    info.contentName = node.string("contentName", true).value_or("");
    info.contentSuffix = node.string("contentSuffix", true).value_or("");
    info.contentSize = node.integer("contentSize", true).value_or(0);
    info.contentDesc = node.string("contentDesc");
    info.isShared = node.string("isShared");
    info.contentType = node.integer("contentType");
    info.updateTime = node.string("updateTime");
    info.thumbnailURL = node.string("thumbnailURL");
    info.bigthumbnailURL = node.string("bigthumbnailURL");
    info.presentURL = node.string("presentURL");
    info.presentLURL = node.string("presentLURL");
    info.presentHURL = node.string("presentHURL");
    if (auto tags = node.nested("contentTAGList")) info.contentTAGList = tags->strings("contentTAG");
    info.updateShareTime = node.string("updateShareTime");
    info.uploadTime = node.string("uploadTime");
    info.parentCatalogId = node.string("parentCatalogId");
    info.channel = node.string("channel");
    info.path = node.string("path");
    info.digest = node.string("digest");
    return info;
}

} // namespace

std::string escaped(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&apos;"; break;
        default: out += c;
        }
    }
    return out;
}

std::string getDiskBody(const std::string& catalogID, const std::string& startNumber, const std::string& endNumber) {
    return lines({"<getDisk>", "  " + element("catalogID", catalogID), "  <entryShareCatalogID></entryShareCatalogID>",
                  "  <filterType>0</filterType>", "  <catalogSortType>0</catalogSortType>",
                  "  <contentType>0</contentType>", "  <contentSortType>0</contentSortType>",
                  "  <sortDirection>0</sortDirection>", "  " + element("startNumber", startNumber),
                  "  " + element("endNumber", endNumber), "  <catalogType>0</catalogType>", "</getDisk>"});
}

std::string getUserInfoBody() {
    return lines({"<getUserInfo>", "   <qryType></qryType>", "</getUserInfo>"});
}

std::string getContentInfoBody(const std::string& contentID) {
    return lines({"<getContentInfo>", "    " + element("ContentID", contentID),
                  "    <entryShareCatalogID></entryShareCatalogID>", "</getContentInfo>"});
}

std::string downloadRequestBody(const std::string& contentID, const std::string& ownerMSISDN) {
    return lines({"<downloadRequest>", element("contentID", contentID), element("OwnerMSISDN", ownerMSISDN),
                  "<entryShareCatalogID></entryShareCatalogID>", "</downloadRequest>"});
}

std::string delCatalogBody(const std::string& catalogID) {
    return lines({"<delCatalogContent>", "    <catalogIDs length=\"1\">", "      " + element("ID", catalogID),
                  "    </catalogIDs>", "    <oprReason>0</oprReason>", "</delCatalogContent>"});
}

std::string delContentBody(const std::string& contentID) {
    return lines({"<delCatalogContent>", "    <catalogIDs length=\"0\">", "    </catalogIDs>",
                  "    <contentIDs length=\"1\">", "      " + element("ID", contentID), "    </contentIDs>",
                  "    <contentURLs length=\"0\">", "    </contentURLs>", "    <oprReason>0</oprReason>",
                  "</delCatalogContent>"});
}

std::string updateContentInfoBody(const std::string& contentID, const std::string& name) {
    return lines({"<updateContentInfo>", "  " + element("contentID", contentID), "  " + element("contentName", name),
                  "  <Desc></Desc>", "</updateContentInfo>"});
}

std::string updateCatalogInfoBody(const std::string& catalogID, const std::string& name) {
    return lines({"<updateCatalogInfo>", element("catalogID", catalogID), element("catalogName", name),
                  "</updateCatalogInfo>"});
}

std::optional<GetDiskRootResult> decodeGetDisk(const std::optional<Data>& body) {
    if (!body) return std::nullopt;
    auto root = XMLKeyedContainer::root(*body);
    if (!root) return std::nullopt;
    GetDiskRootResult result;
    result.resultCode = root->integer("resultCode", true).value_or(0);
    result.desc = root->string("desc");
    if (auto disk = root->nested("getDiskResult")) {
        GetDiskResult page;
        page.parentCatalogID = disk->string("parentCatalogID");
        page.nodeCount = disk->integer("nodeCount", true).value_or(0);
        page.isCompleted = disk->boolean("isCompleted");
        if (auto catalogs = disk->nested("catalogList")) {
            CatalogList list;
            list.length = catalogs->attributeInteger("length", true).value_or(0);
            for (const auto& node : catalogs->elements("catalogInfo"))
                list.catalogInfos.push_back(*catalogInfo(node));
            page.catalogList = std::move(list);
        }
        if (auto contents = disk->nested("contentList")) {
            ContentList list;
            list.length = contents->attributeString("length", true).value_or("");
            for (const auto& node : contents->elements("contentInfo"))
                list.contentInfos.push_back(contentInfo(node));
            page.contentList = std::move(list);
        }
        result.getDiskResult = std::move(page);
    }
    if (root->failed()) return std::nullopt;
    return result;
}

std::optional<ContentInfoResult> decodeContentInfo(const std::optional<Data>& body) {
    if (!body) return std::nullopt;
    auto root = XMLKeyedContainer::root(*body);
    if (!root) return std::nullopt;
    ContentInfoResult result;
    result.resultCode = root->integer("resultCode", true).value_or(0);
    result.desc = root->string("desc");
    if (auto info = root->nested("contentInfo")) result.contentInfo = contentInfo(*info);
    if (root->failed()) return std::nullopt;
    return result;
}

std::optional<DownloadRequestResult> decodeDownloadRequest(const std::optional<Data>& body) {
    if (!body) return std::nullopt;
    auto root = XMLKeyedContainer::root(*body);
    if (!root) return std::nullopt;
    DownloadRequestResult result;
    result.resultCode = root->integer("resultCode", true).value_or(0);
    result.desc = root->string("desc");
    result.downloadURL = root->string("String");
    if (root->failed()) return std::nullopt;
    return result;
}

std::variant<Yun139Error, JSONAnswer, NotJSON> readJSONError(const std::optional<Data>& body) {
    auto answer = AliyunJSON::parse(body);
    if (answer.is_discarded()) return NotJSON{};
    auto code = AliyunJSON::integer<int64_t>(answer, "code");
    auto message = AliyunJSON::text(answer, "message");
    if (code && *code != 0 && message) return Yun139Error{*code, message};
    return JSONAnswer{};
}

} // namespace Yun139XML

NSError Yun139Error::nsError() const {
    std::map<std::string, std::string> info;
    if (message) info[NSLocalizedDescriptionKey] = *message;
    return NSError(domain, static_cast<long>(code), info);
}
