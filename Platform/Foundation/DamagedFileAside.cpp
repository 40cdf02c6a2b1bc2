#include "Platform/Foundation/DamagedFileAside.h"

#include <ctime>
#include <filesystem>

namespace {

std::string utcStamp() {
    std::time_t now = std::time(nullptr);
    std::tm parts{};
    gmtime_r(&now, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &parts);
    return text;
}

} // namespace

std::optional<std::string> setDamagedFileAside(const std::string& file, std::string* failure) {
    namespace fs = std::filesystem;
    std::string kept = file + ".damaged-" + utcStamp();
    std::error_code ec;
    for (int n = 2; fs::exists(fs::symlink_status(kept, ec)); ++n)
        kept = file + ".damaged-" + utcStamp() + "-" + std::to_string(n);
    fs::rename(file, kept, ec);
    if (ec) {
        if (failure) *failure = ec.message();
        return std::nullopt;
    }
    for (const char* companion : {"-wal", "-shm"})
        if (fs::exists(file + companion, ec)) fs::rename(file + companion, kept + companion, ec);
    return kept;
}
