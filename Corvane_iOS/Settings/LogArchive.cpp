/*
 * Packs files and folders into a ZIP archive, compressing the data here and leaving only the
 * container format to minizip. packZipArchive opens the archive and walks the items; a folder gets
 * an entry of its own before its contents, and file data goes through one EntryWriter that serves
 * the whole run. A Status holds an error or nothing, so the first failure ends the packing and is
 * handed up. Entries are written one at a time: one must be closed before the next is opened.
 */
#include "Corvane_iOS/Settings/LogArchive.h"

#include <zip.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <memory>

namespace fs = std::filesystem;

namespace {

NSError zipError(const std::string& what) {
    return NSError("LogArchive", 1, {{NSLocalizedDescriptionKey, what}});
}

// Closes the archive on the early returns of packZipArchive, where the result of closing no longer
// matters because an error is already on its way.
struct ZipCloser {
    void operator()(void* archive) const { zipClose(archive, nullptr); }
};

// One deflate stream and one pair of buffers for the whole archive, reset between entries:
// a stream made and freed per entry (as the archive's own deflate does) grows and trims the
// heap for every small file, which costs more than compressing a folder of short replies.
class EntryWriter {
public:
    explicit EntryWriter(zipFile archive) : archive_(archive), input_(1 << 16), output_(1 << 16) {
        // Negative window bits give a raw deflate stream without zlib's header and trailer, which
        // is the form a ZIP entry holds. If this fails, ready_ stays false and addFile refuses.
        ready_ = deflateInit2(&stream_, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) == Z_OK;
    }
    ~EntryWriter() {
        if (ready_) deflateEnd(&stream_);
    }
    // zlib's internal state belongs to this one z_stream; a copy would end the same state twice.
    EntryWriter(const EntryWriter&) = delete;
    EntryWriter& operator=(const EntryWriter&) = delete;

    Status addFile(const fs::path& file, const std::string& name) {
        if (!ready_) return zipError("cannot compress " + name);
        // The file is opened before the entry is added, so an unreadable file leaves no empty
        // entry behind.
        std::ifstream in(file, std::ios::binary);
        if (!in) return zipError("cannot read " + file.string());
        zip_fileinfo info{};
        // Raw entry: the data is deflated here and the size and checksum given at the close.
        if (zipOpenNewFileInZip2_64(archive_, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                    Z_DEFAULT_COMPRESSION, 1, 1) != ZIP_OK)
            return zipError("cannot add " + name);
        // The previous entry ended its stream with Z_FINISH; without a reset deflate would take no
        // more input.
        deflateReset(&stream_);
        uLong crc = crc32(0, nullptr, 0);
        ZPOS64_T size = 0;
        Status status;
        bool finished = false;
        // A 150,000-byte file takes passes of 65,536, 65,536 and 18,928 bytes; the short read sets
        // the end flag and the last pass finishes the stream. An empty file still makes one pass
        // of 0 bytes, which writes a valid empty stream.
        while (!status && !finished) {
            in.read(input_.data(), std::streamsize(input_.size()));
            const auto got = size_t(in.gcount());
            if (in.bad()) {
                status = zipError("cannot read " + file.string());
                break;
            }
            crc = crc32(crc, reinterpret_cast<const Bytef*>(input_.data()), uInt(got));
            size += got;
            finished = !in;
            status = deflateInto(got, finished ? Z_FINISH : Z_NO_FLUSH, name);
        }
        // The entry is closed even after a failure, but an earlier error is kept over one from the
        // close. Both size and crc are those of the uncompressed data.
        if (zipCloseFileInZipRaw64(archive_, size, crc) != ZIP_OK && !status) status = zipError("cannot finish " + name);
        return status;
    }

private:
    Status deflateInto(size_t inputBytes, int flush, const std::string& name) {
        stream_.next_in = reinterpret_cast<Bytef*>(input_.data());
        stream_.avail_in = uInt(inputBytes);
        int result = Z_OK;
        do {
            stream_.next_out = reinterpret_cast<Bytef*>(output_.data());
            stream_.avail_out = uInt(output_.size());
            result = deflate(&stream_, flush);
            if (result == Z_STREAM_ERROR) return zipError("cannot compress " + name);
            const size_t produced = output_.size() - stream_.avail_out;
            if (produced > 0 && zipWriteInFileInZip(archive_, output_.data(), unsigned(produced)) != ZIP_OK)
                return zipError("cannot write " + name);
        } while (stream_.avail_out == 0 || (flush == Z_FINISH && result != Z_STREAM_END));
        return std::nullopt;
    }

    zipFile archive_;
    z_stream stream_{};
    bool ready_ = false;
    std::vector<char> input_, output_;
};

Status addFolderEntry(zipFile archive, const std::string& name) {
    zip_fileinfo info{};
    // The trailing slash is what marks a ZIP entry as a folder; it carries no data, so it is
    // stored without compression.
    if (zipOpenNewFileInZip64(archive, (name + "/").c_str(), &info, nullptr, 0, nullptr, 0, nullptr, 0, 0, 0) !=
        ZIP_OK)
        return zipError("cannot add " + name);
    zipCloseFileInZip(archive);
    return std::nullopt;
}

} // namespace

Status packZipArchive(const std::vector<URL>& items, const std::string& destination) {
    std::error_code ignored;
    fs::remove(destination, ignored);
    std::unique_ptr<void, ZipCloser> archive(zipOpen64(destination.c_str(), APPEND_STATUS_CREATE));
    if (!archive) return zipError("cannot create " + destination);
    EntryWriter writer(archive.get());
    for (const auto& item : items) {
        const fs::path path = item.path();
        const std::string base = path.filename().string();
        std::error_code error;
        // A missing item is not a directory either, so it reaches addFile and comes back as a read
        // error.
        if (!fs::is_directory(path, error)) {
            if (auto failed = writer.addFile(path, base)) return failed;
            continue;
        }
        if (auto failed = addFolderEntry(archive.get(), base)) return failed;
        // Entries come from below `path`, so the name is the rest of the entry's path; no
        // lookup of each one on disk as a relative path would make.
        const size_t prefix = path.generic_string().size();
        for (auto it = fs::recursive_directory_iterator(path, error); !error && it != fs::recursive_directory_iterator();
             it.increment(error)) {
            // With `path` /tmp/logs, the entry /tmp/logs/a/b.txt leaves "/a/b.txt", loses its
            // slash and is named "logs/a/b.txt".
            std::string rest = it->path().generic_string().substr(prefix);
            while (!rest.empty() && rest.front() == '/') rest.erase(0, 1);
            const std::string name = base + "/" + rest;
            Status failed = it->is_directory(error) ? addFolderEntry(archive.get(), name)
                                                    : writer.addFile(it->path(), name);
            if (failed) return failed;
        }
        if (error) return zipError("cannot list " + path.string());
    }
    // Closing writes the archive's central directory, so its result counts; release() keeps
    // ZipCloser from closing a second time.
    if (zipClose(archive.release(), nullptr) != ZIP_OK) return zipError("cannot finish " + destination);
    return std::nullopt;
}
