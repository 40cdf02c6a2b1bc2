#pragma once
// The downloads that screens add, read back from the real download manager: a manager of the
// test's own over an empty stored list, emptied (files and all) when the test ends.

#include "Corvane_iOS/Downloads/CXDataTaskManager.h"
#include "Corvane_iOS/Downloads/CXDownloadTaskInfo.h"

#include <string>
#include <vector>

class ScreenDownloads {
public:
    ScreenDownloads() {
        saveDownloadTaskInfos({});
        CXDataTaskManager::replaceShared(CXDataTaskManager::make({"org.lumora.tests.screen-downloads", {}}));
    }
    ~ScreenDownloads() {
        clear();
        CXDataTaskManager::replaceShared(nullptr);
    }
    ScreenDownloads(const ScreenDownloads&) = delete;
    ScreenDownloads& operator=(const ScreenDownloads&) = delete;

    // The library items of the added downloads, in the order they were added.
    static std::vector<UUID> mediaItemIDs() {
        std::vector<UUID> ids;
        for (const auto& info : CXDataTaskManager::shared()->taskInfos())
            if (info.mediaItemId) ids.push_back(*info.mediaItemId);
        return ids;
    }
    static std::vector<std::string> sourcePaths() {
        std::vector<std::string> paths;
        for (const auto& info : CXDataTaskManager::shared()->taskInfos()) paths.push_back(info.sourcePath);
        return paths;
    }
    static void clear() {
        auto manager = CXDataTaskManager::shared();
        manager->deleteTasks(manager->downloadTasks(), true);
    }
};
