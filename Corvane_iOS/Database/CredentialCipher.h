#pragma once
// Encrypts the credentials that the library store keeps for media servers
// (passwords and tokens), so that neither the database file nor what is
// synced from it holds them in the clear.
//
// Stand-in until the app foundation's string cipher lands; that cipher
// replaces this one behind the same two calls. The behaviour is real:
// AES-256-GCM with a random 96-bit nonce per value, the 256-bit key kept in a
// file readable only by the user under Library/Application Support. Stored
// form: "v1:" followed by Base64 of nonce, ciphertext and tag.

#include <optional>
#include <string>
#include <string_view>

class CredentialCipher {
public:
    static CredentialCipher& shared();

    // The stored form of `plain`; absent when no key can be had.
    std::optional<std::string> encrypt(std::string_view plain);
    // The plain text; absent for anything this cipher did not make (or that was changed).
    std::optional<std::string> decrypt(std::string_view stored);

    // Forget the loaded key (tests point LUMORA_HOME elsewhere).
    void reset();

private:
    bool loadKey();
    std::string key_;
};
