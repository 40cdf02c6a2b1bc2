#pragma once
// The provider object of a source configuration or a stored account: WebDAV, SMB (through
// smbFileProvider) and the cloud drives: the Aliyun drive's own provider, the others' stand-ins on
// the API bases of the drive settings; a stored Local account gives the local provider of its folder.

#include "Corvane_iOS/Model/CloudFileConfig.h"
#include "Corvane_iOS/Model/FileSourceProvider.h"

#include <memory>
#include <optional>

class FileProvider;
class MediaServerFileProvider;

// WebDAV: the base URL always carries an explicit port ("http://host:80/"), the path gets a
// leading "/" ("/" when empty), and a credential is made only when user and password are both
// non-empty. No cache. Nothing when the text is no URL or the scheme is refused.
std::shared_ptr<FileProvider> fileProvider(const CloudFileConfig& config);
// An Emby, Jellyfin or fnOS server's client: base URL from scheme, server, port and path ("/emby"
// when none; a leading "/" added), the account's credential for this process only, the app's
// identity, the stored token and user id, no cache. Its artwork requests get its headers.
// Nothing without a server or when the text is no http(s) URL.
std::shared_ptr<MediaServerFileProvider> mediaServerFileProvider(const MediaServerConfig& config);
// The same from a stored account, whose user and password (drives: tokens) are stored
// enciphered.
std::shared_ptr<FileProvider> makeFileProvider(const FileSourceProvider& provider);
// A drive account's configuration: its name, its user name as stored and the deciphered
// tokens, without expiry; the e-mail drives also need the address. Nothing for other kinds,
// or when a token or the user name is missing or a token does not decipher.
std::optional<CloudFileConfig> driveConfig(const FileSourceProvider& provider);
