/*
 * Turns download records into property-list dictionaries, keeps them as one array in user defaults
 * and reads them back. A save passes each record through encode, adds the stored entries that
 * decode rejects and then replaces the array; a load runs decode over that array. Links lose their
 * credentials on the way in, and a media server's whole link goes to the secret store under a name
 * made from the task identifier, from where a load puts it back. The rest are small mappings,
 * fresh identifiers and free file names.
 */
#include "Corvane_iOS/Downloads/CXDownloadTaskInfo.h"

#include "Platform/Security/SecretStore.h"

#include <cctype>

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/FileManager.h"
#include "Platform/Foundation/NSLog.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/URL.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Security/SecretStore.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace {

// The property-list encoder's marker for an absent optional value.
constexpr const char* kNull = "$null";

using Dictionary = PropertyListValue::Dictionary;

// Writes the marker instead of leaving the key out, so every encoded record has the same set of
// keys; lenientText turns the marker back into an empty optional.
PropertyListValue orNull(const std::optional<std::string>& text) {
    return text ? PropertyListValue(*text) : PropertyListValue(kNull);
}
PropertyListValue orNull(const std::optional<UUID>& id) {
    return id ? PropertyListValue(id->uuidString()) : PropertyListValue(kNull);
}

// Never fails a record: a missing key, a value that is not a string and the "$null" marker all
// read as nullopt. An empty string is a value and comes back as one.
std::optional<std::string> lenientText(const Dictionary& d, const char* key) {
    auto it = d.find(key);
    if (it == d.end() || !it->second.stringValue() || *it->second.stringValue() == kNull) return std::nullopt;
    return *it->second.stringValue();
}
std::optional<UUID> lenientUUID(const Dictionary& d, const char* key) {
    auto text = lenientText(d, key);
    return text ? UUID::fromString(*text) : std::nullopt;
}

const PropertyListValue* required(const Dictionary& d, const char* key) {
    auto it = d.find(key);
    return it == d.end() ? nullptr : &it->second;
}

// The keys and the numbers behind driverType and status are the storage format that decode reads:
// renaming or renumbering them changes what lists already stored mean. pickCode115 is not written,
// so it is empty after a load.
PropertyListValue encode(const CXDownloadTaskInfo& info) {
    Dictionary d;
    d["mediaItemId"] = orNull(info.mediaItemId);
    d["cloudDriveFileID"] = orNull(info.cloudDriveFileID);
    d["fileName"] = info.fileName;
    d["fileSize"] = info.fileSize;
    d["totalBytesWritten"] = info.totalBytesWritten;
    d["downloadUrl"] = storedDownloadUrl(info.downloadUrl);
    d["sourcePath"] = info.sourcePath;
    d["downloadedPath"] = orNull(info.downloadedPath);
    d["driverType"] = int64_t(info.driverType);
    d["startTime"] = info.startTime ? PropertyListValue(*info.startTime) : PropertyListValue(kNull);
    d["status"] = int64_t(info.status);
    d["taskIdentifier"] = info.taskIdentifier;
    d["fileSourceProviderId"] = orNull(info.fileSourceProviderId);
    d["fileSourceId"] = orNull(info.fileSourceId);
    // Credentials are fetched again at every start; they never reach the disk.
    d["basicAccessToken"] = kNull;
    d["bearerAccessToken"] = kNull;
    d["originalMediaItemProgress"] =
        info.originalMediaItemProgress ? PropertyListValue(*info.originalMediaItemProgress) : PropertyListValue(kNull);
    return d;
}

