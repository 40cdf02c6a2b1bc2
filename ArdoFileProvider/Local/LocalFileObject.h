#pragma once
// The record of a file or folder on this device, read from the file system
// when made. The path is the one the provider reports (relative to its
// root); realPath is the absolute file-system path.

#include "ArdoFileProvider/Core/FileObject.h"

#include <memory>
#include <optional>
#include <string>

struct FileAttributes;

class LocalFileObject : public FileObject {
public:
    // Reads the item's attributes (a final symbolic link is not followed).
    // `path` is the provider path; without one it is the URL's path. None
    // when the attributes cannot be read, e.g. the item does not exist.
    static std::shared_ptr<LocalFileObject> make(const URL& fileURL,
                                                 std::optional<std::string> path = std::nullopt);
    // The same for the entry `name` of the folder at `folderPath`, open as the descriptor
    // `folder`: a listing's records, read without a walk of the folder's path per entry.
    static std::shared_ptr<LocalFileObject> makeEntry(int folder, const std::string& folderPath,
                                                      const std::string& name, std::string path);
    // The record make() gives for the walked item at `fullPath`, from the attributes the walk
    // has just read: no second read of them.
    static std::shared_ptr<LocalFileObject> makeWalked(const std::string& fullPath, std::string path,
                                                       const FileAttributes& attributes);

    explicit LocalFileObject(ResourceValues allValues) : FileObject(std::move(allValues)) {}

    // For a folder without a stored count: its entries, counted on read
    // (names beginning with "." left out); none for other items.
    std::optional<int> childrenCount() const override;
    void setChildrenCount(std::optional<int> count) override;
};
