// A start of the app's downloads in a process of its own, for the restart tests:
//   download_restart_probe add <url> <bytes> kill|quit   adds a download of <url>, prints READY once
//                                                         <bytes> are on disk, then waits to be
//                                                         killed, or quits as the app does
//   download_restart_probe resume                         re-attaches as a launch does and prints
//                                                         FINISHED <path> once the download is done
// The container is $LUMORA_HOME.

#include "Corvane_iOS/Downloads/CXDataTaskManager.h"
#include "Platform/Dispatch/MainLoop.h"

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    std::string mode = argv[1];
    auto manager = CXDataTaskManager::shared();
    if (mode == "add" && argc == 5) {
        auto task = CXDownloadTask::make("probe.bin", "/probe.bin", std::nullopt, std::string(argv[2]),
                                         CXBackgroundTaskDriverType::MediaServer, std::nullopt, std::nullopt,
                                         std::nullopt, std::nullopt, std::nullopt, std::nullopt);
        manager->addTask(task);
        const int64_t wanted = std::atoll(argv[3]);
        if (!MainLoop::runUntil([&] { return task->taskInfo().totalBytesWritten >= wanted; }, 120)) return 3;
        std::printf("READY\n");
        std::fflush(stdout);
        if (std::string(argv[4]) == "quit") {
            manager->prepareForTermination();
            manager->saveDownloadTaskInfos();
            std::_Exit(0);
        }
        MainLoop::runUntil([] { return false; }, 600);
        return 4;
    }
    if (mode == "resume") {
        manager->restoreBackgroundTasks();
        auto finished = [&] {
            auto tasks = manager->downloadTasks();
            return tasks.size() == 1 && tasks[0]->status() == DownloadTaskStatus::finished;
        };
        if (!MainLoop::runUntil(finished, 120)) {
            std::printf("STUCK %d\n", manager->downloadTasks().empty() ? -1 : int(manager->downloadTasks()[0]->status()));
            std::fflush(stdout);
            std::_Exit(5);
        }
        std::printf("FINISHED %s\n", manager->downloadTasks()[0]->taskInfo().downloadedPath.value_or("").c_str());
        std::fflush(stdout);
        std::_Exit(0);
    }
    return 2;
}