// Treats the keys in two groups. Those fetched through text, integer and required must be present
// with the right type, or the whole record is rejected; those read with the lenient helpers, and
// the progress, merely stay empty.
std::optional<CXDownloadTaskInfo> decode(const PropertyListValue& value) {
    const Dictionary* d = value.dictionaryValue();
    if (!d) return std::nullopt;
    auto text = [&](const char* key) -> const std::string* {
        auto* v = required(*d, key);
        return v ? v->stringValue() : nullptr;
    };
    auto integer = [&](const char* key) -> std::optional<int64_t> {
        auto* v = required(*d, key);
        return v && v->isInteger() ? v->integerValue() : std::nullopt;
    };
    auto* fileName = text("fileName");
    auto* downloadUrl = text("downloadUrl");
    auto* sourcePath = text("sourcePath");
    auto* taskIdentifier = text("taskIdentifier");
    auto fileSize = integer("fileSize"), written = integer("totalBytesWritten"), driver = integer("driverType"),
         status = integer("status");
    auto* start = required(*d, "startTime");
    // All these checks come before the first dereference below. The caller decides what a
    // rejection means: a load skips the entry, a save writes it back untouched.
    if (!fileName || !downloadUrl || !sourcePath || !taskIdentifier || !fileSize || !written || !driver || !status ||
        !start || !start->dateValue())
        return std::nullopt;

    CXDownloadTaskInfo info;
    info.mediaItemId = lenientUUID(*d, "mediaItemId");
    info.cloudDriveFileID = lenientText(*d, "cloudDriveFileID");
    info.fileName = *fileName;
    info.fileSize = *fileSize;
    info.totalBytesWritten = *written;
    info.downloadUrl = *downloadUrl;
    info.sourcePath = *sourcePath;
    info.downloadedPath = lenientText(*d, "downloadedPath");
    info.driverType = driverTypeFromRaw(*driver);
    info.startTime = *start->dateValue();
    // An integer outside 0 to 5 does not reject the record: 6 or -1 becomes preparing, while 3
    // becomes suspended. The bounds must follow the enumeration when a status is added.
    info.status = *status >= 0 && *status <= 5 ? DownloadTaskStatus(*status) : DownloadTaskStatus::preparing;
    info.taskIdentifier = *taskIdentifier;
    info.fileSourceProviderId = lenientUUID(*d, "fileSourceProviderId");
    info.fileSourceId = lenientUUID(*d, "fileSourceId");
    info.basicAccessToken = lenientText(*d, "basicAccessToken");
    info.bearerAccessToken = lenientText(*d, "bearerAccessToken");
    if (auto it = d->find("originalMediaItemProgress"); it != d->end() && it->second.isNumber())
        info.originalMediaItemProgress = it->second.doubleValue();
    return info;
}

} // namespace

std::string statusText(DownloadTaskStatus status) {
    switch (status) {
    case DownloadTaskStatus::preparing: return NSLocalizedString("DownloadManager.UI.status.Preparing");
    case DownloadTaskStatus::finished: return NSLocalizedString("DownloadManager.UI.status.Downloaded");
    case DownloadTaskStatus::downloading: return NSLocalizedString("DownloadManager.UI.status.Downloading");
    case DownloadTaskStatus::suspended: return NSLocalizedString("DownloadManager.UI.status.Paused");
    case DownloadTaskStatus::resuming: return NSLocalizedString("DownloadManager.UI.status.Resuming");
    case DownloadTaskStatus::failed: return NSLocalizedString("DownloadManager.UI.status.Failed");
    }
    return {};
}

std::string failureText(TaskFailedError error) {
    switch (error) {
    case TaskFailedError::unknown: return NSLocalizedString("DownloadManager.FailedError.Unknown");
    case TaskFailedError::taskBuildFailed: return NSLocalizedString("DownloadManager.BuildFailed.Unknown");
    case TaskFailedError::taskCannotResume: return NSLocalizedString("DownloadManager.CannotResume.Unknown");
    case TaskFailedError::diskNoSpace: return NSLocalizedString("DownloadManager.diskNoSpace.Unknown");
    case TaskFailedError::rateLimit: return NSLocalizedString("DownloadManager.rateLimit.Unknown");
    }
    return {};
}

