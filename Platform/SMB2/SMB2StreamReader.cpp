#include "Platform/SMB2/SMB2StreamReader.h"

#include "Platform/Foundation/PercentEncoding.h"
#include "Platform/SMB2/SMB2Library.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <future>
#include <strings.h>
#include <vector>

using namespace smb2;

namespace {

// The first block after an open or a seek is small, so that the first frame and a seek wait
// little; blocks read on from there are large, so that libsmbclient keeps many requests in
// flight, and only then is the next one read ahead (a read-ahead holds the file until it is
// done: after a seek it would hold up the next seek).
constexpr size_t kFirstBlock = 64 << 10;
constexpr size_t kBlock = 8 << 20;

NSError posix(int code) {
    if (code == 0) code = EIO;
    return NSError(NSPOSIXErrorDomain, code, {{NSLocalizedDescriptionKey, std::strerror(code)}});
}

std::optional<std::string> decoded(std::string_view text) {
    auto out = removingPercentEncoding(text);
    if (!out || out->find('\0') != std::string::npos) return std::nullopt;
    return out;
}

// The storage outlives the block it held: the next fetch fills it again. A fresh buffer per
// block cost more than the read itself (the kernel zero-fills every page, and the vector
// zero-filled it once more).
struct Block {
    int64_t offset = 0;
    std::unique_ptr<uint8_t[]> storage;
    size_t capacity = 0;
    size_t length = 0;
    int error = 0;
    const uint8_t* data() const { return storage.get(); }
    int64_t end() const { return offset + static_cast<int64_t>(length); }
    bool holds(int64_t position) const { return !error && position >= offset && position < end(); }
    // Room for `count` bytes, keeping what is held when it is large enough.
    void reserve(size_t count) {
        if (capacity >= count) return;
        storage.reset(new uint8_t[count]); // uninitialised: the read fills it
        capacity = count;
    }
};

} // namespace

std::optional<SMB2StreamReader::Address> SMB2StreamReader::Address::parse(const std::string& url) {
    constexpr std::string_view scheme = "smb://";
    if (url.size() < scheme.size() || strncasecmp(url.c_str(), scheme.data(), scheme.size()) != 0)
        return std::nullopt;
    std::string_view rest = std::string_view(url).substr(scheme.size());
    size_t slash = rest.find('/');
    std::string_view authority = rest.substr(0, slash);
    std::string_view pathPart = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    // A query or fragment is no part of a file's address.
    if (size_t cut = pathPart.find_first_of("?#"); cut != std::string_view::npos)
        pathPart = pathPart.substr(0, cut);
    if (size_t cut = authority.find_first_of("?#"); cut != std::string_view::npos)
        authority = authority.substr(0, cut);

    Address address;
    if (size_t at = authority.rfind('@'); at != std::string_view::npos) {
        std::string_view userInfo = authority.substr(0, at);
        authority = authority.substr(at + 1);
        size_t colon = userInfo.find(':');
        std::string_view account = userInfo.substr(0, colon);
        if (colon != std::string_view::npos) {
            auto password = decoded(userInfo.substr(colon + 1));
            if (!password) return std::nullopt;
            address.password = *password;
        }
        if (size_t semicolon = account.find(';'); semicolon != std::string_view::npos) {
            auto domain = decoded(account.substr(0, semicolon));
            if (!domain) return std::nullopt;
            address.domain = *domain;
            account = account.substr(semicolon + 1);
        }
        auto user = decoded(account);
        if (!user) return std::nullopt;
        address.user = *user;
    }

    std::string_view host = authority;
    std::string_view port;
    if (!host.empty() && host.front() == '[') {
        size_t close = host.find(']');
        if (close == std::string_view::npos) return std::nullopt;
        std::string_view after = host.substr(close + 1);
        host = host.substr(1, close - 1);
        if (!after.empty()) {
            if (after.front() != ':') return std::nullopt;
            port = after.substr(1);
        }
    } else if (size_t colon = host.rfind(':'); colon != std::string_view::npos) {
        port = host.substr(colon + 1);
        host = host.substr(0, colon);
    }
    auto hostText = decoded(host);
    if (!hostText || hostText->empty()) return std::nullopt;
    address.host = *hostText;
    if (!port.empty()) {
        int value = 0;
        auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), value);
        if (ec != std::errc() || end != port.data() + port.size() || value <= 0 || value > 65535)
            return std::nullopt;
        address.port = value;
    }

    // The share is the first segment, the file the rest.
    std::vector<std::string> segments;
    size_t start = 0;
    while (start <= pathPart.size()) {
        size_t end = pathPart.find('/', start);
        if (end == std::string_view::npos) end = pathPart.size();
        if (end > start) {
            auto segment = decoded(pathPart.substr(start, end - start));
            if (!segment) return std::nullopt;
            segments.push_back(std::move(*segment));
        }
        start = end + 1;
    }
    if (segments.empty() || segments.front().empty()) return std::nullopt;
    address.share = segments.front();
    for (size_t i = 1; i < segments.size(); ++i)
        address.path += "/" + segments[i];
    if (address.path.empty()) address.path = "/";
    return address;
}

std::string SMB2StreamReader::Address::redacted() const {
    Config config;
    config.host = host;
    config.port = port;
    return shareURL(config, share, path).value_or("smb://" + host + "/");
}

