#include "Corvane_iOS/Scraper/LocalScrapperDownload.h"

#include "ArdoFileProvider/Core/FileObject.h"
#include "ArdoFileProvider/Core/FileProviderReadWrite.h"
#include "ArdoFileProvider/Drives/GoogleDriveFileProvider.h"
#include "Corvane_iOS/Accounts/SharedUtils+Playback.h"
#include "Corvane_iOS/App/Foundation/CXLogger.h"
#include "Corvane_iOS/App/Foundation/CXUtils.h"
#include "Corvane_iOS/App/Foundation/SharedUtils.h"
#include "Corvane_iOS/Scraper/LocalScrapperNFO.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Dispatch/Task.h"
#include "Platform/Foundation/ContainerFile.h"
#include "Platform/Foundation/URLSession.h"
#include "Platform/Foundation/UserDefaults.h"

#include <algorithm>
#include <cctype>
#include <condition_variable>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <vector>

namespace fs = std::filesystem;

namespace {

bool isUnsafeComponent(std::string_view part) {
    return part.empty() || part == "." || part == ".." || part.find('\0') != std::string_view::npos;
}

void refuse(const std::string& realPath, const std::string& name, const char* why) {
    std::string shown = realPath;
    for (char& c : shown)
        if (c == '\0') c = '?';
    CXLogger::error("[LocalScrapper] Side file refused, " + std::string(why) + ": " + shown + " (" +
                    std::to_string(name.size()) + "-byte name)");
}

std::string lowered(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// A copy being written: beside its place, renamed into it when whole. An existing copy counts
// as finished, so a cut-off write must never leave one; an abandoned part is removed.
class PartFile {
public:
    explicit PartFile(std::string path) : path_(std::move(path)), temporary_(path_ + ".part-" + UUID().uuidString()) {}
    ~PartFile() {
        if (out_) {
            std::fclose(out_);
            std::error_code ignored;
            fs::remove(temporary_, ignored);
        }
    }
    bool open(std::string& failure) {
        // New, with its folders, none of them through a link.
        auto file = ContainerFile::openFile(temporary_, O_WRONLY | O_CREAT | O_EXCL, 0644);
        if (!file) {
            failure = file.error().localizedDescription();
            return false;
        }
        out_ = ::fdopen(file->get(), "w");
        if (out_) file->release();
        if (!out_) failure = "cannot create " + temporary_;
        return out_ != nullptr;
    }
    bool append(const Data& data, std::string& failure) {
        bool written = std::fwrite(data.data(), 1, data.size(), out_) == data.size();
        if (!written) failure = "write failed";
        return written;
    }
    bool finish(std::string& failure) {
        bool closed = std::fclose(out_) == 0;
        out_ = nullptr;
        if (!closed) {
            std::error_code ignored;
            fs::remove(temporary_, ignored);
            failure = "write failed";
            return false;
        }
        std::error_code ec;
        fs::rename(temporary_, path_, ec);
        if (ec) {
            failure = ec.message();
            fs::remove(temporary_, ec);
            return false;
        }
        return true;
    }

private:
    std::string path_, temporary_;
    std::FILE* out_ = nullptr;
};

bool writeCopy(const std::string& path, const Data& data, std::string& failure) {
    PartFile part(path);
    return part.open(failure) && part.append(data, failure) && part.finish(failure);
}

// The most a side file may hold, by its kind: an NFO file no more than its reader takes, artwork
// up to its setting. Checked against the listed size before anything is read, and again
// against what arrives.
int64_t sideFileLimit(const std::string& name) {
    if (lowered(fs::path(name).extension().string()) == ".nfo") return int64_t(kMaxNFOBytes);
    auto setting = UserDefaults::standard()->integer(kLocalScrapperImageLimitKey);
    return setting > 0 ? setting : kLocalScrapperDefaultImageLimit;
}

void refuseLarge(const std::string& realPath, int64_t size, int64_t limit) {
    CXLogger::error("[LocalScrapper] Side file refused, larger than its bound of " + std::to_string(limit) +
                    " bytes (" + (size >= 0 ? std::to_string(size) + " bytes" : std::string("more")) +
                    "): " + realPath);
}

// One read of the provider, awaited.
std::optional<Data> readRange(FileProviderReadWrite& reader, const std::string& path, int64_t offset,
                              int64_t length) {
    return awaitCompletion<std::optional<Data>>([&](std::function<void(std::optional<Data>)> resume) {
        reader.contents(path, offset, length, [resume](Result<Data> contents) {
            resume(contents ? std::optional<Data>(std::move(contents.value())) : std::nullopt);
        });
    });
}

// Copies a share's file piece by piece into its part file, so memory holds one piece; a file
// whose size is not listed is read once, to one byte past its bound.
bool copyFromShare(FileProviderReadWrite& reader, const FileObject& file, const std::string& realPath,
                   int64_t limit, PartFile& part) {
    constexpr int64_t piece = 1 << 20;
    std::string failure;
    const int64_t listed = file.size();
    if (listed < 0) {
        auto data = readRange(reader, file.path(), 0, limit + 1);
        if (!data) return false;
        if (int64_t(data->size()) > limit) {
            refuseLarge(realPath, -1, limit);
            return false;
        }
        if (part.append(*data, failure)) return true;
        CXLogger::error("Failed to download scrapper file to local: " + failure);
        return false;
    }
    for (int64_t offset = 0; offset < listed;) {
        const int64_t want = std::min(piece, listed - offset);
        auto data = readRange(reader, file.path(), offset, want);
        if (!data) return false;
        // Never more than asked, whatever the provider hands back.
        if (int64_t(data->size()) > want) *data = data->subdata(0, size_t(want));
        if (!part.append(*data, failure)) {
            CXLogger::error("Failed to download scrapper file to local: " + failure);
            return false;
        }
        offset += int64_t(data->size());
        if (int64_t(data->size()) < want) break;  // the file shrank since it was listed
    }
    return true;
}

int effectivePort(const URL& url) {
    if (auto port = url.port()) return *port;
    return lowered(url.scheme().value_or("")) == "https" ? 443 : 80;
}

// The token goes only over https and only to the host the drive's API is configured on.
bool takesBearer(const URL& address) {
    auto setting = UserDefaults::standard()->string(GoogleDriveFileProvider::apiHostSettingKey);
    auto configured = URL::string(setting && !setting->empty() ? *setting
                                                               : std::string(GoogleDriveFileProvider::defaultAPIHost));
    if (!configured) return false;
    const URL& api = *configured;
    if (lowered(address.scheme().value_or("")) != "https" || lowered(api.scheme().value_or("")) != "https")
        return false;
    return address.host() && api.host() && lowered(*address.host()) == lowered(*api.host()) &&
           effectivePort(address) == effectivePort(api);
}

// Drive links carry signatures in their query and sometimes a login: neither goes to the log.
std::string loggedAddress(const URL& url) {
    std::string text = url.scheme().value_or("") + "://" + url.host().value_or("");
    if (auto port = url.port()) text += ":" + std::to_string(*port);
    return text + url.percentEncodedPath();
}

// Two walks may reach the same side file at once; one fetches it, the other waits and reuses
// the copy, so no two writers race on one path.
class CopyPathGate {
public:
    void enter(const std::string& path) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return !busy_.contains(path); });
        busy_[path] = true;
    }
    void leave(const std::string& path) {
        {
            std::lock_guard lock(mutex_);
            busy_.erase(path);
        }
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::map<std::string, bool> busy_;
};

