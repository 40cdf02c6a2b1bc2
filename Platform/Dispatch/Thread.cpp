/*
 * Starts POSIX threads with a name and stack size, and gives the calling thread its name, stack
 * size and sleep. An owned Thread object and the static detach both go through createThread, which
 * passes name and body to threadEntry in a heap context. For an object, started_ and
 * joinedOrDetached_ make sure that its handle is joined or detached only once.
 */
#include "Platform/Dispatch/Thread.h"

#include "Platform/Dispatch/Internal/Fatal.h"
#include "Platform/Dispatch/MainLoop.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits.h>
#include <pthread.h>
#include <time.h>
#include <unistd.h>

namespace {

struct StartContext {
    std::string name;
    std::function<void()> body;
};

void* threadEntry(void* arg) {
    std::unique_ptr<StartContext> context(static_cast<StartContext*>(arg));
    Thread::setCurrentName(context->name);
    context->body();
    return nullptr;
}

// Raises the request to the platform minimum, then rounds up to whole pages: with 4096-byte pages,
// 100000 becomes 25 pages, 102400 bytes. A size of 0 never gets here, as createThread then keeps
// the default.
size_t roundedStackSize(size_t requested) {
    long page = sysconf(_SC_PAGESIZE);
    size_t pageSize = page > 0 ? size_t(page) : 4096;
    size_t minimum = PTHREAD_STACK_MIN;
    size_t size = requested < minimum ? minimum : requested;
    return (size + pageSize - 1) / pageSize * pageSize;
}

bool createThread(pthread_t* handle, const std::string& name, size_t stackSize, std::function<void()> body) {
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    if (stackSize > 0) {
        int rc = pthread_attr_setstacksize(&attr, roundedStackSize(stackSize));
        if (rc != 0) dispatchWarning("thread " + name + ": stack size refused: " + std::strerror(rc));
    }
    // The unique_ptr keeps ownership until pthread_create succeeds, so a failed start frees the
    // context. After success the new thread may already have deleted it, so it must not be read
    // here.
    auto context = std::make_unique<StartContext>(StartContext{name, std::move(body)});
    int rc = pthread_create(handle, &attr, threadEntry, context.get());
    pthread_attr_destroy(&attr);
    if (rc != 0) {
        dispatchWarning("thread " + name + " could not start: " + std::strerror(rc));
        return false;
    }
    context.release(); // owned by the new thread now
    return true;
}

} // namespace

Thread::Thread(std::string name, std::function<void()> body, size_t stackSize)
    : name_(std::move(name)), body_(std::move(body)), stackSize_(stackSize) {}

Thread::~Thread() {
    // Destroying a started thread that was not detached blocks until its body returns.
    if (joinable()) join();
}

bool Thread::start() {
    if (started_) {
        dispatchWarning("thread " + name_ + " started twice");
        return false;
    }
    pthread_t handle{};
    if (!createThread(&handle, name_, stackSize_, std::move(body_))) return false;
    handle_ = static_cast<unsigned long>(handle);
    started_ = true;
    return true;
}

void Thread::join() {
    if (!joinable()) return;
    if (pthread_equal(pthread_self(), static_cast<pthread_t>(handle_)))
        dispatchFatal("thread " + name_ + " joins itself");
    pthread_join(static_cast<pthread_t>(handle_), nullptr);
    joinedOrDetached_ = true;
}

void Thread::detach() {
    if (!joinable()) return;
    pthread_detach(static_cast<pthread_t>(handle_));
    joinedOrDetached_ = true;
}

bool Thread::joinable() const {
    return started_ && !joinedOrDetached_;
}

bool Thread::detach(std::string name, size_t stackSize, std::function<void()> body) {
    pthread_t handle{};
    if (!createThread(&handle, name, stackSize, std::move(body))) return false;
    pthread_detach(handle);
    return true;
}

bool Thread::isMainThread() {
    return MainLoop::isMainThread();
}

std::string Thread::currentName() {
    char buffer[64] = {};
    if (pthread_getname_np(pthread_self(), buffer, sizeof buffer) != 0) return {};
    return buffer;
}

void Thread::setCurrentName(const std::string& name) {
    // The kernel keeps 15 characters and refuses longer names outright.
    pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
}

size_t Thread::currentStackSize() {
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) != 0) return 0;
    size_t size = 0;
    pthread_attr_getstacksize(&attr, &size);
    pthread_attr_destroy(&attr);
    return size;
}

void Thread::sleep(double seconds) {
    // Written as a negation so that NaN returns at once too, like zero and negative values.
    if (!(seconds > 0)) return;
    timespec request{};
    request.tv_sec = time_t(std::floor(seconds));
    request.tv_nsec = long((seconds - std::floor(seconds)) * 1e9);
    // A signal ends nanosleep early and leaves the remaining time in request, so the loop sleeps
    // only the rest.
    while (nanosleep(&request, &request) != 0 && errno == EINTR) {
    }
}
