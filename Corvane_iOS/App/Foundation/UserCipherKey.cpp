#include "Corvane_iOS/App/Foundation/UserCipherKey.h"

#include "Platform/Dispatch/Internal/NoDestructor.h"
#include "Platform/Foundation/ContainerFile.h"
#include "Platform/Foundation/FileManager.h"

#include <openssl/rand.h>

#include <cerrno>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace UserCipherKey {

namespace {

constexpr const char* fileName = "secret-key";
constexpr size_t pairSize = 32;

std::optional<std::string> readPair(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return std::nullopt;
    std::string bytes(pairSize + 1, '\0');
    ssize_t n = ::read(fd, bytes.data(), bytes.size());
    ::close(fd);
    if (n != ssize_t(pairSize)) return std::nullopt;
    bytes.resize(pairSize);
    return bytes;
}

// Written beside, then linked in: a reader never sees half a key, and of two devices
// making one at once only the first lands (the other reads it).
bool publishPair(const std::string& path, const std::string& bytes) {
    std::string temp = path + ".new-" + std::to_string(::getpid());
    // A new file, never one left by an earlier process of this number or linked in its place.
    ::unlink(temp.c_str());
    auto opened = ContainerFile::openFile(temp, O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (!opened) return false;
    int fd = opened->release();
    bool written = ::fchmod(fd, 0600) == 0 &&
                   ::write(fd, bytes.data(), bytes.size()) == ssize_t(bytes.size()) && ::fsync(fd) == 0;
    ::close(fd);
    bool linked = written && ::link(temp.c_str(), path.c_str()) == 0;
    ::unlink(temp.c_str());
    return linked;
}

std::optional<std::string> loadOrMake(const std::string& localPath, const std::string& cloudPath) {
    auto local = readPair(localPath);
    auto cloud = readPair(cloudPath);
    if (local) {
        if (!cloud) publishPair(cloudPath, *local);
        return local;
    }
    if (!cloud) {
        std::string fresh(pairSize, '\0');
        if (RAND_bytes(reinterpret_cast<unsigned char*>(fresh.data()), int(fresh.size())) != 1)
            return std::nullopt;
        // Another device may have published its pair meanwhile: the one in the cloud store wins.
        if (!publishPair(cloudPath, fresh)) cloud = readPair(cloudPath);
        if (!cloud) cloud = fresh;
    }
    if (!publishPair(localPath, *cloud)) {
        // Lost a race with another thread or process of this container: theirs is the pair.
        if (auto other = readPair(localPath)) return other;
        return std::nullopt;
    }
    return cloud;
}

} // namespace

std::optional<Pair> current() {
    auto& files = FileManager::defaultManager();
    std::string localPath = files.libraryDirectory() + "/" + fileName;
    std::string cloudPath = files.cloudDirectory() + "/" + fileName;
    // Never destroyed: a drive's token may still be deciphered on a session's thread while the
    // statics go at exit.
    static NoDestructor<std::mutex> mutex;
    static NoDestructor<std::map<std::string, std::string>> known; // by container, for tests that switch it
    std::lock_guard lock(*mutex);
    auto found = known->find(localPath);
    if (found == known->end()) {
        auto bytes = loadOrMake(localPath, cloudPath);
        if (!bytes) return std::nullopt;
        found = known->emplace(localPath, *bytes).first;
    }
    return Pair{found->second.substr(0, 16), found->second.substr(16, 16)};
}

} // namespace UserCipherKey
