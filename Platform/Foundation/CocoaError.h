#pragma once
// Error codes of NSCocoaErrorDomain and the mapping from errno.

#include "Platform/Foundation/NSError.h"

#include <string>
#include <string_view>

enum CocoaErrorCode : long {
    NSFileNoSuchFileError = 4,
    NSFileLockingError = 255,
    NSFileReadUnknownError = 256,
    NSFileReadNoPermissionError = 257,
    NSFileReadInvalidFileNameError = 258,
    NSFileReadCorruptFileError = 259,
    NSFileReadNoSuchFileError = 260,
    NSFileReadInapplicableStringEncodingError = 261,
    NSFileReadUnsupportedSchemeError = 262,
    NSFileReadTooLargeError = 263,
    NSFileWriteUnknownError = 512,
    NSFileWriteNoPermissionError = 513,
    NSFileWriteInvalidFileNameError = 514,
    NSFileWriteFileExistsError = 516,
    NSFileWriteInapplicableStringEncodingError = 517,
    NSFileWriteOutOfSpaceError = 640,
    NSFileWriteVolumeReadOnlyError = 642,
    NSPropertyListReadCorruptError = 3840,
    NSUserCancelledError = 3072,
    NSFeatureUnsupportedError = 3328,
    NSCoderValueNotFoundError = 4865,
};

enum class FileOperation { read, write };

// A Cocoa file error for `errnum`, with the path and the POSIX error as the
// underlying error (NSPOSIXErrorDomain, code = errno).
NSError cocoaFileError(int errnum, FileOperation operation, std::string_view path);
NSError posixError(int errnum, std::string_view description = {});
