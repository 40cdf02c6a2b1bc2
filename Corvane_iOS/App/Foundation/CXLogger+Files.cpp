#include "Corvane_iOS/App/Foundation/CXLogger.h"

// Apart from the logger itself, which the parsers' fuzz build links without the app's file
// helpers.
#include "Corvane_iOS/App/Foundation/RollingLogFile.h"
#include "Corvane_iOS/App/Foundation/SharedUtils.h"

std::vector<URL> CXLogger::sortedLogFileInfos() {
    std::vector<URL> urls;
    if (auto files = fileLogger()) {
        for (const auto& path : files->sortedLogFilePaths())
            urls.push_back(URL::fileURLWithPath(path, false));
    }
    if (SharedUtils::hasFailedJSONFiles()) urls.push_back(SharedUtils::failedJSONFolderURL());
    return urls;
}
