// The peers script itself, run for a peers folder inside a private (0700) folder, as a clone in a
// mktemp -d folder or under /root has it. A peers folder of its own gets ports and folders of its
// own, so the servers of the test run around it are not touched.
#include "tests/support/RawHttpFake.h"
#include "tests/support/Subprocess.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;

namespace {

std::map<std::string, std::string> readEnv(const std::string& file) {
    std::map<std::string, std::string> values;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);)
        if (auto eq = line.find('='); eq != std::string::npos)
            values[line.substr(0, eq)] = line.substr(eq + 1);
    return values;
}

// Processes whose command line names `folder` (every server gets its configuration from there).
std::vector<std::string> processesNaming(const std::string& folder) {
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const auto name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream in(entry.path() / "cmdline", std::ios::binary);
        std::string line((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        for (char& c : line)
            if (c == '\0') c = ' ';
        if (line.find(folder) != std::string::npos) found.push_back(name + ": " + line);
    }
    return found;
}

// Servers end shortly after their stop returns (workers follow their master): waits for that.
bool noProcessNames(const std::string& folder) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!processesNaming(folder).empty()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

class PeersScript : public testing::Test {
protected:
    void SetUp() override {
        if (geteuid() != 0) GTEST_SKIP() << "the peers script runs as root";
        if (!getpwnam("postgres")) GTEST_SKIP() << "postgresql (scripts/setup) is not installed";
        const char* source = std::getenv("LUMORA_SOURCE_DIR");
        ASSERT_TRUE(source);
        script = std::string(source) + "/scripts/peers";
        char pattern[] = "/tmp/lumora-private-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        parent = pattern;
        struct stat info {};
        ASSERT_EQ(stat(parent.c_str(), &info), 0);
        ASSERT_EQ(info.st_mode & 0777, 0700u);
        peers = parent + "/clone/build/peers";
    }
    void TearDown() override {
        if (parent.empty()) return;
        auto stopped = run({"stop"});
        EXPECT_EQ(stopped.exitCode, 0) << stopped.out << stopped.err;
        if (!postgresDir.empty()) {
            EXPECT_FALSE(fs::exists(postgresDir)) << "stop removes the cluster's folder";
        }
        EXPECT_TRUE(noProcessNames(peers)) << "servers of the folder still run";
        fs::remove_all(parent);
    }
    Subprocess::Result run(const std::vector<std::string>& args, const std::string& postgresPort = "") {
        std::vector<std::string> argv = {"env", "-u", "LUMORA_POSTGRES_PORT", "LUMORA_PEERS_DIR=" + peers};
        if (!postgresPort.empty()) argv.push_back("LUMORA_POSTGRES_PORT=" + postgresPort);
        argv.push_back(script);
        argv.insert(argv.end(), args.begin(), args.end());
        return Subprocess::run(argv);
    }
    std::string script, parent, peers, postgresDir;
};

TEST_F(PeersScript, StartsConnectsAndStopsUnderAPrivateFolder) {
    auto started = run({"start"});
    ASSERT_EQ(started.exitCode, 0) << started.out << started.err;
    auto env = readEnv(peers + "/peers.env");
    postgresDir = env["LUMORA_POSTGRES_DIR"];
    ASSERT_FALSE(postgresDir.empty()) << "peers.env names the cluster's folder";
    EXPECT_NE(postgresDir.rfind(parent, 0), 0u) << "the postgres user cannot enter " << parent;

    auto query = Subprocess::run({"env", "PGPASSFILE=" + env["LUMORA_POSTGRES_PASSFILE"], "psql", "-X", "-A",
                                  "-t", "-c", "select 40 + 2", env["LUMORA_POSTGRES_URL"]});
    EXPECT_EQ(query.exitCode, 0) << query.err;
    EXPECT_EQ(query.out, "42\n");

    ASSERT_FALSE(env["LUMORA_NGINX_URL"].empty());
    httplib::Client nginx(env["LUMORA_NGINX_URL"]);
    auto page = nginx.Get("/");
    ASSERT_TRUE(page);
    EXPECT_LT(page->status, 500);

    // Every server reads a file laid out in its tree. Those that serve as another user (www-data,
    // nobody, ftp) could not enter the private parent, so their trees are outside it; nginx's
    // workers run as root and vsftpd enters its root as root.
    struct Served {
        std::string rootKey, folder;
        bool asAnotherUser;
        std::vector<std::string> fetch; // prints the file "seen.txt" of root + folder
    };
    const std::vector<Served> served = {
        {"LUMORA_APACHE_ROOT", "", true, {"curl", "-sSf", env["LUMORA_APACHE_URL"] + "/seen.txt"}},
        {"LUMORA_PROFTPD_ROOT", "", true,
         {"curl", "-sSf", "ftp://127.0.0.1:" + env["LUMORA_PROFTPD_PORT"] + "/seen.txt"}},
        {"LUMORA_SMBD_ROOT", "/readonly", true,
         {"smbclient", "-N", "-p", env["LUMORA_SMBD_PORT"], "//127.0.0.1/readonly", "-c", "get seen.txt -"}},
        {"LUMORA_NGINX_ROOT", "", false, {"curl", "-sSf", env["LUMORA_NGINX_URL"] + "/seen.txt"}},
        {"LUMORA_VSFTPD_ROOT", "", false,
         {"curl", "-sSf", "ftp://127.0.0.1:" + env["LUMORA_VSFTPD_PORT"] + "/seen.txt"}},
    };
    std::string hosted;
    for (const auto& s : served) {
        const std::string root = env[s.rootKey];
        ASSERT_FALSE(root.empty()) << s.rootKey;
        if (s.asAnotherUser) {
            EXPECT_NE(root.rfind(parent, 0), 0u) << s.rootKey << " is under the private " << parent;
            hosted = fs::path(root).parent_path();
        }
        std::ofstream(root + s.folder + "/seen.txt") << "served\n";
        fs::permissions(root + s.folder + "/seen.txt", fs::perms(0644));
        auto fetched = Subprocess::run(s.fetch);
        EXPECT_EQ(fetched.exitCode, 0) << s.rootKey << ": " << fetched.out << fetched.err;
        EXPECT_NE(fetched.out.find("served"), std::string::npos) << s.rootKey << ": " << fetched.out;
    }

    auto stopped = run({"stop"});
    ASSERT_EQ(stopped.exitCode, 0) << stopped.out << stopped.err;
    EXPECT_FALSE(fs::exists(postgresDir));
    EXPECT_FALSE(fs::exists(hosted)) << "stop removes the servers' folder";
    EXPECT_TRUE(noProcessNames(peers));
    EXPECT_TRUE(noProcessNames(postgresDir));
}

TEST_F(PeersScript, AStartThatFailsPartWayStopsTheServersItStarted) {
    // PostgreSQL, started last, finds its port taken.
    auto taken =
        std::make_unique<RawHttpFake>([](const RawHttpFake::Request&) { return RawHttpFake::Response{}; });
    auto started = run({"start"}, std::to_string(taken->port()));
    taken.reset();
    EXPECT_NE(started.exitCode, 0) << started.out;
    EXPECT_NE(started.err.find("postgresql"), std::string::npos) << started.err;
    EXPECT_TRUE(noProcessNames(peers)) << "nginx, apache2, the FTP servers and smbd are stopped again";
    postgresDir = readEnv(peers + "/peers.env")["LUMORA_POSTGRES_DIR"];
}

} // namespace
