#pragma once
// Helpers of the app foundation's tests.

#include "Platform/Foundation/FileManager.h"
#include "Platform/Foundation/NotificationCenter.h"

#include <spdlog/sinks/base_sink.h>

#include <cstdlib>
#include <fstream>
#include <map>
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
    // Every line so far, each ended by a newline.
    std::string text() {
        std::string all;
        for (const auto& line : lines())
            all += line + "\n";
        return all;
    }

protected:
    void sink_it_(const spdlog::details::log_msg& msg) override {
        lines_.emplace_back(msg.payload.data(), msg.payload.size());
    }
    void flush_() override {}

private:
    std::vector<std::string> lines_;
};

// Counts the named notices posted while it lives, on whatever thread posts them.
class NotificationCounts {
public:
    explicit NotificationCounts(const std::vector<std::string>& names) {
        for (const auto& name : names)
            tokens_.push_back(NotificationCenter::defaultCenter()->addObserver(
                name, nullptr, nullptr, [this, name](const Notification&) {
                    std::lock_guard lock(mutex_);
                    ++counts_[name];
                }));
    }
    ~NotificationCounts() {
        for (auto& token : tokens_)
            NotificationCenter::defaultCenter()->removeObserver(token);
    }
    NotificationCounts(const NotificationCounts&) = delete;
    NotificationCounts& operator=(const NotificationCounts&) = delete;
    int count(const std::string& name) {
        std::lock_guard lock(mutex_);
        return counts_[name];
    }

private:
    std::mutex mutex_;
    std::map<std::string, int> counts_;
    std::vector<NotificationToken> tokens_;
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
