#pragma once
// The record of a file or folder on this device, read from the file system
// when made. The path is the one the provider reports (relative to its
// root); realPath is the absolute file-system path.

#include "ArdoFileProvider/Core/FileObject.h"
#include "Platform/Foundation/FileManager.h"

#include <memory>
#include <optional>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

// What access() would answer for this process about an item, told from the mode and owner its
// attributes hold, without asking the file system per item: the owner's bits for the owner, the
// group's for a member of the item's group, the others' for the rest; root reads and writes
// everything. Only where the bits refuse is the item itself asked, so that an access list or a
// capability granting more is still seen. Read once per walk (the process's user and groups).
class LocalAccess {
public:
    LocalAccess();
    // Readable, writable. `readOnlyMount`: the item's folder is on a read-only mount.
    std::pair<bool, bool> of(const FileAttributes& attributes, int folder, const char* name,
                             bool readOnlyMount) const;

private:
    bool inGroup(gid_t group) const;
    uid_t user_;
    gid_t group_;
    std::vector<gid_t> groups_;
};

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
    // The record make() gives for the walked entry `name` of the folder open as `folder` (its
    // full path `fullPath`), from the attributes the walk has just read: no second read of them,
    // and its access told from them.
    static std::shared_ptr<LocalFileObject> makeWalked(int folder, bool readOnlyMount,
                                                       const LocalAccess& access, std::string name,
                                                       std::string fullPath, std::string path,
                                                       const FileAttributes& attributes);

    explicit LocalFileObject(ResourceValues allValues) : FileObject(std::move(allValues)) {}

    // What the record was made from. A walk reads a few of these for each of thousands of
    // records: they are answered from here until the dictionary is first read or changed,
    // which then holds them all under their resource keys (the URL is made then, once).
    struct Facts {
        std::string name, path, realPath;
        FileAttributes attributes;
        bool readable = false, writable = false;
    };
    explicit LocalFileObject(Facts facts) : FileObject(Deferred()), facts_(std::move(facts)) {}

    std::string name() const override;
    std::string path() const override;
    std::string realPath() const override;
    int64_t size() const override;
    std::optional<Date> creationDate() const override;
    std::optional<Date> modifiedDate() const override;
    URLFileResourceType type() const override;
    bool isHidden() const override;
    bool isReadOnly() const override;
    bool isVideo() const override;

    // For a folder without a stored count: its entries, counted on read
    // (names beginning with "." left out); none for other items.
    std::optional<int> childrenCount() const override;
    void setChildrenCount(std::optional<int> count) override;

protected:
    void fillValues(ResourceValues& values) const override;

private:
    bool isFolder() const { return facts_.attributes.type == FileType::directory; }

    const Facts facts_;
};
