/*
 * Unpacks an archive into a hidden temporary folder, then moves the results into the destination
 * under free names. A job started on the main thread is first handed to a background queue; run
 * then drives it and reports through the completion. Extraction reads an archive twice: a header
 * pass that counts entries, looks for encryption and collects names, then a pass that writes.
 * Inner archives go through the same two passes one level deeper and share one Budget with the
 * outer one, so the limits apply to the sum of the levels.
 */
#include "ArdoSubtitleManager_iOS/SubtitleUnarchiver.h"
#include "ArdoSubtitleManager_iOS/ArchiveEntryNames.h"

#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Foundation/FileManager.h"
#include "Platform/Foundation/TextEncoding.h"
#include "Platform/Foundation/UUID.h"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>
#include <vector>

namespace fs = std::filesystem;
using namespace ArchiveEntryNames;

namespace {

void runInBackground(std::function<void()> block) {
    if (DispatchQueue::isMainThread())
        DispatchQueue::global()->async(std::move(block));
    else
        block();
}

void runOnMainThread(std::function<void()> block) {
    if (DispatchQueue::isMainThread())
        block();
    else
        DispatchQueue::main()->async(std::move(block));
}

void logLine(const std::string& line) {
    std::fprintf(stderr, "%s\n", line.c_str());
}

std::string lowercased(std::string text) {
    // The parameter is unsigned char because tolower is undefined for negative values, which bytes
    // above 127 become where char is signed.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

bool hasSuffix(const std::string& text, const std::string& suffix) {
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

const std::vector<std::string>& archiveExtensions() {
    static const std::vector<std::string> extensions{"zip", "7z",  "rar", "tar", "tgz", "tbz2", "txz",
                                                     "gz",  "bz2", "xz",  "cab", "lha", "lzh"};
    return extensions;
}

// Looks only at the last extension, in any case: "Pack.TAR.GZ" is judged by "gz". A bare ".zip"
// has no extension for std::filesystem and is not an archive name.
bool isArchiveName(const std::string& name) {
    auto extension = lowercased(fs::path(name).extension().string());
    if (extension.empty()) return false;
    extension.erase(0, 1);
    return std::find(archiveExtensions().begin(), archiveExtensions().end(), extension) != archiveExtensions().end();
}

// Frees the handle when the scope ends, so early returns need no cleanup. Pass it by reference: a
// copy would free the same handle twice.
struct Reader {
    archive* handle = nullptr;
    ~Reader() {
        if (handle) archive_read_free(handle);
    }
};

// The formats subtitle packs come in, never libarchive's catch-all (which brings mtree and
// other formats that name files outside the archive).
bool open(Reader& reader, const std::string& path) {
    // Stored in the reader before the file is opened, so a failed open is freed as well. The
    // formats and filters must be registered before the open, which chooses among them.
    reader.handle = archive_read_new();
    archive* a = reader.handle;
    archive_read_support_format_zip(a);
    archive_read_support_format_7zip(a);
    archive_read_support_format_rar(a);
    archive_read_support_format_rar5(a);
    archive_read_support_format_tar(a);
    archive_read_support_format_cab(a);
    archive_read_support_format_lha(a);
    archive_read_support_filter_gzip(a);
    archive_read_support_filter_bzip2(a);
    archive_read_support_filter_xz(a);
    return archive_read_open_filename(a, path.c_str(), 64 * 1024) == ARCHIVE_OK;
}

// Decides whether the writing pass is tried after a header pass that did not end normally. A
// warning passes; otherwise the message must contain one of the words, so "Truncated file" passes
// and a null message does not.
bool tolerated(int status, const char* message) {
    if (status == ARCHIVE_WARN) return true;
    std::string text = lowercased(message ? message : "");
    for (const char* word : {"truncated", "premature end", "damaged", "corrupt", "unexpected end"})
        if (text.find(word) != std::string::npos) return true;
    return false;
}

bool entryKept(archive_entry* entry) {
    // Tested before the type, because a hard link may report itself as a regular file.
    if (archive_entry_hardlink(entry) || archive_entry_symlink(entry)) return false;
    auto type = archive_entry_filetype(entry);
    return type == AE_IFREG || type == AE_IFDIR;
}

// One instance is shared by reference through the nested levels and only grows. Entries are
// counted in the header pass, bytes in the writing pass.
struct Budget {
    int64_t entries = 0;
    int64_t bytes = 0;
};

// libarchive's lowest status is ARCHIVE_FATAL, -30, so -31 and -32 cannot be mistaken for one of
// its own.
constexpr int encryptedArchive = ARCHIVE_FATAL - 1;
constexpr int overBudget = ARCHIVE_FATAL - 2;

} // namespace

std::shared_ptr<SubtitleUnarchiver> SubtitleUnarchiver::make() {
    return make(Limits());
}

std::shared_ptr<SubtitleUnarchiver> SubtitleUnarchiver::make(Limits limits) {
    // The constructor is private, so make_shared cannot reach it. Objects must be owned by a
    // shared_ptr, since unarchiveFile calls shared_from_this.
    return std::shared_ptr<SubtitleUnarchiver>(new SubtitleUnarchiver(limits));
}

bool SubtitleUnarchiver::checkFilePathExist(const std::string& path) {
    std::error_code error;
    // symlink_status does not follow links, so a link whose target is gone still counts as taken.
    // An empty path or a failed query counts as absent.
    return !path.empty() && fs::symlink_status(path, error).type() != fs::file_type::not_found && !error;
}

std::string SubtitleUnarchiver::updateDesFilePathWhenExist(const std::string& path) {
    if (!checkFilePathExist(path)) return path;
    fs::path wanted(path);
    std::string folder = wanted.parent_path().string();
    std::string name = wanted.filename().string();
    std::string base = wanted.stem().string();
    std::string extension = wanted.extension().string();
    if (!extension.empty()) extension.erase(0, 1);
    // Chooses where the number goes: "Movie.srt" becomes "Movie(1).srt" and "pack.tar.gz" becomes
    // "pack.tar(1).gz", while "README" becomes "README(1)". A base equal to its extension also
    // gets it at the end: "srt.srt(1)".
    bool numberBeforeExtension = !extension.empty() && name.find('.') != std::string::npos && base != extension;
    for (int n = 1; n <= 9999; ++n) {
        std::string candidate = numberBeforeExtension ? base + "(" + std::to_string(n) + ")." + extension
                                                      : name + "(" + std::to_string(n) + ")";
        std::string candidatePath = folder + "/" + candidate;
        if (!checkFilePathExist(candidatePath)) return candidatePath;
    }
    return path;
}

std::string SubtitleUnarchiver::folderName(const std::string& archiveName) {
    std::string name = fs::path(archiveName).filename().string();
    // Lowercasing byte by byte keeps the length, so a suffix found in this copy can be cut from
    // `name`, which keeps its own case: "Pack.TAR.GZ" gives "Pack".
    std::string lower = lowercased(name);
    for (const char* compound : {".tar.gz", ".tar.bz2", ".tar.xz"})
        if (hasSuffix(lower, compound) && lower.size() > std::strlen(compound))
            return name.substr(0, name.size() - std::strlen(compound));
    if (isArchiveName(name)) {
        name = fs::path(name).stem().string();
        // "Show.part1.rar": the volume number is not part of the pack's name.
        auto dot = name.rfind(".part");
        // In "Show.part1" the dot is at 4 and the digits start at 9, so "Show" remains;
        // "Show.party" is kept because "y" is no digit.
        if (dot != std::string::npos && dot + 5 < name.size() &&
            std::all_of(name.begin() + dot + 5, name.end(), [](unsigned char c) { return std::isdigit(c); }))
            name.erase(dot);
    }
    // A name such as ".part1.rar" loses everything above and falls back to "archive".
    return name.empty() ? std::string("archive") : name;
}

std::optional<std::string> SubtitleUnarchiver::finalyzeProcessContentsOfDir(const std::string& temporaryFolder,
                                                                          const std::string& destinationFolder) {
    // The names are collected first, because moving items out during the iteration could change
    // what the iterator delivers.
    std::vector<std::string> names;
    std::error_code error;
    for (auto it = fs::directory_iterator(temporaryFolder, error); !error && it != fs::directory_iterator();
         it.increment(error))
        names.push_back(it->path().filename().string());
    if (error || names.empty()) return std::nullopt;
    std::string last;
    for (auto& name : names) {
        // The free name is sought just before each move, so items moved earlier in this loop count
        // as taken. If a move fails, those already moved stay in the destination and the rest stay
        // in the temporary folder for the caller to remove.
        std::string destination = updateDesFilePathWhenExist(destinationFolder + "/" + name);
        auto moved = FileManager::defaultManager().moveItem(temporaryFolder + "/" + name, destination);
        if (moved) {
            logLine("ERROR: failed to move file" + name + ", " + moved->localizedDescription());
            return std::nullopt;
        }
        // Directory order is unspecified, so with several items the one reported as last can be
        // any of them.
        last = destination;
    }
    auto removed = FileManager::defaultManager().removeItem(temporaryFolder);
    if (removed) {
        logLine("ERROR: failed to remove temp file" + temporaryFolder + ", " + removed->localizedDescription());
        return std::nullopt;
    }
    return last;
}

void SubtitleUnarchiver::unarchiveFile(const std::string& archivePath, const std::string& destinationFolder,
                                       Completion completion) {
    // Held by the block, this keeps the object alive until the background run ends, even if the
    // caller drops its own pointer.
    auto self = shared_from_this();
    runInBackground([self, archivePath, destinationFolder, completion] {
        self->run(archivePath, destinationFolder, completion);
    });
}

namespace {

// The work on one archive at one depth. It holds references, so the limits and the budget must
// outlive it; a nested archive gets its own Extraction, and with it its own error codes and
// charset.
struct Extraction {
    const SubtitleUnarchiver::Limits& limits;
    Budget& budget;
    int parseError = 0;
    int extractError = 0;

    // Extracts `archivePath` into `folder` (which it creates): one top-level item directly,
    // several inside a folder named after the archive. Inner archives are unpacked in place.
    bool extract(const std::string& archivePath, const std::string& folder, int depth) {
        std::vector<std::string> odd;
        std::set<std::string> topLevel;
        {
            // libarchive reads forward only, so the header pass has its own reader, freed at the
            // end of this block, and the writing pass opens the file again.
            Reader reader;
            if (!open(reader, archivePath)) return false;
            archive_entry* entry = nullptr;
            int status = ARCHIVE_OK, r;
            std::string names;
            while ((r = archive_read_next_header(reader.handle, &entry)) == ARCHIVE_OK || r == ARCHIVE_WARN) {
                if (r == ARCHIVE_WARN) status = ARCHIVE_WARN;
                // One encrypted entry refuses the archive before anything from it is written.
                if (archive_entry_is_encrypted(entry)) {
                    status = encryptedArchive;
                    break;
                }
                // Counts entries that are later skipped too. With a limit of 5000 the 5001st
                // entry, over the levels read so far, stops the run.
                if (++budget.entries > limits.entryCount) {
                    status = overBudget;
                    break;
                }
                // Only names that are not valid UTF-8 are gathered, so the guess of the charset
                // rests on the names that need it.
                if (const char* raw = archive_entry_pathname(entry); raw && !isValidUTF8(raw)) names += std::string(raw) + "\n";
                if (entryKept(entry)) {
                    // Names are checked again at extraction; here only the top level counts.
                    if (const char* raw = archive_entry_pathname(entry)) {
                        std::string name = raw;
                        // "Subs/a.srt" and "Subs/b.srt" both count as "Subs". Without a slash,
                        // find gives npos and substr keeps the whole name.
                        if (auto contained = containedPath(name)) topLevel.insert(contained->substr(0, contained->find('/')));
                    } else if (const char* utf8 = archive_entry_pathname_utf8(entry)) {
                        if (auto contained = containedPath(utf8)) topLevel.insert(contained->substr(0, contained->find('/')));
                    }
                }
                archive_read_data_skip(reader.handle);
            }
            // After the two breaks above r is still OK or WARN, so this cannot overwrite their
            // status.
            if (r == ARCHIVE_FATAL) status = ARCHIVE_FATAL;
            parseError = status == ARCHIVE_OK ? 0 : status;
            if (status != ARCHIVE_OK) {
                // libarchive's text belongs to the reader, so it is used before this block ends.
                const char* message = status == encryptedArchive ? "encrypted entries"
                                      : status == overBudget      ? "too many entries"
                                                                  : archive_error_string(reader.handle);
                logLine(std::string(":::parse error: ") + (message ? message : "unknown"));
                if (status == encryptedArchive || status == overBudget || !tolerated(status, message)) return false;
            }
            charset = names.empty() ? "" : detectCharset(names);
        }

        // Two files at the top of "Pack.zip" go into a folder "Pack", so the later move brings out
        // one folder and not loose files.
        std::string base = topLevel.size() > 1 ? folder + "/" + SubtitleUnarchiver::folderName(archivePath) : folder;
        std::error_code made;
        fs::create_directories(base, made);
        if (made) return false;

        Reader reader;
        if (!open(reader, archivePath)) return false;
        archive* disk = archive_write_disk_new();
        // The two SECURE flags make the disk writer itself refuse ".." and paths through symbolic
        // links, in addition to the containedPath check. Ownership is not among the options, so
        // files belong to the running user.
        archive_write_disk_set_options(disk, ARCHIVE_EXTRACT_PERM | ARCHIVE_EXTRACT_TIME |
                                                 ARCHIVE_EXTRACT_SECURE_NODOTDOT | ARCHIVE_EXTRACT_SECURE_SYMLINKS);
        std::vector<std::string> inner;
        archive_entry* entry = nullptr;
        int r;
        bool failed = false;
        while (!failed && ((r = archive_read_next_header(reader.handle, &entry)) == ARCHIVE_OK || r == ARCHIVE_WARN)) {
            // Data left unread is skipped by the next header call.
            if (!entryKept(entry)) continue;
            auto name = entryName(archive_entry_pathname(entry), archive_entry_pathname_utf8(entry), charset);
            auto contained = name ? containedPath(*name) : std::nullopt;
            if (!contained) {
                logLine(":::skipped entry outside the folder");
                continue;
            }
            std::string target = base + "/" + *contained;
            bool directory = archive_entry_filetype(entry) == AE_IFDIR;
            // The disk writer takes its destination from the entry, so the entry must carry the
            // full target path before the header is written.
            archive_entry_copy_pathname(entry, target.c_str());
            // 04755 becomes 0755, and a read-only file 0444 becomes 0644. A folder 0555 becomes
            // 0755: without the owner's write and search bits, nothing could be created in it or
            // moved out later.
            archive_entry_set_perm(entry, (archive_entry_perm(entry) & 0777) | (directory ? 0700 : 0600));
            if (archive_write_header(disk, entry) != ARCHIVE_OK) {
                extractError = ARCHIVE_FATAL;
                logLine(std::string(":::extract error: ") + (archive_error_string(disk) ? archive_error_string(disk) : ""));
                failed = true;
                break;
            }
            const void* block;
            size_t size;
            la_int64_t offset;
            // A folder has no data to read; RAR 5's reader refuses to be asked for it.
            int d = directory ? ARCHIVE_EOF : ARCHIVE_OK;
            while (d == ARCHIVE_OK && (d = archive_read_data_block(reader.handle, &block, &size, &offset)) == ARCHIVE_OK) {
                // Counts unpacked bytes before they are written, so the block that crosses the
                // limit is not written. The default, 512 << 20, is 536870912 bytes.
                budget.bytes += static_cast<int64_t>(size);
                if (budget.bytes > limits.bytesWritten) {
                    extractError = overBudget;
                    logLine(":::extract error: the archive expands beyond the limit");
                    failed = true;
                    break;
                }
                if (archive_write_data_block(disk, block, size, offset) != ARCHIVE_OK) {
                    extractError = ARCHIVE_FATAL;
                    failed = true;
                    break;
                }
            }
            // Data ends normally only with ARCHIVE_EOF. `failed` is tested first so that a cause
            // already recorded above is kept.
            if (!failed && d != ARCHIVE_EOF) {
                extractError = d;
                logLine(std::string(":::extract error: ") +
                        (archive_error_string(reader.handle) ? archive_error_string(reader.handle) : ""));
                failed = true;
            }
            archive_write_finish_entry(disk);
            // Only noted here; unpacking waits until the whole outer archive is written.
            if (!failed && !directory && isArchiveName(target)) inner.push_back(target);
        }
        // The loop ends on a fatal error just as it does at the end of the archive, so the two are
        // told apart here.
        if (!failed && r == ARCHIVE_FATAL) {
            extractError = ARCHIVE_FATAL;
            logLine(std::string(":::extract error: ") +
                    (archive_error_string(reader.handle) ? archive_error_string(reader.handle) : ""));
            failed = true;
        }
        // Freeing also closes the writer, which sets folder times held back until the contents
        // were written. This comes before inner archives add files to those folders.
        archive_write_free(disk);
        if (failed) return false;

        // Packs of packs: each inner archive is replaced by what it holds, up to the depth bound.
        if (depth < limits.nestingDepth) {
            // The downloaded archive has depth 0. With nestingDepth 3, archives at depths 1, 2 and
            // 3 are opened, and one found inside depth 3 stays a plain file.
            for (auto& path : inner) {
                std::string parent = fs::path(path).parent_path().string();
                std::string temporary = parent + "/.QRTemp" + UUID().uuidString();
                Extraction nested{limits, budget};
                bool ok = nested.extract(path, temporary, depth + 1);
                // Only an exhausted budget ends the whole run. Another failure, such as an
                // encrypted inner archive, leaves that archive in place as a file.
                if (nested.extractError == overBudget || nested.parseError == overBudget) {
                    extractError = overBudget;
                    return false;
                }
                // The inner archive is still there during the move, so an "a.zip" found inside
                // "a.zip" becomes "a(1).zip" and is not deleted with it.
                if (ok && SubtitleUnarchiver::finalyzeProcessContentsOfDir(temporary, parent)) {
                    std::error_code ignored;
                    fs::remove(path, ignored);
                } else {
                    std::error_code ignored;
                    fs::remove_all(temporary, ignored);
                }
            }
        }
        return true;
    }

    // Set by the header pass and read by the writing pass to decode entry names.
    std::string charset{};
};

} // namespace

void SubtitleUnarchiver::run(const std::string& archivePath, const std::string& destinationFolder,
                             const Completion& completion) {
    // Placed inside the destination folder so that the final moves normally stay on one file
    // system. The UUID keeps parallel runs apart.
    std::string temporary = destinationFolder + "/.QRTemp" + UUID().uuidString();
    auto finish = [&](bool success, std::optional<std::string> path) {
        // Whatever the outcome, nothing of this run stays hidden beside the archive (a bomb
        // stopped by the limits would leave its partial extraction on every attempt), and it is
        // gone before the caller hears of the outcome.
        std::error_code ignored;
        fs::remove_all(temporary, ignored);
        // Captures copies, because the block may run on the main queue after run and its locals
        // are gone.
        if (completion) runOnMainThread([completion, success, path] { completion(success, path); });
        logLine("unarchiveFile finish");
    };
    {
        // A file that cannot be opened as an archive ends the run here, before the temporary
        // folder is created and with the error codes unchanged.
        Reader probe;
        if (!open(probe, archivePath)) return finish(false, std::nullopt);
    }
    Budget budget;
    Extraction extraction{limits_, budget};
    bool ok = extraction.extract(archivePath, temporary, 0);
    // Copied before the outcome is judged, so the codes are set on failure too and before the
    // completion is called. From nested levels only an exhausted budget shows up here.
    parseError_ = extraction.parseError;
    extractError_ = extraction.extractError;
    if (!ok || !checkFilePathExist(temporary)) return finish(false, std::nullopt);
    auto result = finalyzeProcessContentsOfDir(temporary, destinationFolder);
    if (!result) return finish(false, std::nullopt);
    finish(true, result);
}
