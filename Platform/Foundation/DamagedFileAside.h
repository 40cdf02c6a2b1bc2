#pragma once
// Keeps a damaged database file out of the way without changing a byte of it: it is renamed to
// "<file>.damaged-<UTC time>" beside itself, with its "-wal" and "-shm" companions, so that a
// new file can be made in its place and the old one can still be looked at or sent in.

#include <optional>
#include <string>

// The name the file now has; nothing when it could not be renamed (`failure` says why), and
// then nothing may be made in its place.
std::optional<std::string> setDamagedFileAside(const std::string& file, std::string* failure = nullptr);

// The same for a link found where the app keeps a file or folder of its own: the entry `name` of
// the folder open as `folder` (the link itself, never what it points to) becomes
// "<name>.link-<UTC time>" beside itself. The new name, or nothing with `failure` set.
std::optional<std::string> setLinkAside(int folder, const std::string& name, std::string* failure = nullptr);
