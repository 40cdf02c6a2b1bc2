// Linked into every program (never into a shared library): OpenSSL's first initialisation in
// the process decides whether its exit handler frees its tables, and a library's constructor
// (cpp-httplib's, in the test programs) may come before PlatformSecurity's. Connections still
// close on worker threads while a process exits, so the tables must outlive exit: the entry
// below runs before any shared library's constructor (after a sanitizer's own start, which
// sits earlier in the same array).
#include <openssl/crypto.h>

namespace {

void keepOpenSSLPastExit(int, char**, char**) {
    OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr);
}

[[gnu::section(".preinit_array"), gnu::used]] void (*const openSSLFirst)(int, char**, char**) =
    keepOpenSSLPastExit;

} // namespace
