#pragma once
// The SMB provider of a share configuration or of a stored SMB account. The caller connects
// the configured share by name before it browses.

#include "Corvane_iOS/Model/CloudFileConfig.h"
#include "Corvane_iOS/Model/FileSourceProvider.h"

#include <memory>

class SMBFileProvider;

// "smb://" + the server (a server text that already names a scheme is taken as it is), the
// user and password when a user is given (else a guest), the domain and the hidden-file
// setting; the provider's server is the configured text. Nothing when that makes no SMB
// address.
std::shared_ptr<SMBFileProvider> smbFileProvider(const SMBServerConfig& config);
// The same from a stored account, whose user and password are stored enciphered. Nothing for
// another kind, without a server, or when a stored secret does not decipher.
std::shared_ptr<SMBFileProvider> smbFileProvider(const FileSourceProvider& provider);
