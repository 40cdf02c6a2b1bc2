// One passcode check through the passcode store (its secret-store read, the scrypt run and the
// comparison) against OpenSSL's own command deriving the same scrypt of the same digits and
// salt, sample by sample in the same run. The check's own time is printed beside it: it is
// meant to cost a guesser (between 0.05 s and 0.3 s here) without keeping a user waiting.
#include "BenchSummary.h"

#include "Corvane_iOS/Settings/CXPasscodeStore.h"
#include "Platform/Foundation/Data.h"
#include "Platform/Security/Keychain.h"
#include "tests/support/Subprocess.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

double seconds(const std::function<void()>& work) {
    auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::string hex(const std::string& bytes) {
    return Data(std::vector<uint8_t>(bytes.begin(), bytes.end())).hexString();
}

} // namespace

int main() {
    const auto home =
        std::filesystem::temp_directory_path() / ("lumora-passcode-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(home);
    setenv("LUMORA_HOME", home.c_str(), 1);
    if (CXPasscodeStore::setPasscode("4821")) {
        std::fprintf(stderr, "passcode_check: the passcode could not be stored\n");
        return 1;
    }
    auto item = GenericPasswordItem{"lumora", "app-passcode"}.read();
    auto json = nlohmann::json::parse(item.ok() && item.value() ? *item.value() : "", nullptr, false);
    auto salt = Data::fromBase64(json.is_object() ? json.value("salt", "") : "");
    if (!salt) {
        std::fprintf(stderr, "passcode_check: no stored salt\n");
        return 1;
    }
    const std::string saltHex = hex(std::string(salt->bytes().begin(), salt->bytes().end()));
    const std::vector<std::string> openssl = {
        "openssl", "kdf",     "-keylen", "32",  "-kdfopt", "pass:4821", "-kdfopt", "hexsalt:" + saltHex,
        "-kdfopt", "n:32768", "-kdfopt", "r:8", "-kdfopt", "p:1",       "-kdfopt", "maxmem_bytes:67108864",
        "SCRYPT"};
    std::vector<double> ours, theirs;
    for (int run = 0; run < 7; ++run) {
        bool matched = false;
        ours.push_back(seconds([&] { matched = CXPasscodeStore::matches("4821"); }));
        Subprocess::Result result;
        theirs.push_back(seconds([&] { result = Subprocess::run(openssl); }));
        if (!matched || result.exitCode != 0) {
            std::fprintf(stderr, "passcode_check: run %d failed (matched %d, openssl %d %s)\n", run, matched,
                         result.exitCode, result.err.c_str());
            return 1;
        }
    }
    std::printf("passcode check: %.3f s per check (openssl kdf %.3f s)\n", bench::median(ours),
                bench::median(theirs));
    bench::summaryRow("passcode_check", ours, theirs, "s");
    CXPasscodeStore::removePasscode();
    std::filesystem::remove_all(home);
    return 0;
}
