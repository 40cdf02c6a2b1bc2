/*
 * Takes one password item through add, update, read and removal in its own SecretStore folder,
 * beside a second item that shares its service but not its account.
 */
#include "Platform/Security/Keychain.h"

#include "Platform/Foundation/FileManager.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

TEST(GenericPasswordItem, AddUpdateReadAndRemoveKeepItemsApartByServiceAndAccount) {
    const std::string folder = FileManager::defaultManager().temporaryDirectory() + "/keychain-items";
    // Items left by an aborted run would break the first read, which expects none.
    std::filesystem::remove_all(folder);
    SecretStore store(folder);
    GenericPasswordItem item{"lumora", "app-passcode"}, other{"lumora", "app-passcode-retry"};

    EXPECT_EQ(item.read(store).value(), std::nullopt);
    // An empty status means success, so nullopt is the good outcome here.
    EXPECT_EQ(item.addOrUpdate("first", store), std::nullopt);
    EXPECT_EQ(item.addOrUpdate("second", store), std::nullopt);
    EXPECT_EQ(other.addOrUpdate("kept", store), std::nullopt);
    EXPECT_EQ(item.read(store).value(), std::optional<std::string>("second"));

    EXPECT_EQ(item.remove(store), std::nullopt);
    EXPECT_EQ(item.remove(store), std::nullopt) << "removing a missing item succeeds";
    EXPECT_EQ(item.read(store).value(), std::nullopt);
    EXPECT_EQ(other.read(store).value(), std::optional<std::string>("kept"));
    std::filesystem::remove_all(folder);
}

} // namespace
