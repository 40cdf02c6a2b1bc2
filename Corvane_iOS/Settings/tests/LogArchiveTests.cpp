/*
 * Packs files and a folder with packZipArchive and lets the system's unzip tool test and unpack
 * the result, so the archive is judged by a separate reader and not by the code that wrote it.
 * Each test works in a folder of its own, where the inputs are written first, then packed, and the
 * unpacked copies are compared with the bytes that went in. A second test covers the failing path,
 * where the returned error has to name the file. The unzip command must be installed for the first
 * test to pass.
 */
#include "Corvane_iOS/Settings/LogArchive.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

// Error output is joined to normal output, so the text shown with a failed check includes the
// tool's own complaints.
std::string run(const std::string& command, int* status = nullptr) {
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen((command + " 2>&1").c_str(), "r"), pclose);
    std::string out;
    char buffer[4096];
    while (pipe && fgets(buffer, sizeof buffer, pipe.get())) out += buffer;
    // The pipe is closed by hand because pclose's result is the exit status, which the
    // unique_ptr's deleter would throw away. release() keeps it from being closed twice.
    const int result = pclose(pipe.release());
    if (status) *status = result;
    return out;
}

std::string contents(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

class LogArchive : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test's name keep parallel runs and tests out of each other's
        // folders.
        root = fs::temp_directory_path() / ("lumora-log-archive-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        fs::create_directories(root / "in");
    }
    void TearDown() override { fs::remove_all(root); }

    void write(const fs::path& path, const std::string& bytes) {
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
    }

    fs::path root;
};

// Sizes around the 64 KiB read and output buffers, text that deflates to almost nothing and
// noise that does not deflate at all: every entry must come back byte for byte with its checksum.
TEST_F(LogArchive, EveryEntryUnpacksToItsOwnBytes) {
    // The fixed seed gives the same noise on every run, so a failure can be repeated.
    std::mt19937 random(7);
    auto noise = [&](size_t size) {
        std::string bytes(size, '\0');
        for (auto& byte : bytes) byte = char(random());
        return bytes;
    };
    // 1 << 16 fills one buffer exactly, 1 << 17 fills two, and 3 * 65536 + 7 leaves 7 bytes for a
    // fourth. The empty file needs an entry too.
    const std::vector<std::pair<std::string, std::string>> files = {
        {"empty.log", ""},
        {"one.log", "x"},
        {"exact.log", std::string(1 << 16, 'a')},
        {"over.log", std::string(3 * (1 << 16) + 7, 'b')},
        {"noise.bin", noise(200000)},
        {"noise-exact.bin", noise(1 << 17)},
    };
    std::vector<URL> items;
    for (const auto& [name, bytes] : files) {
        write(root / "in" / name, bytes);
        items.push_back(URL::fileURLWithPath((root / "in" / name).string()));
    }
    write(root / "in/Failed_Json/reply-1.json", "{\"broken\": ");
    write(root / "in/Failed_Json/deeper/reply-2.json", noise(70000));
    // The folder is passed as one item and must come back under its own name with its nested
    // folder.
    items.push_back(URL::fileURLWithPath((root / "in/Failed_Json").string(), true));

    const fs::path archive = root / "log.zip";
    ASSERT_FALSE(packZipArchive(items, archive.string()));
    int status = -1;
    const std::string tested = run("unzip -t '" + archive.string() + "'", &status);
    EXPECT_EQ(status, 0) << tested;
    const std::string unpacked = run("unzip -q '" + archive.string() + "' -d '" + (root / "out").string() + "'", &status);
    ASSERT_EQ(status, 0) << unpacked;
    // Comparing inside EXPECT_TRUE prints just the name on a mismatch, not up to 200000 bytes of
    // content.
    for (const auto& [name, bytes] : files) EXPECT_TRUE(contents(root / "out" / name) == bytes) << name;
    EXPECT_EQ(contents(root / "out/Failed_Json/reply-1.json"), "{\"broken\": ");
    EXPECT_TRUE(contents(root / "out/Failed_Json/deeper/reply-2.json") == contents(root / "in/Failed_Json/deeper/reply-2.json"));
}

TEST_F(LogArchive, AMissingFileFailsAndNamesIt) {
    // The folder exists and only the file is missing, so the error is about the file itself.
    const auto gone = root / "in" / "gone.log";
    auto failed = packZipArchive({URL::fileURLWithPath(gone.string())}, (root / "log.zip").string());
    ASSERT_TRUE(failed);
    EXPECT_NE(failed->localizedDescription().find("gone.log"), std::string::npos) << failed->localizedDescription();
}

} // namespace
