/*
 * Answers image requests from a map of path to response that the test fills. One prefix route
 * sends them through a single handler, which checks the host name first when a mirror name was
 * given. The map is guarded by a mutex because the handler and the test both use it.
 */
#include "tests/support/TMDBImageHostFake.h"

TMDBImageHostFake::TMDBImageHostFake(std::optional<std::string> mirrorName)
    : mirrorName_(std::move(mirrorName)),
      http_(mirrorName_ ? std::make_unique<DriveFake>(*mirrorName_) : std::make_unique<DriveFake>()) {
    http_->routePrefix("GET", "/t/p/", [this](const DriveFake::Request& in) { return reply(in); });
}

std::string TMDBImageHostFake::host() const {
    return mirrorName_.value_or("localhost") + ":" + std::to_string(port());
}

void TMDBImageHostFake::reset() {
    std::lock_guard lock(mutex_);
    images_.clear();
    http_->clearLog();
}

void TMDBImageHostFake::serve(const std::string& path, Response response) {
    std::lock_guard lock(mutex_);
    // Serving a path again replaces its earlier response.
    images_.insert_or_assign(path, std::move(response));
}

TMDBImageHostFake::Response TMDBImageHostFake::reply(const DriveFake::Request& in) {
    // The mirror serves its own name only, as a host with several sites would.
    if (mirrorName_ && in.header("host") != host()) return Response::text("misdirected request", 421);
    std::lock_guard lock(mutex_);
    auto found = images_.find(in.path);
    if (found == images_.end()) return Response::withStatus(404);
    // Returned by value, so the copy is finished before the lock is released.
    return found->second;
}
