#pragma once
// Reads the home-screen layout that earlier versions kept in Documents/SyncEngine/
// "HomeReources.json" (the name is spelled so on disk), for the one-time move of the legacy
// JSON stores into the library database. Never writes the file. Stateless; any thread.

#include "Corvane_iOS/Model/HomeResource.h"
#include "Platform/Foundation/URL.h"

#include <vector>

class OldHomeResourceManager {
public:
    static OldHomeResourceManager& shared();

    // The stored sections in their order, the library section's rows numbered by position when
    // any of them has no sequence. With onlyEnabled, only enabled sections, and in the first
    // library section only enabled rows. Never fails: without a file, the default layout; with
    // a file that cannot be read, one error line, a copy of the file in Caches/Failed_Json for
    // the logs, and the default layout (whatever onlyEnabled says). The file stays as it is.
    std::vector<HomeResource> listHomeResources(bool onlyEnabled) const;

    static URL fileURL();
};
