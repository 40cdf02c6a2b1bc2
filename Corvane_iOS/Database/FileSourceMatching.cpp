#include "Corvane_iOS/Database/FileSourceMatching.h"

#include "Corvane_iOS/App/Foundation/StringCipher.h"
#include "Corvane_iOS/Model/FileSource.h"

std::vector<FileSource> unsavedFileSources(const std::vector<FileSource>& candidates,
                                           const std::vector<FileSource>& saved) {
    return unsavedRecords(candidates, saved);
}

bool encryptInto(std::optional<std::string>& field, const std::optional<std::string>& plain) {
    if (!plain) return true;
    field = aesEncrypted(*plain);
    return field.has_value();
}
