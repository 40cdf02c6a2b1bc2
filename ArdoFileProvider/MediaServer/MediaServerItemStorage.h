#pragma once
// The records' links carry the access token in their query while in memory, since players and
// downloads open them without headers. What is written to disk is a storage form without the
// token items; a client puts its current token back before the links are opened again.

#include "ArdoFileProvider/MediaServer/MediaServerItem.h"

#include <string>

// Which query items carry the token, and which links need it back.
enum class MediaServerTokenStyle {
    Emby, // "X-Emby-Token" and "api_key" on download and subtitle links
    Plex, // "X-Plex-Token" on download, subtitle and transcoded image links
};

// Every link the record holds without "X-Emby-Token", "api_key" and "X-Plex-Token"; the
// same keys and shapes otherwise, so both forms read alike.
MediaServerItem mediaServerItemStorageForm(const MediaServerItem& item);
// The links that need the token get `token` again (replacing any they still carry).
MediaServerItem mediaServerItemRestoringToken(const MediaServerItem& item, const std::string& token,
                                              MediaServerTokenStyle style);

// One link's text without the token items; text that is no URL comes back unchanged.
std::string mediaServerLinkWithoutToken(const std::string& link);
