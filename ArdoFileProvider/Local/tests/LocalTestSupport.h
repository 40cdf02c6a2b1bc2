/*
 * Gives each test its own temporary folder with a provider rooted there, and turns callback
 * answers into return values. awaitValue does the waiting, and list and run wrap it for directory
 * listings and for operations that report only an error.
 */
#pragma once
// A fresh folder tree per test and helpers that wait for provider answers
// while pumping the main queue.

#include "ArdoFileProvider/Local/CloudFileProvider.h"
#include "ArdoFileProvider/Local/LocalFileProvider.h"
#include "Platform/Dispatch/MainLoop.h"
#include "Platform/Dispatch/OperationQueue.h"
#include "Platform/Foundation/FileManager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <future>

class LocalFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Process id and counter together keep folders apart, between test processes and between
        // tests of one process: "-0", then "-1".
        static std::atomic<int> counter{0};
        root = FileManager::defaultManager().temporaryDirectory() + "/local-" + std::to_string(getpid()) +
               "-" + std::to_string(counter++);
        std::filesystem::create_directories(root);
        provider = *LocalFileProvider::make(URL::fileURLWithPath(root, true));
    }
    void TearDown() override {
        // With an error code, remove_all reports failure without throwing, so leftovers do not
        // fail the test.
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }

    // The path must begin with a slash, as it is appended to root as it stands. Missing parent
    // folders are made and an existing file is replaced.
    void writeFile(const std::string& relative, const std::string& contents = "x") {
        std::filesystem::path p = root + relative;
        std::filesystem::create_directories(p.parent_path());
        // The temporary stream closes at the end of this statement, so the contents are written
        // before the helper returns.
        std::ofstream(p, std::ios::binary) << contents;
    }
    std::string readFile(const std::string& relative) {
        // A file that cannot be opened reads as an empty string.
        std::ifstream in(root + relative, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    bool exists(const std::string& relative) {
        // Looks at the link itself, so a dangling link counts as existing.
        return std::filesystem::exists(std::filesystem::symlink_status(root + relative));
    }

    std::string root;
    std::shared_ptr<LocalFileProvider> provider;
};

// Waits (pumping the main queue) for the one value a handler delivers.
template <class T>
T awaitValue(const std::function<void(std::function<void(T)>)>& start, double timeout = 20) {
    // Value and mutex are shared with the handler, so an answer arriving after the timeout still
    // has somewhere to go.
    auto box = std::make_shared<std::optional<T>>();
    auto mutex = std::make_shared<std::mutex>();
    start([box, mutex](T value) {
        std::lock_guard lock(*mutex);
        *box = std::move(value);
    });
    bool done = MainLoop::runUntil(
        [&] {
            std::lock_guard lock(*mutex);
            return box->has_value();
        },
        timeout);
    EXPECT_TRUE(done) << "no answer";
    std::lock_guard lock(*mutex);
    // After a timeout the test has already been marked as failed and gets a default value, so T
    // needs a default constructor.
    return box->has_value() ? std::move(**box) : T{};
}

using Listing = std::pair<std::vector<std::shared_ptr<FileObject>>, std::optional<NSError>>;

inline Listing list(FileProviderBasic& provider, const std::string& path) {
    return awaitValue<Listing>([&](auto done) {
        provider.contentsOfDirectory(path, [done](auto files, auto error) { done({files, error}); });
    });
}

inline std::optional<NSError> run(const std::function<void(OperationCompletion)>& start) {
    // No value means success; a timeout also returns none, but with a failure recorded.
    return awaitValue<std::optional<NSError>>([&](auto done) { start([done](auto error) { done(error); }); });
}

inline std::vector<std::string> names(const std::vector<std::shared_ptr<FileObject>>& files) {
    std::vector<std::string> out;
    for (const auto& f : files)
        out.push_back(f->name());
    // Sorted so that tests need not depend on the provider's order.
    std::sort(out.begin(), out.end());
    return out;
}
