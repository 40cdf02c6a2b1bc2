/*
 * Declares the interface for reading a file piece by piece: an implementer writes the one overload
 * with offset and length, and callers may use the shorter ones that forward to it.
 */
#pragma once
// Streamed reading: each received chunk with its position in the file.

#include "ArdoFileProvider/Core/FileProviderBasic.h"
#include "Platform/Foundation/HTTPURLResponse.h"

using ResponseHandler = std::function<void(const HTTPURLResponse& response)>;
using ChunkHandler = std::function<void(int64_t position, const Data& chunk)>;

// An override of contents in a derived class hides the shorter overloads by C++ name lookup,
// unless the class adds a using declaration or the call goes through this base.
class FileProviderReadWriteProgressive {
public:
    virtual ~FileProviderReadWriteProgressive() = default;
    std::shared_ptr<Progress> contents(const std::string& path, ChunkHandler progressHandler,
                                       OperationCompletion completionHandler);
    std::shared_ptr<Progress> contents(const std::string& path, ResponseHandler responseHandler,
                                       ChunkHandler progressHandler, OperationCompletion completionHandler);
    // `length` -1 reads to the end; the response handler runs once.
    virtual std::shared_ptr<Progress> contents(const std::string& path, int64_t offset, int64_t length,
                                               ResponseHandler responseHandler, ChunkHandler progressHandler,
                                               OperationCompletion completionHandler) = 0;
};
