/*
 * Turns a file URL into a small text record and back. Creation looks the item up and writes its
 * device, inode and path behind a magic line; resolution peels the fields off in that order, looks
 * the path up again and compares the numbers. Nothing is kept between calls.
 */
#include "Platform/Foundation/URLBookmark.h"

#include "Platform/Foundation/CocoaError.h"

#include <cerrno>
#include <charconv>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// "LBM1\n<device>\n<inode>\n<path>": the path last, so that it may hold any byte but NUL.
constexpr std::string_view kMagic = "LBM1\n";

NSError corrupt() {
    return NSError(NSCocoaErrorDomain, NSFileReadCorruptFileError,
                   {{NSLocalizedDescriptionKey, "The bookmark data isn't in the correct format."}});
}

// Takes one decimal field off the front of `text`, which moves past the newline only on success.
// The digits must fill the field: for "12x" from_chars stops at the "x", short of `end`, and the
// field is refused, as is a number too large for the type.
bool readNumber(std::string_view& text, unsigned long long& out) {
    auto end = text.find('\n');
    if (end == std::string_view::npos || end == 0) return false;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + end, out);
    if (ec != std::errc() || ptr != text.data() + end) return false;
    text.remove_prefix(end + 1);
    return true;
}

} // namespace

Result<Data> bookmarkData(const URL& url, unsigned long) {
    if (!url.isFileURL())
        return NSError(NSCocoaErrorDomain, NSFileReadUnsupportedSchemeError,
                       {{NSLocalizedDescriptionKey, "Only file URLs can be bookmarked."}});
    const auto path = url.path();
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return cocoaFileError(errno, FileOperation::read, path);
    std::string text(kMagic);
    text += std::to_string(static_cast<unsigned long long>(info.st_dev)) + "\n";
    text += std::to_string(static_cast<unsigned long long>(info.st_ino)) + "\n";
    text += path;
    return Data(std::string_view(text));
}

Result<ResolvedBookmark> resolveBookmarkData(const Data& data) {
    std::string_view text(reinterpret_cast<const char*>(data.data()), data.size());
    if (!text.starts_with(kMagic)) return corrupt();
    text.remove_prefix(kMagic.size());
    unsigned long long device = 0, inode = 0;
    if (!readNumber(text, device) || !readNumber(text, inode)) return corrupt();
    // A NUL would end the path early at c_str(), so stat would look up a shorter path than the one
    // recorded.
    if (text.empty() || text.front() != '/' || text.find('\0') != std::string_view::npos) return corrupt();
    const std::string path(text);
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return cocoaFileError(errno, FileOperation::read, path);
    const bool stale = static_cast<unsigned long long>(info.st_dev) != device ||
                       static_cast<unsigned long long>(info.st_ino) != inode;
    // A stale item is still returned, with the flag set. The directory answer comes from the stat
    // above, so the file system isn't asked again.
    return ResolvedBookmark{URL::fileURLWithPath(path, S_ISDIR(info.st_mode)), stale};
}

bool startAccessingSecurityScopedResource(const URL& url) {
    if (!url.isFileURL()) return false;
    return ::access(url.path().c_str(), R_OK) == 0;
}

void stopAccessingSecurityScopedResource(const URL&) {}
