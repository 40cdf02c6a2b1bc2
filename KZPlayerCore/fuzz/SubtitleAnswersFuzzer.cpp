// Answers of the online subtitle services (OpenSubtitles searches and download links, assrt
// searches and details) in any shape: read or refused, never a throw or a crash.
#include "KZPlayerCore/Subtitles/SubtitleServiceAnswers.h"
#include "Platform/Foundation/JSON.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto answer = JSONSerialization::parsed(Data(data, size));
    if (answer.is_discarded()) return 0;
    if (auto search = openSubtitlesSearch(answer, 10);
        search && search->hitCount == 0 && !search->files.empty())
        std::abort();
    (void)openSubtitlesLink(answer);
    (void)assrtRefusal(answer);
    if (assrtSearchHits(answer, 10).size() > 10) std::abort();
    auto onlySrt = [](const std::string& name) { return name.ends_with(".srt"); };
    for (const auto& file : assrtDetailFiles(answer, onlySrt))
        if (!onlySrt(file.name)) std::abort();
    return 0;
}
