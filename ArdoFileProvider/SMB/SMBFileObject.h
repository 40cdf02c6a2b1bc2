#pragma once
// The entry that every SMB listing, search and attribute query yields. Everything lives in the
// inherited attribute store; the URL is the one given at creation, whatever the path becomes.

#include "ArdoFileProvider/Core/FileObject.h"
#include "Platform/SMB2/SMB2Client.h"

class SMBFileObject : public FileObject {
public:
    // From one dictionary of the SMB2 client and the entry's URL. Hidden when the server says
    // so or when the name begins with "."; the flag is always stored.
    SMBFileObject(ResourceValues allValues, URL url);
    // A folder given only by its path.
    explicit SMBFileObject(const std::string& path);

    // The SMB2 client's dictionary in the store's value kinds (the resource type as its enum).
    static ResourceValues resourceValues(const SMB2Attributes& attributes);
};
