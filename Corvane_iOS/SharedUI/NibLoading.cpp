#include "Corvane_iOS/SharedUI/NibLoading.h"

#include "Corvane_iOS/SharedUI/KitInterfaceFiles.h"

#include <mutex>

void nibLoadingFailed(const std::string& nibName, const char* why) {
    std::fprintf(stderr, "[loadFromNib] cannot load nib \"%s\": %s\n", nibName.c_str(), why);
    std::abort();
}

void ensureInterfaceFilesRegistered() {
    static std::once_flag once;
    std::call_once(once, [] { registerKitInterfaceFiles(); });
}
