#pragma once
// Unpacks a downloaded subtitle archive into the folder beside it, without overwriting what is
// there: the archive is extracted into a hidden ".QRTemp<UUID>" folder first, then each item is
// moved out under a free name ("Movie(1).srt"). The completion always runs on the main queue.
//
// Archives come from the internet, so extraction is contained: only a fixed list of formats is
// read, entries leaving the folder (".." or absolute), links and special files are skipped,
// set-user, set-group and sticky bits are dropped, and the nesting depth, the entry count and
// the bytes written are bounded.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class SubtitleUnarchiver : public std::enable_shared_from_this<SubtitleUnarchiver> {
public:
    using Completion = std::function<void(bool success, std::optional<std::string> path)>;

    struct Limits {
        int nestingDepth = 3;            // archives inside archives, below the downloaded one
        int64_t entryCount = 5000;       // over every level
        int64_t bytesWritten = 512LL << 20;
    };

    static std::shared_ptr<SubtitleUnarchiver> make();
    static std::shared_ptr<SubtitleUnarchiver> make(Limits limits);

    // On the main thread the run goes to a background queue and this returns at once; on any
    // other thread the run happens inside the call. `completion` may be empty.
    void unarchiveFile(const std::string& archivePath, const std::string& destinationFolder,
                       Completion completion);

    // Moves every entry of `temporaryFolder` into `destinationFolder` under a free name and
    // removes `temporaryFolder`; the destination of the last entry moved, none on failure.
    static std::optional<std::string> finalyzeProcessContentsOfDir(const std::string& temporaryFolder,
                                                                   const std::string& destinationFolder);
    // `path` when nothing is there, else the first free "base(n).ext" (or "name(n)") beside it.
    static std::string updateDesFilePathWhenExist(const std::string& path);
    static bool checkFilePathExist(const std::string& path);

    // The archive's name without its archive extensions (".tar.gz" as one).
    static std::string folderName(const std::string& archiveName);

    // libarchive's status of the last header pass and extraction; 0 means none.
    int parseError() const { return parseError_; }
    int extractError() const { return extractError_; }
    int parsedFilesCount() const { return 0; }

private:
    explicit SubtitleUnarchiver(Limits limits) : limits_(limits) {}
    void run(const std::string& archivePath, const std::string& destinationFolder, const Completion& completion);

    Limits limits_;
    int parseError_ = 0;
    int extractError_ = 0;
};
