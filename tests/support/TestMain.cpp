// The main of every test program: each program runs in a private app container,
// so no test reads or writes a user's data, and headless SDL drivers.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

int main(int argc, char** argv) {
    std::string dir = (std::filesystem::temp_directory_path() / "lumora-test-XXXXXX").string();
    if (!mkdtemp(dir.data())) return 2;
    setenv("LUMORA_HOME", (dir + "/home").c_str(), 1);
    setenv("LUMORA_CLOUD", (dir + "/cloud").c_str(), 1);
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    // The user's sound server is never touched: its volume stays; a test that needs a server
    // starts its own (tests/support/PulsePeer.h), and the others get the plain volume.
    setenv("PULSE_SERVER", (dir + "/no-sound-server").c_str(), 1);
    // Nor the machine's service discovery daemon: nothing a test publishes reaches a real
    // network. Nothing listens at this path unless a test starts its own daemon in a namespace
    // (tests/support/AvahiPeer.h), whose bus then listens here: libdbus reads the address once.
    setenv("DBUS_SYSTEM_BUS_ADDRESS", ("unix:path=" + dir + "/system-bus").c_str(), 1);
    ::testing::InitGoogleTest(&argc, argv);
    int rc = RUN_ALL_TESTS();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    return rc;
}