CopyPathGate& copyPathGate() {
    static CopyPathGate gate;
    return gate;
}

struct GateHold {
    explicit GateHold(std::string p) : path(std::move(p)) { copyPathGate().enter(path); }
    ~GateHold() { copyPathGate().leave(path); }
    std::string path;
};

double downloadTimeout() {
    auto seconds = UserDefaults::standard()->doubleForKey(kLocalScrapperDownloadTimeoutKey);
    return seconds > 0 ? seconds : 60.0;
}

} // namespace

std::optional<std::string> localScrapperCopyPath(const UUID& fileSourceId, const std::string& realPath,
                                                 const std::string& name) {
    if (isUnsafeComponent(name) || name.find('/') != std::string::npos) {
        refuse(realPath, name, "bad name");
        return std::nullopt;
    }
    // The folder part: the real path without its last component.
    std::string folder;
    if (auto slash = realPath.rfind('/'); slash != std::string::npos) folder = realPath.substr(0, slash);
    std::vector<std::string> parts;
    if (!folder.empty()) {
        std::string_view rest = folder;
        if (rest.front() == '/') rest.remove_prefix(1);
        while (true) {
            auto slash = rest.find('/');
            auto part = rest.substr(0, slash);
            if (isUnsafeComponent(part)) {
                refuse(realPath, name, "bad folder");
                return std::nullopt;
            }
            parts.emplace_back(part);
            if (slash == std::string_view::npos) break;
            rest.remove_prefix(slash + 1);
        }
    }
    auto root = CXUtils::localScrapperFolder();
    if (!root) {
        CXLogger::error("Failed to download scrapper file to local");
        return std::nullopt;
    }
    const fs::path sourceFolder = (fs::path(root->path()) / fileSourceId.uuidString()).lexically_normal();
    fs::path copy = sourceFolder;
    for (const auto& part : parts)
        copy /= part;
    copy = (copy / name).lexically_normal();
    // Checked once more on the normalised form: nothing may lead out of the source's folder.
    auto [end, _] = std::mismatch(sourceFolder.begin(), sourceFolder.end(), copy.begin(), copy.end());
    if (end != sourceFolder.end() || copy == sourceFolder) {
        refuse(realPath, name, "outside its folder");
        return std::nullopt;
    }
    return copy.string();
}

