#pragma once
// Certificate authorities trusted beside the system's, for every URL session of the process
// (a private authority the machine's store lacks). Verification stays on: a server must still
// present a chain to one of them and the host name it was asked for.

#include <string>

namespace URLSessionTrust {
// Adds the authorities of a PEM file; they apply from the next connection on. False when the
// file holds none.
bool trustCertificateAuthorities(const std::string& pemFile);
} // namespace URLSessionTrust
