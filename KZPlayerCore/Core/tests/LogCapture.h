#pragma once
// Records what KZLogger writes while it lives: level, category and text of every record.

#include "KZPlayerCore/Core/KZLogger.h"

#include <spdlog/sinks/base_sink.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

struct CapturedRecord {
    spdlog::level::level_enum level;
    std::string category;
    std::string text;
};

class CapturingSink : public spdlog::sinks::base_sink<std::mutex> {
public:
    std::vector<CapturedRecord> records() {
        std::lock_guard lock(mutex_);
        return records_;
    }

protected:
    void sink_it_(const spdlog::details::log_msg& msg) override {
        records_.push_back({msg.level, std::string(msg.logger_name.begin(), msg.logger_name.end()),
                            std::string(msg.payload.begin(), msg.payload.end())});
    }
    void flush_() override {}

private:
    std::vector<CapturedRecord> records_;
};

class LogCapture {
public:
    explicit LogCapture(spdlog::level::level_enum level = spdlog::level::trace) {
        for (auto c : {KZLogger::Category::playerCore, KZLogger::Category::urlContext,
                       KZLogger::Category::bufferingStatus}) {
            auto logger = KZLogger::handle(c);
            previousLevels_.push_back(logger->level());
            logger->set_level(level);
            logger->sinks().push_back(sink_);
        }
    }
    ~LogCapture() {
        size_t i = 0;
        for (auto c : {KZLogger::Category::playerCore, KZLogger::Category::urlContext,
                       KZLogger::Category::bufferingStatus}) {
            auto logger = KZLogger::handle(c);
            auto& sinks = logger->sinks();
            sinks.erase(std::remove(sinks.begin(), sinks.end(), sink_), sinks.end());
            logger->set_level(previousLevels_[i++]);
        }
    }
    std::vector<CapturedRecord> records() { return sink_->records(); }
    bool contains(const std::string& text) {
        auto r = records();
        return std::any_of(r.begin(), r.end(), [&](const CapturedRecord& c) { return c.text == text; });
    }

private:
    std::shared_ptr<CapturingSink> sink_ = std::make_shared<CapturingSink>();
    std::vector<spdlog::level::level_enum> previousLevels_;
};
