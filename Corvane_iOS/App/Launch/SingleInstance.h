#pragma once
// One running app per container. The first instance listens on a local socket in the
// container; a later invocation hands its URLs over that socket and exits. Only processes of
// the same user are heard. URLs reach `receive` on the main queue, and the sender hears back
// once they have. A client that connects and sends nothing is dropped after a short while
// without holding up the others, and never delays quitting.

#include "Platform/Foundation/URL.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class SingleInstance {
public:
    // `socketPath` empty: "lumora.sock" in the container ($LUMORA_HOME).
    explicit SingleInstance(std::string socketPath = {});
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    enum class HandOver {
        taken,         // the running app took the URLs: the caller should exit
        nobodyListens, // no app runs: the caller is the app
        unanswered,    // an app runs but did not take them in time
    };
    HandOver handOver(const std::vector<URL>& urls);
    // Starts listening; false when the socket cannot be made (the app then runs without it).
    bool listen(std::function<void(const URL&)> receive);
    const std::string& socketPath() const { return path_; }

    // The URLs of a hand-over message: one per line, each ended by "\n"; a line that is no
    // URL with a scheme is skipped, and so is an unended last line.
    static std::vector<URL> handOverURLs(std::string_view message);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    std::string path_;
};
