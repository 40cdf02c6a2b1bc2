#pragma once
// Waiting on a provider's completions, and the provider of the loopback smbd's user share.

#include "ArdoFileProvider/SMB/SMBFileProvider.h"
#include "tests/support/SmbPeer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <stdexcept>

namespace smbtest {

inline constexpr auto kWait = std::chrono::seconds(60);

template <class T> T await(std::future<T>& future) {
    if (future.wait_for(kWait) != std::future_status::ready)
        throw std::runtime_error("no completion in time");
    return future.get();
}

// A completion that must come exactly once; a second call fails the test.
template <class... Args> struct Once {
    std::shared_ptr<std::promise<std::tuple<Args...>>> promise =
        std::make_shared<std::promise<std::tuple<Args...>>>();
    std::shared_ptr<std::atomic<int>> calls = std::make_shared<std::atomic<int>>(0);
    std::future<std::tuple<Args...>> future = promise->get_future();

    std::function<void(Args...)> handler() {
        return [p = promise, c = calls](Args... args) {
            if (++*c > 1) {
                ADD_FAILURE() << "a completion was called twice";
                return;
            }
            p->set_value(std::tuple<Args...>(std::move(args)...));
        };
    }
    std::tuple<Args...> get() { return await(future); }
};

inline void writeFile(const std::string& path, const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline std::shared_ptr<SMBFileProvider> userShareProvider(std::optional<bool> showHidden = std::nullopt) {
    SmbPeer::isolateHome();
    return SMBFileProvider::make(*URL::string(SmbPeer::url()),
                                 URLCredential(SmbPeer::user(), SmbPeer::password()), std::nullopt,
                                 showHidden);
}

inline std::optional<NSError> connect(SMBFileProvider& provider, const std::string& share) {
    Once<bool, std::optional<NSError>> done;
    provider.connectShare(share, done.handler());
    auto [ok, error] = done.get();
    EXPECT_EQ(ok, !error);
    return error;
}

inline std::pair<std::vector<std::shared_ptr<FileObject>>, std::optional<NSError>>
list(SMBFileProvider& provider, const std::string& path) {
    Once<std::vector<std::shared_ptr<FileObject>>, std::optional<NSError>> done;
    provider.contentsOfDirectory(path, done.handler());
    auto [files, error] = done.get();
    return {files, error};
}

inline std::set<std::string> names(const std::vector<std::shared_ptr<FileObject>>& files) {
    std::set<std::string> out;
    for (const auto& f : files)
        out.insert(f->name());
    return out;
}

} // namespace smbtest
