// The smbd that `scripts/peers start` runs: its shares, its test account, and a folder of this
// process inside the user share for tests to lay out files in. Missing smbd fails the test
// (require() throws), never skips it.
//
// Shares: "media" (the test account only), "public" (guests), "readonly" (guests, read only)
// and "hidden$". Files whose others-execute bit is set are reported hidden. The storage
// figures of every share are fixed: totalKB() and freeKB().
#pragma once

#include <string>

#include "tests/support/Subprocess.h"

class SmbPeer {
public:
    static bool available();
    static void require(); // throws std::runtime_error when not available()
    static int port();
    static std::string url(); // "smb://127.0.0.1:<port>"
    static std::string user();
    static std::string password();
    static long long totalKB();
    static long long freeKB();
    // The local folder that the share `share` serves.
    static std::string shareRoot(const std::string& share);

    // A new, empty folder of this process in the share ("/t-<pid>-<n>"), and its local path.
    // Removed when the process exits normally.
    struct Folder {
        std::string path;  // share-relative
        std::string local; // on this machine
    };
    static Folder makeFolder(const std::string& share = "media");

    // The address of `path` (share-relative, percent-encoded) in the "media" share, signed in
    // with the test account, or with `password` in its place to try a wrong one.
    static std::string accountURL(const std::string& path, const std::string& password = SmbPeer::password());
    // Copies `localFile` into `folder` as `name` and returns its accountURL(), the name
    // percent-encoded as the provider writes it.
    static std::string copyIn(const Folder& folder, const std::string& localFile, const std::string& name,
                              const std::string& password = SmbPeer::password());

    // libsmbclient reads ~/.smb: points HOME at a private folder once per process.
    static void isolateHome();

    // smbclient against the share, signed in with the test account (or as guest), running
    // `command` (e.g. "ls dir/*"). The password goes through a file, not the command line.
    static Subprocess::Result smbclient(const std::string& share, const std::string& command,
                                        bool guest = false);
};
