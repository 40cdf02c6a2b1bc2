/*
 * Supplies the two shorter forms of streamed reading, which add the whole-file range and forward
 * to the pure virtual overload that an implementing provider defines. No reading happens here.
 */
#include "ArdoFileProvider/Core/FileProviderReadWriteProgressive.h"

std::shared_ptr<Progress> FileProviderReadWriteProgressive::contents(const std::string& path,
                                                                     ChunkHandler progressHandler,
                                                                     OperationCompletion completionHandler) {
    // Offset 0 with length -1 covers the whole file. The null response handler means that an
    // implementation must test the handler before calling it.
    return contents(path, 0, -1, nullptr, std::move(progressHandler), std::move(completionHandler));
}

std::shared_ptr<Progress> FileProviderReadWriteProgressive::contents(const std::string& path,
                                                                     ResponseHandler responseHandler,
                                                                     ChunkHandler progressHandler,
                                                                     OperationCompletion completionHandler) {
    return contents(path, 0, -1, std::move(responseHandler), std::move(progressHandler),
                    std::move(completionHandler));
}
