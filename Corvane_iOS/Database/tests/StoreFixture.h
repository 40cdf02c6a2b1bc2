#pragma once
// A library store in a fresh file under the test's private container.

#include "Corvane_iOS/Database/CoreDataStack.h"

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

inline std::string freshStorePath(const std::string& name) {
    auto dir = std::filesystem::path(std::getenv("LUMORA_HOME")) / "stores";
    std::filesystem::create_directories(dir);
    auto path = dir / (name + ".sqlite");
    std::filesystem::remove(path);
    return path.string();
}
