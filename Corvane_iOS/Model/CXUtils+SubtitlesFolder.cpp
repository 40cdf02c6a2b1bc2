// The subtitles folder of a source kind: the kinds are the records' own.
#include "Corvane_iOS/App/Foundation/CXUtils.h"
#include "Corvane_iOS/Model/FileSourceProvider.h"

Result<URL> CXUtils::subtitlesFolder(const FileSourceProvider* provider) {
    std::string kind = provider ? rawValue(provider->type) : std::string("Unknown");
    return documentsSubfolder(kind + "_Subs");
}
