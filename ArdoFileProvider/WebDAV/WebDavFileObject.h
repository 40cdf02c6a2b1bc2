#pragma once
// A file or folder of a WebDAV listing, made from one multistatus response.

#include "ArdoFileProvider/Core/FileObject.h"

#include <memory>
#include <optional>

struct DavResponse;

class WebDavFileObject : public FileObject {
public:
    // None when the entry has no name that is safe as a local file name: the server's
    // "displayname" is used as given only when it is not empty, ".", ".." and holds no "/"
    // or NUL; otherwise the href's last component, which must pass the same test (the
    // provider's root itself may be named "/").
    static std::shared_ptr<WebDavFileObject> make(const DavResponse& response, const std::optional<URL>& baseURL);
    // The same, taking the record's texts and address instead of copying them.
    static std::shared_ptr<WebDavFileObject> make(DavResponse&& response, const std::optional<URL>& baseURL);

    explicit WebDavFileObject(ResourceValues values) : FileObject(std::move(values)) {}
};

// True when `name` can name a local file: not empty, ".", "..", and no "/" or NUL.
bool isSafeEntryName(const std::string& name);