// No provider leads to MediaServer, so a media-server task has to get its driver type in another
// way. Local, otherDrives and a value outside the enumeration give Unknown.
CXBackgroundTaskDriverType driverTypeFor(FileSourceProviderType providerType) {
    switch (providerType) {
    case FileSourceProviderType::SMB: return CXBackgroundTaskDriverType::SMB;
    case FileSourceProviderType::WebDAV: return CXBackgroundTaskDriverType::WebDAV;
    case FileSourceProviderType::Dropbox: return CXBackgroundTaskDriverType::Dropbox;
    case FileSourceProviderType::OneDrive: return CXBackgroundTaskDriverType::OneDrive;
    case FileSourceProviderType::GoogleDrive: return CXBackgroundTaskDriverType::GoogleDrive;
    case FileSourceProviderType::BaiduDrive: return CXBackgroundTaskDriverType::BaiduDrive;
    case FileSourceProviderType::AliyunDrive: return CXBackgroundTaskDriverType::AliyunDrive;
    case FileSourceProviderType::Premiumize: return CXBackgroundTaskDriverType::Premiumize;
    case FileSourceProviderType::Yun139: return CXBackgroundTaskDriverType::Yun139;
    case FileSourceProviderType::Drive123: return CXBackgroundTaskDriverType::Drive123;
    case FileSourceProviderType::Drive115: return CXBackgroundTaskDriverType::Drive115;
    case FileSourceProviderType::Drive189: return CXBackgroundTaskDriverType::Drive189;
    case FileSourceProviderType::Local:
    case FileSourceProviderType::otherDrives: return CXBackgroundTaskDriverType::Unknown;
    }
    return CXBackgroundTaskDriverType::Unknown;
}

// Casting only after the range check keeps a stored number from becoming a value with no
// enumerator: 13 gives MediaServer, 14 and -1 give Unknown. A new driver type needs the upper
// bound raised, or its records load as Unknown.
CXBackgroundTaskDriverType driverTypeFromRaw(int64_t raw) {
    return raw >= 0 && raw <= 13 ? CXBackgroundTaskDriverType(raw) : CXBackgroundTaskDriverType::Unknown;
}

std::string makeDownloadTaskIdentifier() {
    std::string text = UUID().uuidString();
    text.erase(std::remove(text.begin(), text.end(), '-'), text.end());
    return text;
}

// Works on the text without parsing the URL: first the user info goes, then the query is rebuilt
// item by item, with path and fragment kept. saveDownloadTaskInfos compares input and output to
// see whether a link has a part the list will not hold.
std::string storedDownloadUrl(const std::string& link) {
    std::string out = link;
    auto scheme = out.find("://");
    if (scheme != std::string::npos) {
        auto start = scheme + 3;
        // The authority ends at the first of / ? or #, so an @ in the path is left alone. rfind
        // takes the last @ before that end: after the scheme, "u:p@x@h/f@2" becomes "h/f@2".
        auto end = out.find_first_of("/?#", start);
        auto at = out.rfind('@', end == std::string::npos ? out.size() : end);
        if (at != std::string::npos && at >= start) out.erase(start, at + 1 - start);
    }
    auto question = out.find('?');
    if (question == std::string::npos) return out;
    // The fragment is cut off before the query is split, or it would stick to the last item and
    // vanish with it when that item is secret.
    auto fragment = out.find('#', question);
    std::string query = out.substr(question + 1, fragment == std::string::npos ? std::string::npos : fragment - question - 1);
    std::string kept;
    size_t from = 0;
    while (from <= query.size()) {
        auto amp = query.find('&', from);
        std::string item = query.substr(from, amp == std::string::npos ? std::string::npos : amp - from);
        // An item without = is all name, since find returns npos. Lower-casing makes "API_KEY=K"
        // match as well.
        std::string name = item.substr(0, item.find('='));
        std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
        bool secret = name == "access_token" || name == "api_key" || name == "x-emby-token" || name == "x-plex-token";
        // Empty items are dropped along with the secret ones, and & is added only between kept
        // items: "a=1&api_key=K&&b=2" becomes "a=1&b=2".
        if (!item.empty() && !secret) kept += (kept.empty() ? "" : "&") + item;
        if (amp == std::string::npos) break;
        from = amp + 1;
    }
    std::string rest = fragment == std::string::npos ? "" : out.substr(fragment);
    // The ? goes too when no item is left: "f?api_key=K#t" becomes "f#t".
    return out.substr(0, question) + (kept.empty() ? "" : "?" + kept) + rest;
}

// Save and load both form the name here; another prefix would leave links already sealed out of
// reach.
std::string downloadLinkSecretName(const std::string& taskIdentifier) { return "download-link." + taskIdentifier; }

