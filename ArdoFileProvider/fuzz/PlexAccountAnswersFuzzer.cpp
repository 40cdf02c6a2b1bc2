// The Plex account's list of servers (api/v2/resources) as the sign-in reads it: a list of
// objects, each a server with its connections, read under the JSON bound and then written
// in the form the source keeps it in.
#include "ArdoFileProvider/MediaServer/PlexServer.h"
#include "Platform/Foundation/JSON.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto answer = JSONSerialization::parsed(Data(data, size));
    if (!answer.is_array()) return 0;
    for (const auto& element : answer)
        if (element.is_object())
            if (auto server = PlexServer::fromDictionary(element, "token")) {
                // Kept in the source's stored form.
                nlohmann::json stored = *server;
                (void)stored.dump();
            }
    return 0;
}
