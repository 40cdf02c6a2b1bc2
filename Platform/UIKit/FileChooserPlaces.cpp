/*
 * Collects the places a file chooser offers: the home folder, the user's standard folders, mounted
 * volumes and the file system root. system() fills in where to look, and places() reads those
 * sources afresh on each call, using userFolder() for each standard folder. Paths are checked on
 * disk before they are listed, except the root, which is always added last. Missing or unreadable
 * source files simply contribute no entries.
 */
#include "Platform/UIKit/FileChooserPlaces.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// The error_code overload keeps an unreadable or vanished path from throwing; it just counts as no
// folder.
bool isFolder(const std::string& path) {
    std::error_code ec;
    return !path.empty() && fs::is_directory(path, ec);
}

// A path ending in a slash has an empty filename, so the whole path is shown instead; this also
// covers "/".
std::string leaf(const std::string& path) {
    auto name = fs::path(path).filename().string();
    return name.empty() ? path : name;
}

// The keys of user-dirs.dirs the chooser shows, in its order, with the folder a desktop makes
// when the file has no line for it.
struct UserFolderKey {
    const char* key;
    const char* fallback;
};
constexpr UserFolderKey kUserFolders[] = {{"DESKTOP", "Desktop"},    {"DOCUMENTS", "Documents"},
                                          {"DOWNLOAD", "Downloads"}, {"MUSIC", "Music"},
                                          {"PICTURES", "Pictures"},  {"VIDEOS", "Videos"}};

// XDG_<KEY>_DIR="$HOME/Videos" lines; "$HOME" is the only variable the format allows.
std::map<std::string, std::string> readUserDirs(const std::string& file, const std::string& home) {
    std::map<std::string, std::string> dirs;
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        auto eq = line.find('=');
        if (eq == std::string::npos || line.rfind("XDG_", 0) != 0) continue;
        std::string key = line.substr(4, eq - 4);
        // Requires at least one character before the suffix: "XDG_MUSIC_DIR" has become
        // "MUSIC_DIR" and ends as "MUSIC", while a bare "_DIR" is dropped.
        if (key.size() < 5 || key.compare(key.size() - 4, 4, "_DIR") != 0) continue;
        key.resize(key.size() - 4);
        std::string value = line.substr(eq + 1);
        if (value.size() < 2 || value.front() != '"' || value.back() != '"') continue;
        value = value.substr(1, value.size() - 2);
        if (value.rfind("$HOME", 0) == 0) {
            if (home.empty()) continue;
            value = home + value.substr(5);
        } else if (value.empty() || value.front() != '/') {
            // A value must be an absolute path or start with $HOME; relative ones are ignored.
            continue;
        }
        dirs[key] = value;
    }
    return dirs;
}

// A mount table's path field writes space, tab, newline and backslash as octal escapes.
std::string unescapeMountPath(const std::string& field) {
    std::string out;
    for (size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size()) {
            const std::string digits = field.substr(i + 1, 3);
            if (digits.size() == 3 && digits.find_first_not_of("01234567") == std::string::npos) {
                out.push_back(char(std::stoi(digits, nullptr, 8)));
                i += 3;
                continue;
            }
        }
        out.push_back(field[i]);
    }
    return out;
}

// Equal folders written with or without a trailing slash compare equal.
std::string normalized(const std::string& path) {
    std::string out = fs::path(path).lexically_normal().string();
    while (out.size() > 1 && out.back() == '/')
        out.pop_back();
    return out;
}

// Strictly inside: for root "/media", "/media/disk" matches, but "/media" itself does not. The
// slash added to the prefix keeps "/media2/disk" out.
bool isInside(const std::string& path, const std::string& root) {
    if (root.empty()) return false;
    const std::string prefix = root.back() == '/' ? root : root + "/";
    return path.size() > prefix.size() && path.compare(0, prefix.size(), prefix) == 0;
}

} // namespace

FileChooserPlaceSources FileChooserPlaceSources::system() {
    FileChooserPlaceSources sources;
    // An environment variable that is set but empty is treated as unset.
    if (const char* home = std::getenv("HOME"); home && *home) sources.home = home;
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && *config)
        sources.userDirsFile = std::string(config) + "/user-dirs.dirs";
    else if (!sources.home.empty())
        sources.userDirsFile = sources.home + "/.config/user-dirs.dirs";
    sources.mountsFile = "/proc/self/mounts";
    sources.volumeRoots = {"/media", "/mnt"};
    return sources;
}

// The default folder name is used only when the file has no usable line for the key. A configured
// folder that does not exist gives nothing rather than falling back, and so does an unknown key,
// whose path stays empty.
std::optional<std::string> FileChooserPlaceSources::userFolder(const std::string& key) const {
    const auto dirs = readUserDirs(userDirsFile, home);
    std::string path;
    if (auto it = dirs.find(key); it != dirs.end()) {
        path = it->second;
    } else {
        for (const auto& known : kUserFolders)
            if (key == known.key && !home.empty()) path = home + "/" + known.fallback;
    }
    // A user folder set to the home itself means "none" to xdg-user-dirs.
    if (!isFolder(path) || normalized(path) == normalized(home)) return std::nullopt;
    return path;
}

std::vector<FileChooserPlace> FileChooserPlaceSources::places() const {
    std::vector<FileChooserPlace> out;
    if (isFolder(home)) out.push_back({FileChooserPlace::Kind::home, "Home", home});
    for (const auto& known : kUserFolders)
        if (auto path = userFolder(known.key))
            out.push_back({FileChooserPlace::Kind::userFolder, leaf(*path), *path});
    std::ifstream mounts(mountsFile);
    std::string line;
    std::vector<std::string> seen;
    while (std::getline(mounts, line)) {
        std::istringstream fields(line);
        std::string device, point;
        // Only the first two fields matter, the device and the mount point; a line with fewer is
        // skipped.
        if (!(fields >> device >> point)) continue;
        // Decoded before the checks below, which need the real path: a volume with a space in its
        // name would otherwise fail the folder test.
        point = unescapeMountPath(point);
        bool underRoot = false;
        for (const auto& root : volumeRoots)
            underRoot = underRoot || isInside(point, root);
        if (!underRoot || !isFolder(point)) continue;
        // A mount point can appear several times in the table when mounts are stacked on it; it is
        // listed once.
        if (std::find(seen.begin(), seen.end(), point) != seen.end()) continue;
        seen.push_back(point);
        out.push_back({FileChooserPlace::Kind::volume, leaf(point), point});
    }
    out.push_back({FileChooserPlace::Kind::root, "Computer", "/"});
    return out;
}
