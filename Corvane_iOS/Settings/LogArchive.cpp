#include "Corvane_iOS/Settings/LogArchive.h"

#include <zip.h>

#include <filesystem>
#include <fstream>
#include <memory>

namespace fs = std::filesystem;

namespace {

NSError zipError(const std::string& what) {
    return NSError("LogArchive", 1, {{NSLocalizedDescriptionKey, what}});
}

struct ZipCloser {
    void operator()(void* archive) const { zipClose(archive, nullptr); }
};

Status addFile(zipFile archive, const fs::path& file, const std::string& name) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return zipError("cannot read " + file.string());
    zip_fileinfo info{};
    if (zipOpenNewFileInZip64(archive, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                              Z_DEFAULT_COMPRESSION, 1) != ZIP_OK)
        return zipError("cannot add " + name);
    std::vector<char> buffer(1 << 16);
    Status status;
    while (in) {
        in.read(buffer.data(), std::streamsize(buffer.size()));
        const auto got = in.gcount();
        if (got > 0 && zipWriteInFileInZip(archive, buffer.data(), unsigned(got)) != ZIP_OK) {
            status = zipError("cannot write " + name);
            break;
        }
    }
    if (zipCloseFileInZip(archive) != ZIP_OK && !status) status = zipError("cannot finish " + name);
    return status;
}

Status addFolderEntry(zipFile archive, const std::string& name) {
    zip_fileinfo info{};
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
    for (const auto& item : items) {
        const fs::path path = item.path();
        const std::string base = path.filename().string();
        std::error_code error;
        if (!fs::is_directory(path, error)) {
            if (auto failed = addFile(archive.get(), path, base)) return failed;
            continue;
        }
        if (auto failed = addFolderEntry(archive.get(), base)) return failed;
        for (auto it = fs::recursive_directory_iterator(path, error); !error && it != fs::recursive_directory_iterator();
             it.increment(error)) {
            const std::string name = base + "/" + fs::relative(it->path(), path).generic_string();
            Status failed = it->is_directory() ? addFolderEntry(archive.get(), name)
                                               : addFile(archive.get(), it->path(), name);
            if (failed) return failed;
        }
        if (error) return zipError("cannot list " + path.string());
    }
    if (zipClose(archive.release(), nullptr) != ZIP_OK) return zipError("cannot finish " + destination);
    return std::nullopt;
}
