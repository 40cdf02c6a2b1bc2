/*
 * Turns kernel change events for one path into calls of a handler on the global queue. make opens
 * an inotify descriptor and an eventfd, then starts a reader thread that sleeps in poll on both.
 * The destructor closes the gate, writes to the eventfd and joins the thread, in that order,
 * before the descriptors are closed.
 */
#include "ArdoFileProvider/Local/LocalFileMonitor.h"

#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Foundation/CocoaError.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <thread>
#include <unistd.h>

namespace {

// Owns one descriptor and closes it once, which is why copying is deleted.
struct FileDescriptor {
    int fd = -1;
    explicit FileDescriptor(int fd) : fd(fd) {}
    ~FileDescriptor() {
        if (fd >= 0) close(fd);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
};

// A missing item gets a Cocoa code of its own, and the errno value travels along as a nested POSIX
// error.
NSError posixError(int code, const std::string& path, const std::string& what) {
    return NSError(
        NSCocoaErrorDomain, code == ENOENT ? 4 : 256,
        {{NSLocalizedDescriptionKey, what + ": " + std::strerror(code)}, {NSFilePathErrorKey, path}},
        std::make_shared<NSError>(NSPOSIXErrorDomain, code));
}

constexpr uint32_t watchedEvents = IN_CREATE | IN_DELETE | IN_MODIFY | IN_MOVED_FROM | IN_MOVED_TO |
                                   IN_ATTRIB | IN_CLOSE_WRITE | IN_DELETE_SELF | IN_MOVE_SELF;

} // namespace

struct LocalFileMonitor::Impl {
    std::string path;
    FileDescriptor inotify;
    FileDescriptor wake;
    // Shared with the queued handler calls so that none runs after stop.
    struct Gate {
        std::atomic<bool> open{true};
        std::function<void()> handler;
    };
    // Each queued call holds its own reference, so the gate may outlive Impl.
    std::shared_ptr<Gate> gate = std::make_shared<Gate>();
    std::thread reader;

    Impl(std::string p, int inotifyFd, int wakeFd) : path(std::move(p)), inotify(inotifyFd), wake(wakeFd) {}

    void run() {
        pollfd fds[2] = {{inotify.fd, POLLIN, 0}, {wake.fd, POLLIN, 0}};
        alignas(inotify_event) char buffer[16 * 1024];
        for (;;) {
            if (poll(fds, 2, -1) < 0) {
                if (errno == EINTR) continue;
                return;
            }
            // Looked at before the events, so a stop wins over changes still waiting. The eventfd
            // is not read, so it stays readable.
            if (fds[1].revents) return;
            if (!(fds[0].revents & POLLIN)) continue;
            bool changed = false, gone = false;
            for (;;) {
                // The descriptor does not block: reading goes on until nothing is left, and then
                // poll waits again.
                ssize_t n = read(inotify.fd, buffer, sizeof buffer);
                if (n <= 0) break;
                for (char* p = buffer; p < buffer + n;) {
                    auto* event = reinterpret_cast<inotify_event*>(p);
                    if (event->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED)) gone = true;
                    if (!(event->mask & IN_IGNORED) || gone) changed = true;
                    // Events vary in length. With a 16-byte header and a name field of 16 bytes
                    // the step is 32; an event about the item itself has no name and takes 16.
                    p += sizeof(inotify_event) + event->len;
                }
            }
            // One call per batch: a burst of writes is one change to the watcher.
            if (changed) {
                auto g = gate;
                DispatchQueue::global()->async([g] {
                    if (g->open.load() && g->handler) g->handler();
                });
            }
            // The watch ends with its item; nothing more will come.
            if (gone) return;
        }
    }
};

Result<std::unique_ptr<LocalFileMonitor>> LocalFileMonitor::make(const std::string& absolutePath,
                                                                 std::function<void()> eventHandler) {
    int in = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (in < 0) return posixError(errno, absolutePath, "Cannot watch for changes");
    int wake = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (wake < 0) {
        int code = errno;
        close(in);
        return posixError(code, absolutePath, "Cannot watch for changes");
    }
    auto impl = std::make_unique<Impl>(absolutePath, in, wake);
    // On failure Impl closes both descriptors, and no thread has started yet.
    if (inotify_add_watch(in, absolutePath.c_str(), watchedEvents) < 0)
        return posixError(errno, absolutePath, "Cannot watch " + absolutePath);
    // Set before the thread starts, so the reader needs no lock to use it.
    impl->gate->handler = std::move(eventHandler);
    // Impl stays at the same heap address when its unique_ptr moves into the monitor, so the
    // thread may keep this pointer.
    Impl* raw = impl.get();
    impl->reader = std::thread([raw] { raw->run(); });
    return std::unique_ptr<LocalFileMonitor>(new LocalFileMonitor(std::move(impl)));
}

LocalFileMonitor::LocalFileMonitor(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

LocalFileMonitor::~LocalFileMonitor() {
    impl_->gate->open.store(false);
    uint64_t one = 1;
    ssize_t written = write(impl_->wake.fd, &one, sizeof one);
    (void)written;
    // Needed even when the reader has ended by itself, since destroying a joinable std::thread
    // terminates the process.
    if (impl_->reader.joinable()) impl_->reader.join();
}

const std::string& LocalFileMonitor::path() const {
    return impl_->path;
}
