/*
 * Carries short change notices between processes of one user over UNIX sockets.
 * listenOnLocalSocket prepares the folder, binds a socket named after the device and gives it to a
 * LocalListener, whose thread accepts one caller at a time and passes the zone to the callback.
 * sendLocalPush walks the same folder and writes "zone\ndevice" to each other socket it can reach.
 * Both sides build addresses through SocketAddress, so a long folder path works for binding and
 * connecting alike. The listener lives as long as the returned handle.
 */
#include "Platform/CloudKit/Internal/LocalPushSocket.h"
#include "Platform/Foundation/NSLog.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <thread>

namespace cloudkit {
namespace {

constexpr const char* kSuffix = ".sock";
// Tested before each read of up to 512 bytes, so a message can end slightly above it: at most 4095
// + 512 = 4607 bytes.
constexpr size_t kMessageLimit = 4096;

struct Fd {
    int fd = -1;
    explicit Fd(int f = -1) : fd(f) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

// A socket's address. A folder path too long for sun_path is reached through its descriptor
// (/proc/self/fd/N/name), which stays open while the address is used.
struct SocketAddress {
    sockaddr_un address{};
    Fd folder;
    bool ok = false;
    SocketAddress(const std::string& folderPath, const std::string& name) {
        address.sun_family = AF_UNIX;
        std::string path = folderPath + "/" + name;
        // `>=` keeps room for the terminating zero. With a folder path of 120 characters and the
        // name "ab.sock", the address becomes "/proc/self/fd/7/ab.sock", 23 characters, if the
        // descriptor is 7.
        if (path.size() >= sizeof address.sun_path) {
            folder.fd = ::open(folderPath.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
            if (folder.fd < 0) return;
            path = "/proc/self/fd/" + std::to_string(folder.fd) + "/" + name;
            if (path.size() >= sizeof address.sun_path) return;
        }
        std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
        ok = true;
    }
    const sockaddr* get() const { return reinterpret_cast<const sockaddr*>(&address); }
};

class LocalListener {
public:
    LocalListener(std::string path, int socket, std::string device, ChangeListener listener)
        : path_(std::move(path)), socket_(socket), device_(std::move(device)), listener_(std::move(listener)) {
        if (::pipe2(stop_, O_CLOEXEC) != 0) stop_[0] = stop_[1] = -1;
        // Started last, once the pipe and the other members that run() uses are in place.
        thread_ = std::thread([this] { run(); });
    }
    // The byte wakes the thread from poll, and the join comes before any descriptor is closed, so
    // run() never polls a closed one. As the callback runs on that thread, the handle must not be
    // dropped from inside it: the thread would join itself.
    ~LocalListener() {
        if (stop_[1] >= 0) (void)!::write(stop_[1], "x", 1);
        thread_.join();
        ::unlink(path_.c_str());
        for (int fd : stop_)
            if (fd >= 0) ::close(fd);
    }

private:
    void run() {
        for (;;) {
            pollfd fds[2] = {{socket_.fd, POLLIN, 0}, {stop_[0], POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0) {
                if (errno == EINTR) continue;
                return;
            }
            // Looked at before the socket, so a stop wins over callers still queued.
            if (fds[1].revents) return;
            if (!(fds[0].revents & POLLIN)) continue;
            Fd peer(::accept4(socket_.fd, nullptr, nullptr, SOCK_CLOEXEC));
            if (peer.fd < 0) continue;
            ucred credentials{};
            socklen_t length = sizeof credentials;
            // The kernel records these credentials when the peer connects; they do not depend on
            // what the peer sends.
            if (::getsockopt(peer.fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0 ||
                credentials.uid != ::geteuid()) {
                NSLog("[CloudKit] ignored a push from another user");
                continue;
            }
            std::string message;
            char buffer[512];
            // A writer sends its few bytes and closes; one that stalls is not waited for long.
            while (message.size() < kMessageLimit) {
                pollfd in{peer.fd, POLLIN, 0};
                if (::poll(&in, 1, 1000) <= 0) break;
                ssize_t n = ::read(peer.fd, buffer, sizeof buffer);
                if (n <= 0) break;
                message.append(buffer, static_cast<size_t>(n));
            }
            // "Notes\nA1" gives zone "Notes" and sender "A1". Without a newline the message is
            // incomplete and is dropped.
            auto newline = message.find('\n');
            if (newline == std::string::npos) continue;
            std::string zone = message.substr(0, newline);
            std::string sender = message.substr(newline + 1);
            if (sender != device_) listener_(zone);
        }
    }

    std::string path_;
    Fd socket_;
    std::string device_;
    ChangeListener listener_;
    int stop_[2] = {-1, -1};
    std::thread thread_;
};

} // namespace

std::shared_ptr<void> listenOnLocalSocket(const std::string& folder, const std::string& device, ChangeListener listener,
                                          std::optional<CKError>* error) {
    auto fail = [&](const std::string& why) -> std::shared_ptr<void> {
        if (error) *error = CKError(CKErrorCode::internalError, "cannot listen for pushes: " + why);
        return nullptr;
    };
    ::mkdir(folder.c_str(), 0700);
    // mkdir's result is ignored because the folder usually exists; this check decides. lstat does
    // not follow a symbolic link, so a link in the folder's place is refused.
    struct stat info {};
    if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid())
        return fail("the push folder is not this user's");
    ::chmod(folder.c_str(), 0700);
    std::string path = folder + "/" + device + kSuffix;
    SocketAddress address(folder, device + kSuffix);
    if (!address.ok) return fail("the push folder cannot be opened");
    Fd socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (socket.fd < 0) return fail(std::strerror(errno));
    // A socket left by an earlier run of this device.
    ::unlink(path.c_str());
    // Makes bind create the socket file with mode 0600. The mask belongs to the whole process, so
    // it is put back right after.
    mode_t old = ::umask(0177);
    int bound = ::bind(socket.fd, address.get(), sizeof address.address);
    ::umask(old);
    if (bound != 0 || ::listen(socket.fd, 64) != 0) return fail(std::strerror(errno));
    // The descriptor changes owner here: cleared in the local Fd, it is closed by the listener
    // alone.
    int fd = socket.fd;
    socket.fd = -1;
    return std::make_shared<LocalListener>(path, fd, device, std::move(listener));
}

void sendLocalPush(const std::string& folder, const std::string& zone, const std::string& device) {
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return;
    const std::string own = device + kSuffix;
    const std::string message = zone + "\n" + device;
    while (auto* entry = ::readdir(dir)) {
        std::string name = entry->d_name;
        // Skips this device's own socket and names without the suffix; a bare ".sock" has no
        // device id and is skipped too.
        if (name == own || name.size() <= std::strlen(kSuffix) ||
            name.compare(name.size() - std::strlen(kSuffix), std::string::npos, kSuffix) != 0)
            continue;
        SocketAddress address(folder, name);
        if (!address.ok) continue;
        // Non-blocking: a device with a full backlog is skipped rather than waited for.
        Fd socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
        if (socket.fd < 0) continue;
        // A socket file whose process has gone refuses the connection, and the walk goes on to the
        // next.
        if (::connect(socket.fd, address.get(), sizeof address.address) != 0) continue;
        (void)!::send(socket.fd, message.data(), message.size(), MSG_NOSIGNAL);
    }
    ::closedir(dir);
}

} // namespace cloudkit
