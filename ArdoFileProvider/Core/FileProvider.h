#pragma once
// The composite every general-purpose provider offers (operations and
// reading/writing), and the whole protocol family.

#include "ArdoFileProvider/Core/ExtendedFileProvider.h"
#include "ArdoFileProvider/Core/FileProvideUndoable.h"
#include "ArdoFileProvider/Core/FileProviderBasicRemote.h"
#include "ArdoFileProvider/Core/FileProviderMonitor.h"
#include "ArdoFileProvider/Core/FileProviderOperations.h"
#include "ArdoFileProvider/Core/FileProviderReadWrite.h"
#include "ArdoFileProvider/Core/FileProviderReadWriteProgressive.h"
#include "ArdoFileProvider/Core/FileProviderSharing.h"
#include "ArdoFileProvider/Core/FileProviderSymbolicLink.h"

class FileProvider : public virtual FileProviderOperations, public virtual FileProviderReadWrite {
public:
    // A new provider with the same settings (the platform's copy).
    virtual std::shared_ptr<FileProvider> copy() const = 0;
};
