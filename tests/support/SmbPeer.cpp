/*
 * Gives tests access to a running smbd whose port, account, root and storage figures are read
 * through Peers::value. Tests get fresh folders in a share, addresses that reach them, and an
 * smbclient command run against the server. Folders and the private home are noted in one
 * process-wide record, whose destructor deletes them at normal exit.
 */
#include "tests/support/SmbPeer.h"
#include "tests/support/Peers.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <stdexcept>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A completed loopback connect is the whole test; nothing is sent. Port 0, which port() returns
// for a missing or unreadable number, is rejected before a socket is opened.
bool portAnswers(int port) {
    if (port <= 0 || port > 65535) return false;
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool ok = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    close(fd);
    return ok;
}

// The folders this process made; removed at normal exit so runs do not pile up.
struct Made {
    std::mutex mutex;
    std::vector<std::string> folders;
    std::string home;
    ~Made() {
        std::error_code ec;
        for (const auto& f : folders)
            fs::remove_all(f, ec);
        if (!home.empty()) fs::remove_all(home, ec);
    }
};

// A function-local static is built on first use and destroyed at normal exit, which is when the
// folders are removed.
Made& made() {
    static Made m;
    return m;
}

} // namespace

int SmbPeer::port() {
    try {
        return std::stoi(Peers::value("LUMORA_SMBD_PORT"));
    } catch (...) {
        return 0;
    }
}

bool SmbPeer::available() {
    return portAnswers(port()) && !Peers::value("LUMORA_SMBD_ROOT").empty();
}

void SmbPeer::require() {
    if (!available())
        throw std::runtime_error("smbd is not running (see " + Peers::directory() +
                                 "/peers.env): run `scripts/peers start` first");
}

std::string SmbPeer::url() {
    return "smb://127.0.0.1:" + std::to_string(port());
}
std::string SmbPeer::user() {
    return Peers::value("LUMORA_SMBD_USER");
}
std::string SmbPeer::password() {
    return Peers::value("LUMORA_SMBD_PASSWORD");
}
long long SmbPeer::totalKB() {
    return std::stoll(Peers::value("LUMORA_SMBD_TOTAL_KB"));
}
long long SmbPeer::freeKB() {
    return std::stoll(Peers::value("LUMORA_SMBD_FREE_KB"));
}
std::string SmbPeer::shareRoot(const std::string& share) {
    return Peers::value("LUMORA_SMBD_ROOT") + "/" + share;
}

SmbPeer::Folder SmbPeer::makeFolder(const std::string& share) {
    require();
    // The process id separates parallel test processes and the counter separates calls within one:
    // process 812 gets t-812-0, then t-812-1.
    static std::atomic<int> counter{0};
    std::string name = "t-" + std::to_string(getpid()) + "-" + std::to_string(counter++);
    std::string local = shareRoot(share) + "/" + name;
    std::error_code ec;
    // Process ids are reused, so a folder of the same name may remain from a run that ended
    // abnormally; clearing it keeps the new one empty.
    fs::remove_all(local, ec);
    fs::create_directories(local);
    std::lock_guard lock(made().mutex);
    made().folders.push_back(local);
    return {"/" + name, local};
}

std::string SmbPeer::accountURL(const std::string& path, const std::string& password) {
    return "smb://" + user() + ":" + password + "@" + url().substr(6) + "/media" + path;
}

std::string SmbPeer::copyIn(const Folder& folder, const std::string& localFile, const std::string& name,
                            const std::string& password) {
    fs::copy_file(localFile, folder.local + "/" + name, fs::copy_options::overwrite_existing);
    std::string encoded;
    // "my clip.mp4" is stored under that name but becomes "my%20clip.mp4" in the address.
    for (char c : name)
        encoded += c == ' ' ? std::string("%20") : std::string(1, c);
    return accountURL(folder.path + "/" + encoded, password);
}

void SmbPeer::isolateHome() {
    std::lock_guard lock(made().mutex);
    // Later calls return here, so HOME and the folder stay the same for the life of the process.
    if (!made().home.empty()) return;
    std::string dir = (fs::temp_directory_path() / "lumora-smb-home-XXXXXX").string();
    if (!mkdtemp(dir.data())) throw std::runtime_error("cannot make a home folder");
    made().home = dir;
    setenv("HOME", dir.c_str(), 1);
}

Subprocess::Result SmbPeer::smbclient(const std::string& share, const std::string& command, bool guest) {
    require();
    // Must come before the credentials file is written, since that file lives in the private home.
    isolateHome();
    std::vector<std::string> argv{"smbclient", "-p", std::to_string(port()), "//127.0.0.1/" + share};
    std::string authFile;
    if (guest) {
        argv.push_back("-N");
    } else {
        authFile = made().home + "/auth-" + std::to_string(getpid());
        // The temporary stream closes with this statement, so smbclient finds the file complete.
        std::ofstream(authFile) << "username = " << user() << "\npassword = " << password() << "\n";
        argv.insert(argv.end(), {"-A", authFile});
    }
    argv.insert(argv.end(), {"-c", command});
    return Subprocess::run(argv);
}
