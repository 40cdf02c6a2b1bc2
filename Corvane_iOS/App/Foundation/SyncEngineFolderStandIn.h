#pragma once
// Stand-in until the sync engine lands: its folder of legacy JSON stores, Documents/SyncEngine.
// The engine's own syncEngineDirectoryURL() replaces this.

#include "Platform/Foundation/URL.h"

namespace SyncEngineFolderStandIn {

// Documents/SyncEngine, created with intermediate folders when missing or not a folder; a
// failure to create it is ignored (the URL is returned all the same).
URL syncEngineDirectoryURL();

} // namespace SyncEngineFolderStandIn
