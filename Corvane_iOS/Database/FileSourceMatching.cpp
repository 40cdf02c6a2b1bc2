#include "Corvane_iOS/Database/FileSourceMatching.h"

#include "Corvane_iOS/Model/FileSource.h"

std::vector<FileSource> unsavedFileSources(const std::vector<FileSource>& candidates,
                                           const std::vector<FileSource>& saved) {
    return unsavedRecords(candidates, saved);
}
