#include "Corvane_iOS/App/Launch/ContainerPermissions.h"

#include "Platform/Foundation/FileManager.h"

#include <filesystem>
#include <fstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ContainerPermissions {

namespace {

void tightenItem(const std::filesystem::path& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || st.st_uid != ::geteuid()) return;
    mode_t wanted = S_ISDIR(st.st_mode)   ? 0700
                    : S_ISREG(st.st_mode) ? (st.st_mode & 07700)
                                          : st.st_mode & 07777;
    if ((st.st_mode & 07777) != wanted) ::chmod(path.c_str(), wanted);
}

} // namespace

void tighten(const std::string& root) {
    std::error_code ec;
    tightenItem(root);
    for (std::filesystem::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec))
        if (!it->is_symlink(ec)) tightenItem(it->path());
}

void secure() {
    ::umask(077);
    // A zero limit rather than a process that is not dumpable: that would also take its /proc
    // files from the user's own tools and refuse their debugger.
    rlimit core{};
    if (::getrlimit(RLIMIT_CORE, &core) == 0 && core.rlim_cur != 0) {
        core.rlim_cur = 0;
        ::setrlimit(RLIMIT_CORE, &core);
    }
    auto& files = FileManager::defaultManager();
    // A marker per container: the walk covers the user's media in Documents, so it runs once.
    std::string marker = files.libraryDirectory() + "/.private-files";
    if (files.fileExists(marker)) return;
    tighten(files.homeDirectory());
    tighten(files.cloudDirectory());
    files.writeAtomically(marker, Data(std::string_view("1\n")));
}

} // namespace ContainerPermissions
