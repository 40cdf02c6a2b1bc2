#pragma once
// The places the app's own file chooser offers beside its list, as a desktop's file manager
// does: the home folder, the user's folders named by xdg-user-dirs (Desktop, Documents,
// Downloads, Music, Pictures, Videos) that exist, the volumes mounted under /media and /mnt,
// and the root of the file system. Where they are read from is a value, so that tests give
// their own home, user-dirs file and mount table. Any thread.

#include <optional>
#include <string>
#include <vector>

struct FileChooserPlace {
    enum class Kind { home, userFolder, volume, root };
    Kind kind;
    std::string name;
    std::string path;
    bool operator==(const FileChooserPlace&) const = default;
};

struct FileChooserPlaceSources {
    std::string home;         // empty: no home
    std::string userDirsFile; // xdg-user-dirs' "user-dirs.dirs"
    std::string mountsFile;   // a mount table in /proc/self/mounts form
    std::vector<std::string> volumeRoots;

    // This process's: $HOME, $XDG_CONFIG_HOME (or ~/.config)/user-dirs.dirs, /proc/self/mounts,
    // /media and /mnt.
    static FileChooserPlaceSources system();

    std::vector<FileChooserPlace> places() const;
    // The folder xdg-user-dirs names by `key` ("VIDEOS", "DOWNLOAD", ...), when it exists.
    std::optional<std::string> userFolder(const std::string& key) const;
};
