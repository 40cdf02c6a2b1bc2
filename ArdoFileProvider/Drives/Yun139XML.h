#pragma once
// The 139 drive's relay protocol: every call is a POST of an XML body naming the call, every
// answer an XML document (or, on some failures, a JSON error object). This file holds the
// request bodies, the result records and their decoding, and the drive's error value.
//
// Bodies are lines joined by "\n" with no line end after the last; inserted texts are escaped
// as XML character data. Answers decode from fields given as attributes or as child elements;
// list lengths come only from attributes and list items only from repeated children.

#include "Platform/Foundation/Data.h"
#include "Platform/Foundation/NSError.h"

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace Yun139XML {

inline constexpr const char* rootCatalogID = "00019700101000000001";

std::string escaped(const std::string& text);

std::string getDiskBody(const std::string& catalogID, const std::string& startNumber, const std::string& endNumber);
std::string getUserInfoBody();
std::string getContentInfoBody(const std::string& contentID);
std::string downloadRequestBody(const std::string& contentID, const std::string& ownerMSISDN);
std::string delCatalogBody(const std::string& catalogID);
std::string delContentBody(const std::string& contentID);
std::string updateContentInfoBody(const std::string& contentID, const std::string& name);
std::string updateCatalogInfoBody(const std::string& catalogID, const std::string& name);

struct CatalogInfo {
    std::string catalogID;
    std::string catalogName;
    std::optional<int64_t> catalogType;
    std::optional<std::string> createTime, updateTime, parentCatalogId, path;
    std::optional<int64_t> isFixedDir;
};

struct ContentInfo {
    std::string contentID;
    std::string contentName;
    std::string contentSuffix;
    int64_t contentSize = 0;
    std::optional<std::string> contentDesc, isShared;
    std::optional<int64_t> contentType;
    std::optional<std::string> updateTime, thumbnailURL, bigthumbnailURL, presentURL, presentLURL, presentHURL;
    std::optional<std::vector<std::string>> contentTAGList;
    std::optional<std::string> updateShareTime, uploadTime, parentCatalogId, channel, path, digest;
};

struct CatalogList {
    int64_t length = 0;
    std::vector<CatalogInfo> catalogInfos;
};

struct ContentList {
    std::string length;
    std::vector<ContentInfo> contentInfos;
};

struct GetDiskResult {
    std::optional<std::string> parentCatalogID;
    int64_t nodeCount = 0;
    std::optional<bool> isCompleted;
    std::optional<CatalogList> catalogList;
    std::optional<ContentList> contentList;
};

struct GetDiskRootResult {
    int64_t resultCode = 0;
    std::optional<std::string> desc;
    std::optional<GetDiskResult> getDiskResult;
};

struct ContentInfoResult {
    int64_t resultCode = 0;
    std::optional<std::string> desc;
    std::optional<ContentInfo> contentInfo;
};

struct DownloadRequestResult {
    int64_t resultCode = 0;
    std::optional<std::string> desc;
    std::optional<std::string> downloadURL; // the "String" element
};

// None when the answer is not the expected document.
std::optional<GetDiskRootResult> decodeGetDisk(const std::optional<Data>& body);
std::optional<ContentInfoResult> decodeContentInfo(const std::optional<Data>& body);
std::optional<DownloadRequestResult> decodeDownloadRequest(const std::optional<Data>& body);

} // namespace Yun139XML

// The drive's refusal: its result code and message. Travels as an NSError of domain
// "Yun139Error" whose code is the drive's and whose description is the message.
struct Yun139Error {
    static constexpr const char* domain = "Yun139Error";
    int64_t code = 0;
    std::optional<std::string> message;
    NSError nsError() const;
};

namespace Yun139XML {

struct NotJSON {};
struct JSONAnswer {};
// A JSON object with a non-zero integer "code" and a text "message" is the drive's error;
// any other JSON is an answer that is no error.
std::variant<Yun139Error, JSONAnswer, NotJSON> readJSONError(const std::optional<Data>& body);

} // namespace Yun139XML
