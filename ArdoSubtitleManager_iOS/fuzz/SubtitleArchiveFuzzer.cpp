// Downloaded subtitle archives. An input starting with an even byte is a list of entry names
// (raw name, a tab, libarchive's UTF-8 name; one a line): each must come out as UTF-8 and as a
// path that stays inside the folder. One starting with an odd byte is a whole archive, unpacked
// beside itself in a folder of its own: nothing may be written outside that folder, no link or
// set-id file made, and no temporary folder left behind.
#include "ArdoSubtitleManager_iOS/ArchiveEntryNames.h"
#include "ArdoSubtitleManager_iOS/SubtitleUnarchiver.h"
#include "Platform/Foundation/TextEncoding.h"

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Libarchive hands names over as C strings: a name ends at its first NUL.
std::string cString(std::string_view text) {
    return std::string(text.substr(0, text.find('\0')));
}

void checkContained(const std::string& name) {
    auto contained = ArchiveEntryNames::containedPath(name);
    if (!contained) return;
    if (contained->empty() || contained->front() == '/' || contained->find("//") != std::string::npos) std::abort();
    for (auto& part : fs::path(*contained))
        if (part.empty() || part == "." || part == "..") std::abort();
    if (ArchiveEntryNames::containedPath(*contained) != contained) std::abort();
}

void names(std::string_view text) {
    std::vector<std::pair<std::string, std::optional<std::string>>> entries;
    std::string notUTF8;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        size_t tab = line.find('\t');
        std::string raw = cString(line.substr(0, tab));
        std::optional<std::string> utf8;
        if (tab != std::string_view::npos) utf8 = cString(line.substr(tab + 1));
        if (!isValidUTF8(raw)) notUTF8 += raw + "\n";
        entries.emplace_back(std::move(raw), std::move(utf8));
    }
    // As the unarchiver does: one charset for all the names of an archive.
    std::string charset = notUTF8.empty() ? "" : ArchiveEntryNames::detectCharset(notUTF8);
    for (auto& [raw, utf8] : entries) {
        auto name = ArchiveEntryNames::entryName(raw.c_str(), utf8 ? utf8->c_str() : nullptr, charset);
        if (!name) continue;
        if (!isValidUTF8(*name)) std::abort();
        checkContained(*name);
    }
}

// The unarchiver works in a folder named ".QRTemp" and a UUID; an archive may bring entries of
// that prefix itself, which are kept like any other. The test is kept out of the fuzzer's
// feedback (no coverage, and no memcmp, whose arguments the fuzzer also reads), or it would
// lead the fuzzer to forge such a name.
__attribute__((no_sanitize("coverage"))) bool isWorkingFolderName(const std::string& name) {
    static const char prefix[] = ".QRTemp";
    constexpr size_t prefixLength = sizeof prefix - 1;
    if (name.size() != prefixLength + 36) return false;
    for (size_t i = 0; i < prefixLength; ++i)
        if (name[i] != prefix[i]) return false;
    for (size_t i = 0; i < 36; ++i) {
        char c = name[prefixLength + i];
        bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? c != '-' : !((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
    }
    return true;
}

// One folder per process, removed when the run ends.
struct Sandbox {
    fs::path root;
    Sandbox() {
        std::string pattern = (fs::temp_directory_path() / "subtitle-archive-fuzz-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) std::abort();
        root = pattern;
    }
    ~Sandbox() {
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
};

const fs::path& sandbox() {
    static Sandbox folder;
    return folder.root;
}

void archive(std::string_view bytes) {
    // The folder sits two levels down, so that entries climbing out of it land in the sandbox
    // where they are seen.
    fs::path folder = sandbox() / "a" / "b" / "pack";
    fs::remove_all(sandbox() / "a");
    fs::create_directories(folder);
    fs::path file = folder / "pack.zip";
    std::ofstream(file, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));

    SubtitleUnarchiver::Limits limits;
    limits.entryCount = 64;
    limits.bytesWritten = 1 << 20;
    limits.nestingDepth = 2;
    auto unarchiver = SubtitleUnarchiver::make(limits);
    // Off the main thread the unpacking happens inside the call.
    std::thread([&] { unarchiver->unarchiveFile(file.string(), folder.string(), nullptr); }).join();

    for (auto it = fs::recursive_directory_iterator(sandbox()); it != fs::recursive_directory_iterator(); ++it) {
        const fs::path& path = it->path();
        auto relative = path.lexically_relative(sandbox()).string();
        bool inside = relative.rfind("a/b/pack/", 0) == 0;
        if (!inside && relative != "a" && relative != "a/b" && relative != "a/b/pack") std::abort();
        if (it->is_symlink()) std::abort();
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0) std::abort();
        if (S_ISDIR(info.st_mode) && isWorkingFolderName(path.filename().string())) std::abort();
        if (info.st_mode & (S_ISUID | S_ISGID | S_ISVTX)) std::abort();
        if (!S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode)) std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (data[0] % 2 == 0)
        names(rest);
    else
        archive(rest);
    return 0;
}