struct SMB2StreamReader::Impl {
    std::shared_ptr<Config> config = std::make_shared<Config>();
    Context context;
    SMBCFILE* file = nullptr;
    int64_t size = 0;
    int64_t position = 0;
    Block current;
    std::future<Block> ahead;
    Block spare; // the storage of the block last let go, for the next fetch

    ~Impl() {
        // The read-ahead uses the file: it ends first.
        if (ahead.valid()) ahead.wait();
        if (file) smbc(&Library::smbc_getFunctionClose, context.get(), file);
    }

    // `count` bytes (fewer at the end) at `offset`. The seek and the reads hold the library lock
    // together, so the read-ahead and the caller never move each other's file position.
    // `block` brings the storage to fill.
    Block fetch(Block block, int64_t offset, size_t count) {
        block.offset = offset;
        block.length = 0;
        block.error = 0;
        count = static_cast<size_t>(std::clamp<int64_t>(size - offset, 0, static_cast<int64_t>(count)));
        block.reserve(count);
        std::lock_guard lock(libraryMutex());
        if (smbc(&Library::smbc_getFunctionLseek, context.get(), file, offset, SEEK_SET) < 0) {
            block.error = errno ? errno : EIO;
            return block;
        }
        size_t done = 0;
        while (done < count) {
            ssize_t n = smbc(&Library::smbc_getFunctionRead, context.get(), file, block.storage.get() + done,
                             count - done);
            if (n < 0) {
                block.error = errno ? errno : EIO;
                return block;
            }
            if (n == 0) break; // the file shrank
            done += static_cast<size_t>(n);
        }
        block.length = done;
        return block;
    }

    void readAheadFrom(int64_t offset) {
        if (offset >= size) return;
        ahead = std::async(std::launch::async, [this, offset, block = std::move(spare)]() mutable {
            return fetch(std::move(block), offset, kBlock);
        });
        spare = Block();
    }

    // `current` becomes `next`; its storage is kept for a later fetch.
    void replaceCurrent(Block next) {
        if (current.capacity > spare.capacity) spare = std::move(current);
        current = std::move(next);
    }

    // Makes `current` hold the position, or reports why it cannot.
    int load() {
        if (current.holds(position)) return 0;
        bool onward = current.length > 0 && position == current.end();
        if (ahead.valid()) {
            Block next = ahead.get();
            // A failed read-ahead is asked once more below, in the caller's time.
            if (next.holds(position)) {
                replaceCurrent(std::move(next));
                readAheadFrom(current.end());
                return 0;
            }
            if (next.capacity > spare.capacity) spare = std::move(next);
        }
        Block storage = std::move(spare);
        spare = std::move(current);
        current = fetch(std::move(storage), position, onward ? kBlock : kFirstBlock);
        if (current.error) return current.error;
        if (onward) readAheadFrom(current.end());
        return 0;
    }
};

Result<std::unique_ptr<SMB2StreamReader>> SMB2StreamReader::open(const std::string& url,
                                                                 double timeoutSeconds) {
    auto address = Address::parse(url);
    if (!address) return posix(EINVAL);
    auto impl = std::make_unique<Impl>();
    impl->config->host = address->host;
    impl->config->port = address->port;
    impl->config->domain = address->domain;
    impl->config->user = address->user;
    impl->config->password = address->password;
    impl->config->timeout = timeoutSeconds > 0 ? timeoutSeconds : 20;
    impl->context = makeContext(impl->config);
    if (!impl->context) return posix(ENOMEM);
    auto fileURL = shareURL(*impl->config, address->share, address->path);
    if (!fileURL) return posix(EINVAL);
    {
        std::lock_guard lock(libraryMutex());
        errno = 0;
        impl->file = smbc(&Library::smbc_getFunctionOpen, impl->context.get(), fileURL->c_str(), O_RDONLY, 0);
        if (!impl->file) return posix(errno);
        struct stat st {};
        if (smbc(&Library::smbc_getFunctionFstat, impl->context.get(), impl->file, &st) < 0)
            return posix(errno);
        if (S_ISDIR(st.st_mode)) return posix(EISDIR);
        impl->size = st.st_size;
    }
    return std::unique_ptr<SMB2StreamReader>(new SMB2StreamReader(std::move(impl)));
}

SMB2StreamReader::SMB2StreamReader(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

SMB2StreamReader::~SMB2StreamReader() = default;

int64_t SMB2StreamReader::size() const {
    return impl_->size;
}

int64_t SMB2StreamReader::position() const {
    return impl_->position;
}

Result<size_t> SMB2StreamReader::read(uint8_t* buffer, size_t count) {
    if (count == 0 || impl_->position >= impl_->size) return size_t(0);
    if (int error = impl_->load()) return posix(error);
    const Block& block = impl_->current;
    if (!block.holds(impl_->position)) return size_t(0); // the file ended early
    size_t from = static_cast<size_t>(impl_->position - block.offset);
    size_t n = std::min(count, block.length - from);
    std::memcpy(buffer, block.data() + from, n);
    impl_->position += static_cast<int64_t>(n);
    return n;
}

Status SMB2StreamReader::seek(int64_t position) {
    if (position < 0) return posix(EINVAL);
    impl_->position = position;
    return std::nullopt;
}
