#pragma once
// Folder record of the media servers, whose folders are known by an identifier, not by a path:
// the library's nested-source check tells them apart by class.
// Stand-in until the media-server providers land: each then owns its class, with its own fields.

#include "ArdoFileProvider/Core/FileObject.h"

class MediaServerFileObject : public FileObject {
public:
    using FileObject::FileObject;
};
