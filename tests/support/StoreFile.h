#pragma once
// A fresh library store file under the test's private container, named after the caller.

#include <cstdlib>
#include <filesystem>
#include <string>

inline std::string freshStorePath(const std::string& name) {
    auto dir = std::filesystem::path(std::getenv("LUMORA_HOME")) / "stores";
    std::filesystem::create_directories(dir);
    auto path = dir / (name + ".sqlite");
    std::filesystem::remove(path);
    return path.string();
}
