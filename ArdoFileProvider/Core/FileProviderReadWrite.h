#pragma once
// Reading and writing file contents.

#include "ArdoFileProvider/Core/FileProviderBasic.h"

class FileProviderReadWrite : public virtual FileProviderBasic {
public:
    // The whole file.
    std::shared_ptr<Progress> contents(const std::string& path, DataCompletion completionHandler);
    // `length` -1 reads to the end of the file.
    virtual std::shared_ptr<Progress> contents(const std::string& path, int64_t offset, int64_t length,
                                               DataCompletion completionHandler) = 0;

    // Absent contents write an empty file. Without overwrite an existing
    // file is an error.
    std::shared_ptr<Progress> writeContents(const std::string& path, std::optional<Data> contents,
                                            OperationCompletion completionHandler);
    std::shared_ptr<Progress> writeContents(const std::string& path, std::optional<Data> contents,
                                            bool atomically, OperationCompletion completionHandler);
    std::shared_ptr<Progress> writeContentsOverwriting(const std::string& path, std::optional<Data> contents,
                                                       bool overwrite, OperationCompletion completionHandler);
    virtual std::shared_ptr<Progress> writeContents(const std::string& path, std::optional<Data> contents,
                                                    bool atomically, bool overwrite,
                                                    OperationCompletion completionHandler) = 0;
};
