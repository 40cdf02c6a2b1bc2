#pragma once
// Reads the media servers that earlier versions kept in Documents/SyncEngine/"MediaServer.json",
// for the one-time move of the legacy JSON stores into the library database. Never writes,
// moves or deletes the file. Stateless; runs on the caller's thread.

#include "Corvane_iOS/Model/MediaServer.h"
#include "Platform/Foundation/URL.h"

#include <optional>
#include <vector>

class OldMediaServerManager {
public:
    static OldMediaServerManager& shared();

    // The servers by sequence (absent counts as 0; equal ones keep the file's order), all
    // renumbered by position when any lacks a sequence. Objects of an unknown kind are dropped.
    // Absent without a file, when the top level is not an array of objects, or when the file
    // cannot be read or one kept server fails to decode (that file is copied aside for the logs).
    std::optional<std::vector<MediaServer>> listAllMediaServers() const;

    static URL fileURL();
};
