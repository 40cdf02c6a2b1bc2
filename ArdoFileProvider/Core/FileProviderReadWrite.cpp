/*
 * Fills in default arguments for reads and writes, then hands over to the fuller overloads that
 * take every option.
 */
#include "ArdoFileProvider/Core/FileProviderReadWrite.h"

std::shared_ptr<Progress> FileProviderReadWrite::contents(const std::string& path,
                                                          DataCompletion completionHandler) {
    return contents(path, 0, -1, std::move(completionHandler));
}

std::shared_ptr<Progress> FileProviderReadWrite::writeContents(const std::string& path,
                                                               std::optional<Data> contents,
                                                               OperationCompletion completionHandler) {
    // The two flags are atomically, then overwrite. Both are bool, so swapping them would still
    // compile.
    return writeContents(path, std::move(contents), false, false, std::move(completionHandler));
}

std::shared_ptr<Progress> FileProviderReadWrite::writeContents(const std::string& path,
                                                               std::optional<Data> contents, bool atomically,
                                                               OperationCompletion completionHandler) {
    return writeContents(path, std::move(contents), atomically, false, std::move(completionHandler));
}

// Has its own name because an overload taking overwrite as its single bool would have the same
// signature as the one taking atomically. Here atomically stays false.
std::shared_ptr<Progress>
FileProviderReadWrite::writeContentsOverwriting(const std::string& path, std::optional<Data> contents,
                                                bool overwrite, OperationCompletion completionHandler) {
    return writeContents(path, std::move(contents), false, overwrite, std::move(completionHandler));
}