namespace {

// Missing data, bytes that do not parse and a value that is not an array all give nullopt, and
// both callers then go on as with an empty list.
std::optional<PropertyListValue::Array> storedEntries() {
    auto bytes = UserDefaults::standard()->data(kDownloadTaskInfosKey);
    if (!bytes) return std::nullopt;
    auto value = PropertyListSerialization::propertyList(*bytes);
    if (!value || !value->arrayValue()) return std::nullopt;
    return *value->arrayValue();
}

// Uses the same decode as the load, so that exactly the entries a load skips are kept. It has to
// run before the new list is set, since it reads the stored one.
PropertyListValue::Array unreadableStoredEntries() {
    PropertyListValue::Array kept;
    if (auto entries = storedEntries())
        for (auto& entry : *entries)
            if (!decode(entry)) kept.push_back(std::move(entry));
    return kept;
}

} // namespace

void saveDownloadTaskInfos(const std::vector<CXDownloadTaskInfo>& infos) {
    PropertyListValue::Array list;
    // A server's link is where a media-server download starts again: its key is kept sealed
    // beside the list, never in it. All of them in one write: the list is saved at every add.
    std::map<std::string, std::string> links;
    for (const auto& info : infos) {
        if (info.driverType == CXBackgroundTaskDriverType::MediaServer && !info.downloadUrl.empty() &&
            storedDownloadUrl(info.downloadUrl) != info.downloadUrl)
            links[downloadLinkSecretName(info.taskIdentifier)] = info.downloadUrl;
        // A real the list cannot hold would not read back: keep the last good list instead.
        if (info.originalMediaItemProgress && !std::isfinite(*info.originalMediaItemProgress)) {
            NSLog("downloads: the list was not saved, a record's progress is not a number; the stored list is kept");
            // Returning inside the loop leaves both the stored list and the secret store
            // untouched, as neither is written until every record has passed.
            return;
        }
        list.push_back(encode(info));
    }
    // Records this build cannot read (older or damaged) were left out of the manager's list;
    // they go back as they were, so that a save never drops what a load skipped.
    for (auto& entry : unreadableStoredEntries()) list.push_back(std::move(entry));
    (void)SecretStore::shared().setAll(links);
    Data bytes = PropertyListSerialization::data(PropertyListValue(std::move(list)));
    if (bytes.empty()) {
        NSLog("downloads: the list could not be encoded; the stored list is kept");
        return;
    }
    UserDefaults::standard()->set(bytes, kDownloadTaskInfosKey);
    // Written through at once: the list names the transfers the next start re-attaches, and a
    // process ended by SIGKILL or a crash would otherwise take it with it.
    UserDefaults::standard()->synchronize();
}

std::vector<CXDownloadTaskInfo> loadDownloadTaskInfos() {
    auto entries = storedEntries();
    if (!entries) return {};
    std::vector<CXDownloadTaskInfo> infos;
    for (size_t index = 0; index < entries->size(); ++index) {
        auto info = decode((*entries)[index]);
        if (!info) {
            NSLog("downloads: stored record " + std::to_string(index) +
                  " cannot be read (a required key is missing or of the wrong type); it is skipped and kept as it is");
            continue;
        }
        if (info->driverType == CXBackgroundTaskDriverType::MediaServer) {
            // Both levels are tested: without a sealed link the stripped one from the list stays.
            auto whole = SecretStore::shared().get(downloadLinkSecretName(info->taskIdentifier));
            if (whole && *whole) info->downloadUrl = **whole;
        }
        infos.push_back(std::move(*info));
    }
    return infos;
}

// Counts up until a name is free, on a base and extension taken once from the given URL: with
// "a.mkv" and "a(1).mkv" present, "a.mkv" gives "a(2).mkv". Without an extension the dot is left
// out too, so "notes" becomes "notes(1)". Nothing is created here.
URL uniqueFileURL(const URL& url) {
    auto& files = FileManager::defaultManager();
    if (!files.fileExists(url.path())) return url;
    auto folder = url.deletingLastPathComponent();
    auto extension = url.pathExtension();
    auto base = url.deletingPathExtension().lastPathComponent();
    for (int n = 1;; ++n) {
        auto candidate = folder.appendingPathComponent(base + "(" + std::to_string(n) + ")" +
                                                       (extension.empty() ? "" : "." + extension));
        if (!files.fileExists(candidate.path())) return candidate;
    }
}
