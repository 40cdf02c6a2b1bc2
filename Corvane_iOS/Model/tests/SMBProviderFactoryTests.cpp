/*
 * Turns SMB settings into a file provider and checks both what the provider holds and when none is
 * made. A plain configuration carries its user and password in the clear, while a stored account
 * holds them enciphered and has them deciphered on the way. Either input gives a null provider
 * when it cannot be used, so a caller has to test the result.
 */
#include "Corvane_iOS/Model/SMBServerConfig+FileProvider.h"

#include "ArdoFileProvider/SMB/SMBFileProvider.h"
#include "Corvane_iOS/App/Foundation/StringCipher.h"

#include <gtest/gtest.h>

namespace {

TEST(SMBProviderFactory, AConfigurationMakesTheProviderAndSetsItsServer) {
    SMBServerConfig config;
    config.server = "nas.local";
    config.user = "ann";
    config.password = "pw";
    config.domain = "HOME";
    config.showHiddenFiles = true;
    auto provider = smbFileProvider(config);
    ASSERT_TRUE(provider);
    EXPECT_EQ(provider->baseURL()->absoluteString(), "smb://nas.local/");
    EXPECT_EQ(provider->server(), "nas.local");
    EXPECT_EQ(provider->domain(), "HOME");
    EXPECT_EQ(provider->showHiddenFiles(), true);
    EXPECT_EQ(provider->credential(), URLCredential(std::string("ann"), std::string("pw")));

    SMBServerConfig guest;
    guest.server = "smb://10.0.0.2:1445";
    auto open = smbFileProvider(guest);
    ASSERT_TRUE(open);
    EXPECT_EQ(open->baseURL()->absoluteString(), "smb://10.0.0.2:1445/");
    EXPECT_FALSE(open->credential()) << "no user: a guest";

    SMBServerConfig other;
    // A foreign scheme is refused, and so is a configuration with no server set.
    other.server = "ftp://host";
    EXPECT_FALSE(smbFileProvider(other));
    EXPECT_FALSE(smbFileProvider(SMBServerConfig{}));
}

TEST(SMBProviderFactory, AStoredAccountDeciphersItsUserAndPassword) {
    FileSourceProvider stored(UUID(), "nas", FileSourceProviderType::SMB);
    stored.server = "nas.local";
    stored.username = *aesEncrypted("ann");
    stored.password = *aesEncrypted("s3cret");
    auto provider = smbFileProvider(stored);
    ASSERT_TRUE(provider);
    EXPECT_EQ(provider->credential()->user, "ann");
    EXPECT_EQ(provider->credential()->password, "s3cret");

    // One unreadable field is enough to refuse the account, even though the user name still
    // deciphers.
    stored.password = "not cipher text";
    EXPECT_FALSE(smbFileProvider(stored)) << "a secret that does not decipher makes no provider";
    FileSourceProvider dav(UUID(), "dav", FileSourceProviderType::WebDAV);
    dav.server = "nas.local";
    EXPECT_FALSE(smbFileProvider(dav));
}

} // namespace
