// A process for the background session's restart tests: starts one download and, once it has
// written a given number of bytes, prints "READY" and either returns from main (a normal quit
// with the transfer running) or waits to be ended by a signal.
//
//     transfer_restart_probe <container folder> <url> quit|wait <bytes>

#include "Platform/Foundation/BackgroundURLSession.h"
#include "Platform/Security/SecretStore.h"

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <unistd.h>

namespace {

class Waiter : public BackgroundURLSessionDelegate {
public:
    explicit Waiter(int64_t bytes) : bytes_(bytes) {}
    void didWriteData(BackgroundURLSession&, BackgroundDownloadTask&, int64_t, int64_t total, int64_t) override {
        std::lock_guard lock(mutex_);
        reached_ = reached_ || total >= bytes_;
        changed_.notify_all();
    }
    void didCompleteWithError(BackgroundURLSession&, BackgroundDownloadTask&, const std::optional<NSError>&) override {
        std::lock_guard lock(mutex_);
        ended_ = true;
        changed_.notify_all();
    }
    // False when the transfer ended before reaching the bytes.
    bool wait() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return reached_ || ended_; });
        return reached_;
    }

private:
    const int64_t bytes_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool reached_ = false, ended_ = false;
};

} // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s <folder> <url> quit|wait <bytes>\n", argv[0]);
        return 2;
    }
    std::string folder = argv[1], mode = argv[3];
    auto url = URL::string(argv[2]);
    if (!url || (mode != "quit" && mode != "wait")) return 2;
    SecretStore store(folder + "/secrets");
    auto waiter = std::make_shared<Waiter>(std::atoll(argv[4]));
    BackgroundURLSession::Options options;
    options.folder = folder + "/transfers";
    options.sealer = store.transferSealer("transfer-service");
    auto session = BackgroundURLSession::make("lumora.downloads", waiter, options);
    auto task = session->downloadTask(URLRequest(*url));
    task->setTaskDescription("probe");
    task->resume();
    if (!waiter->wait()) {
        std::fprintf(stderr, "the transfer ended early: %s\n",
                     task->error() ? task->error()->localizedDescription().c_str() : "no error");
        return 1;
    }
    std::printf("READY\n");
    std::fflush(stdout);
    if (mode == "quit") return 0;
    for (;;) ::pause();
}
