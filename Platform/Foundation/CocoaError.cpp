/*
 * Wraps errno values as NSError, either directly in the POSIX domain or as a Cocoa file code that
 * carries the POSIX error underneath, so callers can still get at the errno.
 */
#include "Platform/Foundation/CocoaError.h"

#include <cerrno>
#include <cstring>

NSError posixError(int errnum, std::string_view description) {
    // An empty description falls back to the system's text for errnum.
    std::string text = description.empty() ? std::string(std::strerror(errnum)) : std::string(description);
    return NSError(NSPOSIXErrorDomain, errnum, {{NSLocalizedDescriptionKey, text}});
}

NSError cocoaFileError(int errnum, FileOperation operation, std::string_view path) {
    // Several errno values map to different codes for reading and writing: EACCES gives 257 for a
    // read and 513 for a write. Others, such as EEXIST and ENOSPC, give the same code for both.
    bool read = operation == FileOperation::read;
    long code;
    switch (errnum) {
    case ENOENT:
    case ENOTDIR: code = read ? NSFileReadNoSuchFileError : NSFileNoSuchFileError; break;
    case EACCES:
    case EPERM: code = read ? NSFileReadNoPermissionError : NSFileWriteNoPermissionError; break;
    case EEXIST:
    case ENOTEMPTY: code = NSFileWriteFileExistsError; break;
    case ENOSPC:
    case EDQUOT: code = NSFileWriteOutOfSpaceError; break;
    case EROFS: code = NSFileWriteVolumeReadOnlyError; break;
    case ENAMETOOLONG:
    case EINVAL: code = read ? NSFileReadInvalidFileNameError : NSFileWriteInvalidFileNameError; break;
    case EFBIG: code = read ? NSFileReadTooLargeError : NSFileWriteOutOfSpaceError; break;
    case EWOULDBLOCK: code = NSFileLockingError; break;
    default: code = read ? NSFileReadUnknownError : NSFileWriteUnknownError; break;
    }
    std::string p(path);
    return NSError(NSCocoaErrorDomain, code,
                   {{NSFilePathErrorKey, p}, {NSLocalizedDescriptionKey, std::string(std::strerror(errnum)) + ": " + p}},
                   std::make_shared<const NSError>(posixError(errnum)));
}
