#pragma once
// libmpv's reader for "smb://" addresses: Debian's libmpv has no SMB support of its own, yet
// claims the "smb" protocol name (handing it to FFmpeg, which cannot open it either), so our
// reader is registered under a name of its own and smb addresses are renamed on their way in.
// Each opened file gets its own connection (SMB2StreamReader); libmpv calls the reader from
// its demuxer thread, one call at a time per file.

#include <string>

struct mpv_handle;

// Registers the reader on a handle. False when libmpv refuses.
bool registerSMBStream(mpv_handle* handle);

// The address to hand libmpv for `url`: an smb address (scheme in any case) under the reader's
// protocol name, anything else unchanged.
std::string smbStreamAddress(const std::string& url);
