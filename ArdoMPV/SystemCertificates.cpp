/*
 * Tries the usual bundle paths in order and returns the first that is a regular file, symbolic
 * links followed.
 */
#include "ArdoMPV/SystemCertificates.h"

#include <filesystem>

std::optional<std::string> systemCAFile() {
    for (const char* path : {"/etc/ssl/certs/ca-certificates.crt", "/etc/pki/tls/certs/ca-bundle.crt",
                             "/etc/ssl/ca-bundle.pem", "/etc/ssl/cert.pem"}) {
        // With an error code, a failed lookup counts as absent instead of throwing.
        std::error_code ec;
        if (std::filesystem::is_regular_file(path, ec)) return std::string(path);
    }
    return std::nullopt;
}
