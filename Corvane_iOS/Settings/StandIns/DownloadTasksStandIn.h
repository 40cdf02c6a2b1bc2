#pragma once
// Stand-in for the download manager's task list until the manager lands in Downloads/: the
// records of the downloads the app holds, as the cache clearing reads them (each one's drive
// kind and status). Tests fill it; the app leaves it empty. Main thread only.

#include "Corvane_iOS/Downloads/CXDownloadTaskInfo.h"

#include <vector>

struct DownloadTasksStandIn {
    static std::vector<CXDownloadTaskInfo>& downloadTasks() {
        static std::vector<CXDownloadTaskInfo> tasks;
        return tasks;
    }
};
