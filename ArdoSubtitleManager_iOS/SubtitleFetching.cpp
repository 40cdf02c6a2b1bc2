/*
 * Carries a service's answer or downloaded file to its final form. The field readers pull typed
 * values out of parsed JSON and throw on a wrong type, leaving the catch to whoever started the
 * decoding. For a download, safeFileName picks the name to store under, then deliverDownloadedFile
 * goes by the extension alone: a subtitle is passed on at once, anything else goes through
 * dealZipFile, which inspects what the unarchiver produced. The functions share no state except
 * the constant extension list.
 */
#include "ArdoSubtitleManager_iOS/SubtitleFetching.h"

#include "ArdoSubtitleManager_iOS/SubtitleUnarchiver.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

namespace fs = std::filesystem;

const std::vector<std::string>& subtitleFileExtensions() {
    // Entries must be lower case and without a dot, since hasSubtitleExtension compares them in
    // that form.
    static const std::vector<std::string> extensions{"srt", "ass", "ssa", "sub", "sup", "vtt",
                                                     "scc", "mks", "utf", "smi", "rt",  "aqt"};
    return extensions;
}

// "Movie.SRT" gives ".SRT", then "srt", and matches. A name that is only ".srt" has no extension
// by the filesystem library's rules and does not.
bool hasSubtitleExtension(const std::string& path) {
    std::string extension = fs::path(path).extension().string();
    if (extension.empty()) return false;
    extension.erase(0, 1);
    // The unsigned char parameter matters: tolower is undefined for the negative values that
    // non-ASCII bytes can have as plain char.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    auto& all = subtitleFileExtensions();
    return std::find(all.begin(), all.end(), extension) != all.end();
}

bool urlIsDirectory(const URL& url) {
    std::error_code error;
    return fs::is_directory(url.path(), error);
}

std::optional<std::vector<URL>> urlDirectoryContents(const URL& url) {
    if (!urlIsDirectory(url)) return std::nullopt;
    std::vector<URL> entries;
    std::error_code error;
    // A failed increment also makes the iterator equal to the end, so only the error test after
    // the loop tells a broken listing from a complete one.
    for (auto it = fs::directory_iterator(url.path(), error); !error && it != fs::directory_iterator();
         it.increment(error)) {
        std::string name = it->path().filename().string();
        if (!name.empty() && name.front() == '.') continue;
        entries.push_back(URL::fileURLWithPath(it->path().string()));
    }
    if (error) return std::nullopt;
    return entries;
}

std::string safeFileName(const std::string& suggested, const std::string& link, const std::string& fallback) {
    auto lastComponent = [](std::string text) {
        auto query = text.find_first_of("?#");
        (void)query;
        // Backslashes count as separators too: "..\..\a.srt" comes out as "a.srt".
        std::replace(text.begin(), text.end(), '\\', '/');
        while (!text.empty() && text.back() == '/') text.pop_back();
        auto slash = text.rfind('/');
        std::string name = slash == std::string::npos ? text : text.substr(slash + 1);
        return name;
    };
    auto usable = [](const std::string& name) { return !name.empty() && name != "." && name != ".."; };
    std::string name = lastComponent(suggested);
    if (usable(name)) return name;
    if (auto url = URL::string(link)) {
        name = lastComponent(url->path());
        if (usable(name)) return name;
    }
    return fallback;
}

namespace modelfield {

namespace {
// Treats a null value like a missing key. The pointer leads into the given object and is valid
// only while that object lives unchanged.
const nlohmann::json* present(const nlohmann::json& object, const char* key) {
    auto found = object.find(key);
    if (found == object.end() || found->is_null()) return nullptr;
    return &*found;
}
[[noreturn]] void wrongType(const char* key) {
    throw ModelDecodeError(std::string("wrong type at key ") + key);
}
} // namespace

void expectObject(const nlohmann::json& value) {
    if (!value.is_object()) throw ModelDecodeError("expected an object");
}

std::optional<std::string> text(const nlohmann::json& object, const char* key) {
    auto value = present(object, key);
    if (!value) return std::nullopt;
    if (!value->is_string()) wrongType(key);
    return value->get<std::string>();
}

std::optional<int64_t> integer(const nlohmann::json& object, const char* key) {
    auto value = present(object, key);
    if (!value) return std::nullopt;
    if (value->is_number_integer()) return value->get<int64_t>();
    // A whole number written with a fraction part ("3.0") still reads as an integer.
    // Checked in range before the conversion, which is undefined outside it.
    if (value->is_number_float()) {
        const double number = value->get<double>();
        // The upper bound is strict because 2 to the power 63 is a valid double but one more than
        // int64_t can hold. A value such as 3.5 fails the last test and ends in wrongType.
        if (number >= -9223372036854775808.0 && number < 9223372036854775808.0 && number == std::trunc(number))
            return static_cast<int64_t>(number);
    }
    wrongType(key);
}

// Whole numbers are accepted as well: 8 reads as 8.0.
std::optional<double> number(const nlohmann::json& object, const char* key) {
    auto value = present(object, key);
    if (!value) return std::nullopt;
    if (!value->is_number()) wrongType(key);
    return value->get<double>();
}

const nlohmann::json* object(const nlohmann::json& object, const char* key) {
    auto value = present(object, key);
    if (value && !value->is_object()) wrongType(key);
    return value;
}

const nlohmann::json* array(const nlohmann::json& object, const char* key) {
    auto value = present(object, key);
    if (value && !value->is_array()) wrongType(key);
    return value;
}

} // namespace modelfield

void dealZipFile(const std::string& archivePath, std::function<void(std::vector<URL>)> finished,
                 std::function<void(SubtitleLoadError)> failed, std::function<void(const std::string&)> log) {
    auto unarchiver = SubtitleUnarchiver::make();
    std::string folder = fs::path(archivePath).parent_path().string();
    unarchiver->unarchiveFile(archivePath, folder, [=](bool success, std::optional<std::string> result) {
        if (!success || !result) {
            failed(SubtitleLoadError::UnarchiveFail);
            log("dealZipFile error ");
            return;
        }
        std::error_code ignored;
        // Deleted as soon as unpacking succeeded, before the result is examined, so it is gone
        // even when NoResult follows. After a failed unpacking it stays.
        fs::remove(archivePath, ignored);
        URL resultURL = URL::fileURLWithPath(*result);
        // A folder's entries are delivered unfiltered: "a.srt" beside "b.txt" gives both. A single
        // file yields no listing and is judged by its extension below.
        if (auto entries = urlDirectoryContents(resultURL); entries && !entries->empty()) return finished(*entries);
        if (hasSubtitleExtension(*result)) return finished({resultURL});
        failed(SubtitleLoadError::NoResult);
        log("dealZipFile No result");
    });
}

void deliverDownloadedFile(const std::string& path, std::function<void(std::vector<URL>)> finished,
                           std::function<void(SubtitleLoadError)> failed, std::function<void(const std::string&)> log) {
    if (hasSubtitleExtension(path)) return finished({URL::fileURLWithPath(path)});
    dealZipFile(path, std::move(finished), std::move(failed), std::move(log));
}

void printRedacted(const std::string& line, const std::vector<std::string>& secrets) {
    std::string text = line;
    for (auto& secret : secrets) {
        // An empty secret would be found at every position, and the loop below would never end.
        if (secret.empty()) continue;
        for (size_t at = text.find(secret); at != std::string::npos; at = text.find(secret, at))
            text.replace(at, secret.size(), "<redacted>");
    }
    std::printf("\"%s\"\n", text.c_str());
    // Flushed so that the line shows at once even when stdout is buffered.
    std::fflush(stdout);
}
