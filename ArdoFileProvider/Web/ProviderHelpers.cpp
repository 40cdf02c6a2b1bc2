#include "ArdoFileProvider/Web/ProviderHelpers.h"

#include "ArdoFileProvider/Core/SyncXMLParser.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <sys/stat.h>

NSError urlError(long code, const std::optional<URL>& url) {
    NSError error = makeURLError(code);
    error.userInfo.erase(NSURLErrorFailingURLStringErrorKey);
    if (url) {
        error.userInfo[NSURLErrorKey] = url->absoluteString();
        error.userInfo[NSURLErrorFailingURLErrorKey] = url->absoluteString();
        error.userInfo[NSURLErrorFailingURLStringErrorKey] = url->absoluteString();
    }
    return error;
}

NSError cocoaError(long code, const std::optional<std::string>& path) {
    NSError error(NSCocoaErrorDomain, code);
    if (path) error.userInfo[NSFilePathErrorKey] = *path;
    return error;
}

int64_t fileSize(const URL& fileURL) {
    struct stat info {};
    if (!fileURL.isFileURL() || stat(fileURL.path().c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return -1;
    return static_cast<int64_t>(info.st_size);
}

bool isDirectory(const URL& fileURL) {
    struct stat info {};
    return fileURL.isFileURL() && stat(fileURL.path().c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string shortDurationString(double seconds) {
    if (std::isnan(seconds) || !(seconds < 2147483647.0) || seconds <= -2147483647.0) return "0:00";
    auto hours = static_cast<long long>(seconds / 3600);
    auto minutes = static_cast<long long>(std::fmod(seconds, 3600) / 60);
    auto secs = static_cast<long long>(std::fmod(seconds, 60));
    auto padded = [](long long value) {
        std::string text = std::to_string(value < 0 ? -value : value);
        if (text.size() < 2) text = "0" + text;
        return (value < 0 ? "-" : "") + text;
    };
    std::string text = hours != 0 && hours >= 1
                           ? std::to_string(hours) + ":" + padded(minutes) + ":" + padded(secs)
                           : std::to_string(minutes) + ":" + padded(secs);
    auto trimmable = [](char c) { return c == ':' || c == ' '; };
    while (!text.empty() && trimmable(text.front()))
        text.erase(text.begin());
    while (!text.empty() && trimmable(text.back()))
        text.pop_back();
    return text;
}

Result<long> write(OutputStream& stream, const Data& data) {
    long written = stream.write(data.data(), data.size());
    if (written >= 0) return written;
    if (auto error = stream.streamError()) return *error;
    return NSError(NSPOSIXErrorDomain, EIO, {{NSLocalizedDescriptionKey, std::strerror(EIO)}});
}

std::map<std::string, std::string> parseXMLSynchronously(const Data& data) {
    auto result = SyncXMLParser::collect(data);
    if (!result) return {};
    return *result;
}
