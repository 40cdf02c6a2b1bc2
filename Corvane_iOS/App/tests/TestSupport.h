#pragma once
// Helpers of the app foundation's tests.

#include "Platform/Foundation/FileManager.h"

#include <spdlog/sinks/base_sink.h>

#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

// Stands in for the system log, which no journal serves here: records what it is handed.
class CapturedSystemLog final : public spdlog::sinks::base_sink<std::mutex> {
public:
    std::vector<std::string> lines() {
        std::lock_guard lock(mutex_);
        return lines_;
    }

protected:
    void sink_it_(const spdlog::details::log_msg& msg) override {
        lines_.emplace_back(msg.payload.data(), msg.payload.size());
    }
    void flush_() override {}

private:
    std::vector<std::string> lines_;
};

inline std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

inline std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::stringstream in(text);
    std::string line;
    while (std::getline(in, line))
        lines.push_back(line);
    return lines;
}

// A fresh folder under the test's private LUMORA_HOME.
inline std::string freshFolder(const std::string& name) {
    std::string path = std::string(std::getenv("LUMORA_HOME")) + "/" + name;
    auto& files = FileManager::defaultManager();
    if (files.fileExists(path)) files.removeItem(path);
    files.createDirectory(path, true);
    return path;
}