std::optional<std::string> downloadFileToLocal(const UUID& fileSourceId,
                                               FileSourceProviderType fileSourceProviderType,
                                               const std::shared_ptr<FileObject>& fileObject,
                                               const std::shared_ptr<FileProviderBasic>& fileProvider,
                                               bool replaceCopy) {
    if (!fileObject || !fileProvider) return std::nullopt;
    std::optional<std::string> bearer;
    if (fileSourceProviderType == FileSourceProviderType::GoogleDrive)
        if (auto credential = fileProvider->credential()) bearer = credential->password;
    // Some drives list no real path; without a folder, same-named files of two folders would
    // share one copy, and the second would be taken for the first.
    const auto realPath = fileObject->realPath().empty() ? fileObject->path() : fileObject->realPath();
    auto copy = localScrapperCopyPath(fileSourceId, realPath, fileObject->name());
    if (!copy) return std::nullopt;
    GateHold hold(*copy);
    std::error_code ec;
    if (!replaceCopy && fs::exists(*copy, ec)) return copy;
    const int64_t limit = sideFileLimit(fileObject->name());
    if (fileObject->size() > limit) {
        refuseLarge(realPath, fileObject->size(), limit);
        return std::nullopt;
    }

    if (!isCloudDrive(fileSourceProviderType)) {
        auto reader = std::dynamic_pointer_cast<FileProviderReadWrite>(fileProvider);
        if (!reader) return std::nullopt;
        PartFile part(*copy);
        std::string failure;
        if (!part.open(failure)) {
            CXLogger::error("Failed to download scrapper file to local: " + failure);
            return std::nullopt;
        }
        if (!copyFromShare(*reader, *fileObject, realPath, limit, part)) return std::nullopt;
        if (!part.finish(failure)) {
            CXLogger::error("Failed to download scrapper file to local: " + failure);
            return std::nullopt;
        }
        return copy;
    }

    auto address = SharedUtils::accessURL(fileObject, fileProvider);
    if (!address.url) return std::nullopt;
    URLRequest request(*address.url, URLRequest::CachePolicy::useProtocolCachePolicy, downloadTimeout());
    if (bearer && takesBearer(*address.url)) request.setValue("Bearer " + *bearer, "Authorization");
    if (fileSourceProviderType == FileSourceProviderType::Drive115)
        request.setValue("Lumora/" + SharedUtils::appVersion(), "User-Agent");
    struct Answer {
        std::optional<Data> data;
        std::optional<HTTPURLResponse> response;
        std::optional<NSError> error;
    };
    auto answer = awaitCompletion<std::shared_ptr<Answer>>([&](std::function<void(std::shared_ptr<Answer>)>
                                                                   resume) {
        auto task = URLSession::shared()->dataTask(request, [resume](std::optional<Data> data,
                                                                     std::optional<HTTPURLResponse> response,
                                                                     std::optional<NSError> error) {
            resume(std::make_shared<Answer>(Answer{std::move(data), std::move(response), std::move(error)}));
        });
        // The answer is held in memory until written: never more than the kind's bound.
        task->setMaximumBufferedBodyBytes(limit);
        task->resume();
    });
    if (answer->error) {
        CXLogger::error("Failed to download scrapper file with http error: " +
                        answer->error->localizedDescription() + " (" + loggedAddress(*address.url) + ")");
        return std::nullopt;
    }
    if (!answer->response || answer->response->statusCode < 200 || answer->response->statusCode > 299)
        return std::nullopt;
    std::string failure;
    if (!writeCopy(*copy, answer->data.value_or(Data()), failure)) {
        CXLogger::error("Failed to download scrapper file with http error: " + failure);
        return std::nullopt;
    }
    CXLogger::debug("Succeed to download local scrapper file: file://" + *copy);
    return copy;
}
