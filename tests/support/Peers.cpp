/*
 * Finds the loopback test servers through the key=value file peers.env and lays out files in the
 * folders they serve. Server addresses, roots and log paths come from Peers::value(), which reads
 * that file afresh on each call. An availability check pairs non-empty settings with a TCP
 * connect, and the matching require method turns a failed check into an exception. Publishing
 * first passes that check, then creates one folder per process under a mutex and remembers it in a
 * function-local static. The destructor of that static deletes the folder at normal exit.
 */
#include "tests/support/Peers.h"
#include "tests/support/Subprocess.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <stdexcept>

namespace fs = std::filesystem;

namespace {

// An unset variable and an empty one look the same to callers. The null test matters because
// building a std::string from a null pointer is undefined.
std::string envOr(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

int portOf(const std::string& url) {
    auto colon = url.rfind(':');
    if (colon == std::string::npos || url.compare(0, 7, "http://") != 0) return 0;
    try {
        return std::stoi(url.substr(colon + 1));
    } catch (...) {
        return 0;
    }
}

bool portAnswers(int port) {
    // The range is checked before the cast to 16 bits below, where 65616 would wrap to port 80.
    if (port <= 0 || port > 65535) return false;
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool ok = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    close(fd);
    return ok;
}

// Encodes one path segment. A slash becomes "%2F" too, so a caller must split a path first and
// join the encoded parts itself.
std::string percentEncode(const std::string& segment) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    // The bytes are taken as unsigned because a negative char is not a valid argument for
    // std::isalnum and would give a negative index into the digits.
    for (unsigned char c : segment) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            out += char(c);
        } else {
            out += '%';
            // High half first, then low half: a space is 0x20, so the digits are 2 and 0 and the
            // output is "%20".
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// This process's folder in the served root; removed at normal exit so runs do not pile up.
struct PublishFolder {
    // Held while the folder is looked up or created, so two threads asking at once end up with the
    // same one.
    std::mutex mutex;
    std::string name; // relative to the root
    // Kept beside the name so that the removal at exit does not depend on peers.env still being
    // there.
    std::string root;
    ~PublishFolder() {
        // An empty name means no folder was created. Joining it to the root would name the served
        // root itself, and remove_all would then delete that.
        if (!name.empty()) {
            // Filesystem errors land in ec instead of being thrown, since an exception leaving a
            // destructor ends the program.
            std::error_code ec;
            fs::remove_all(fs::path(root) / name, ec);
        }
    }
};

// Built on the first call and destroyed at normal exit, which is what triggers the removal.
PublishFolder& publishFolder() {
    static PublishFolder folder;
    return folder;
}

// A separate instance, because this folder lies under another root and is created independently of
// the nginx one.
PublishFolder& apacheFolder() {
    static PublishFolder folder;
    return folder;
}

// The server is probed on every call, even once the folder exists, so a server that stopped in the
// middle of a run is reported here.
std::string ensureApacheFolder() {
    Peers::requireApache();
    auto& folder = apacheFolder();
    std::lock_guard lock(folder.mutex);
    if (folder.name.empty()) {
        folder.root = Peers::apacheRoot();
        std::random_device random;
        for (int attempt = 0; attempt < 100 && folder.name.empty(); ++attempt) {
            // The process id keeps concurrent runs apart. The random part avoids a folder left
            // behind by an earlier process that had the same id.
            std::string candidate =
                "t-" + std::to_string(getpid()) + "-" + std::to_string(random() % 1000000);
            // mkdir creates the folder or fails in one step, so two processes cannot both take a
            // name. Only EEXIST leads to another try; other errors would come back for every name.
            if (mkdir((folder.root + "/" + candidate).c_str(), 0777) == 0)
                folder.name = candidate;
            else if (errno != EEXIST)
                throw std::runtime_error("peers: cannot create a folder in " + folder.root);
        }
        if (folder.name.empty()) throw std::runtime_error("peers: no free folder name in " + folder.root);
        // The umask trims the mode given to mkdir: with 022, 0777 becomes 0755 and the server's
        // workers could not write. chmod is not subject to it.
        chmod((folder.root + "/" + folder.name).c_str(), 0777);
    }
    return folder.name;
}

// Works like ensureApacheFolder(), but with mode 0755: other users may enter and read the folder,
// and only its owner may write.
std::string ensurePublishFolder() {
    Peers::requireNginx();
    auto& folder = publishFolder();
    std::lock_guard lock(folder.mutex);
    if (folder.name.empty()) {
        folder.root = Peers::nginxRoot();
        std::random_device random;
        for (int attempt = 0; attempt < 100 && folder.name.empty(); ++attempt) {
            std::string candidate =
                "t-" + std::to_string(getpid()) + "-" + std::to_string(random() % 1000000);
            if (mkdir((folder.root + "/" + candidate).c_str(), 0755) == 0)
                folder.name = candidate;
            else if (errno != EEXIST)
                throw std::runtime_error("peers: cannot create a folder in " + folder.root);
        }
        if (folder.name.empty()) throw std::runtime_error("peers: no free folder name in " + folder.root);
        // With a umask of 077, mkdir alone would leave 0700, closed to other users.
        chmod((folder.root + "/" + folder.name).c_str(), 0755);
    }
    return folder.name;
}

} // namespace

// Empty variables count as unset. The compiled-in source folder is the last choice and exists only
// when the build defines the macro.
std::string Peers::directory() {
    if (std::string d = envOr("LUMORA_PEERS_DIR"); !d.empty()) return d;
    std::string source = envOr("LUMORA_SOURCE_DIR");
#ifdef LUMORA_DEFAULT_SOURCE_DIR
    if (source.empty()) source = LUMORA_DEFAULT_SOURCE_DIR;
#endif
    return source + "/build/peers";
}

// The first line with the key wins. A missing file gives an empty string, just as a missing key
// does, and the callers treat both as "not running".
std::string Peers::value(const std::string& key) {
    std::ifstream in(directory() + "/peers.env");
    std::string line;
    while (std::getline(in, line)) {
        auto eq = line.find('=');
        // The whole text before the first '=' must equal the key, so a longer key with the same
        // beginning does not match. Later '=' signs stay in the value, which is neither trimmed
        // nor unquoted.
        if (eq != std::string::npos && line.compare(0, eq, key) == 0 && eq == key.size())
            return line.substr(eq + 1);
    }
    return {};
}

std::string Peers::nginxURL() {
    return value("LUMORA_NGINX_URL");
}
std::string Peers::nginxRoot() {
    return value("LUMORA_NGINX_ROOT");
}

bool Peers::available() {
    return !nginxRoot().empty() && portAnswers(portOf(nginxURL()));
}

void Peers::requireNginx() {
    if (available()) return;
    throw std::runtime_error("the loopback nginx is not running (looked for " + directory() +
                             "/peers.env and its port): run `scripts/peers start` first "
                             "(`make test` does it for you)");
}

// std::stoi throws on an absent or non-numeric value. The resulting 0 is a port that portAnswers()
// refuses without opening a socket.
int Peers::vsftpdPort() {
    try {
        return std::stoi(value("LUMORA_VSFTPD_PORT"));
    } catch (...) {
        return 0;
    }
}
std::string Peers::vsftpdRoot() {
    return value("LUMORA_VSFTPD_ROOT");
}
std::string Peers::testCertificateAuthority() {
    return value("LUMORA_TEST_CA");
}

bool Peers::vsftpdAvailable() {
    // The settings are tested first, so no connection is tried when peers.env does not name the
    // server.
    return !vsftpdRoot().empty() && !testCertificateAuthority().empty() && portAnswers(vsftpdPort());
}

void Peers::requireVsftpd() {
    if (vsftpdAvailable()) return;
    throw std::runtime_error("the loopback vsftpd is not running (looked for " + directory() +
                             "/peers.env and its port): run `scripts/peers start` first "
                             "(`make test` does it for you)");
}

std::string Peers::postgresURL() {
    return value("LUMORA_POSTGRES_URL");
}
std::string Peers::postgresPasswordFile() {
    return value("LUMORA_POSTGRES_PASSFILE");
}
int Peers::postgresPort() {
    try {
        return std::stoi(value("LUMORA_POSTGRES_PORT"));
    } catch (...) {
        return 0;
    }
}
bool Peers::postgresAvailable() {
    return !postgresURL().empty() && !postgresPasswordFile().empty() && portAnswers(postgresPort());
}
void Peers::requirePostgres() {
    if (postgresAvailable()) return;
    throw std::runtime_error("the loopback postgresql is not running (looked for " + directory() +
                             "/peers.env and its port): run `scripts/peers start` first "
                             "(`make test` does it for you)");
}

namespace {
// Maps an absent, malformed or too large number to 0, which the availability check counts as a
// port that does not answer.
int numberValue(const std::string& key) {
    try {
        return std::stoi(Peers::value(key));
    } catch (...) {
        return 0;
    }
}
} // namespace

int Peers::proftpdPort() {
    return numberValue("LUMORA_PROFTPD_PORT");
}
int Peers::proftpdImplicitTLSPort() {
    return numberValue("LUMORA_PROFTPD_IMPLICIT_PORT");
}
std::string Peers::proftpdRoot() {
    return value("LUMORA_PROFTPD_ROOT");
}
int Peers::proftpdOtherNamePort() {
    return numberValue("LUMORA_PROFTPD_OTHER_NAME_PORT");
}

// All three listeners must answer. One that is down makes the whole server count as missing.
bool Peers::proftpdAvailable() {
    return !proftpdRoot().empty() && !testCertificateAuthority().empty() && portAnswers(proftpdPort()) &&
           portAnswers(proftpdImplicitTLSPort()) && portAnswers(proftpdOtherNamePort());
}

void Peers::requireProftpd() {
    if (proftpdAvailable()) return;
    throw std::runtime_error("the loopback proftpd is not running (looked for " + directory() +
                             "/peers.env and its ports): run `scripts/peers start` first "
                             "(`make test` does it for you)");
}

std::string Peers::publishDirectory() {
    return nginxRoot() + "/" + ensurePublishFolder();
}

std::string Peers::publishDirectoryURL() {
    return nginxURL() + "/" + ensurePublishFolder();
}

// Never overwrites: a taken name gets the next free number. Subfolders in nameInRoot are created
// as needed.
std::string Peers::publish(const std::string& localFile, const std::string& nameInRoot) {
    const std::string folder = publishDirectory();
    fs::path name = nameInRoot.empty() ? fs::path(localFile).filename() : fs::path(nameInRoot);
    // Joining an absolute path to the folder would discard the folder and write to that path
    // instead.
    if (name.empty() || name.is_absolute())
        throw std::runtime_error("peers: publish needs a relative name, not '" + name.string() + "'");
    // Each component is checked, so "a/../b" is refused as well as a leading "..".
    for (const auto& part : name)
        if (part == ".." || part == ".")
            throw std::runtime_error("peers: '" + name.string() + "' leaves the root");

    // Makes the search for a free name and the copy one step among this process's threads. Other
    // processes work in folders of their own.
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    fs::path target = fs::path(folder) / name;
    // A second "a/clip.mkv" becomes "a/clip-2.mkv", a third "a/clip-3.mkv". The number goes before
    // the last extension, so the file type still shows.
    for (int n = 2; fs::exists(target); ++n)
        target = fs::path(folder) / name.parent_path() /
                 (name.stem().string() + "-" + std::to_string(n) + name.extension().string());
    fs::create_directories(target.parent_path());
    fs::copy_file(localFile, target);
    // Sets 0644 whatever mode the copy got, so a source readable only by its owner can still be
    // served.
    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                fs::perms::others_read);

    std::string url = nginxURL();
    // Encoding each component separately keeps the slashes between them: "t-42-7/my clip.mkv"
    // becomes "/t-42-7/my%20clip.mkv".
    for (const auto& part : fs::relative(target, nginxRoot()))
        url += "/" + percentEncode(part.string());
    return url;
}

std::string Peers::publishHlsPlaylist(const std::string& folderName, int seconds, int segmentSeconds) {
    // folderName goes into the path and the URL as it stands, without the encoding publish()
    // applies, so it must be valid in both.
    fs::path folder = fs::path(publishDirectory()) / folderName;
    fs::create_directories(folder);
    const std::string length = std::to_string(seconds);
    // A keyframe every 25 frames at 25 fps lets the muxer cut at any whole second: 10 seconds in
    // segments of 4 give 4, 4 and 2. List size 0 keeps every segment in the playlist, and -y
    // replaces files from an earlier call with the same folder.
    auto result = Subprocess::run({"ffmpeg",
                                   "-nostdin",
                                   "-hide_banner",
                                   "-loglevel",
                                   "error",
                                   "-y",
                                   "-f",
                                   "lavfi",
                                   "-i",
                                   "testsrc2=size=320x240:rate=25:duration=" + length,
                                   "-f",
                                   "lavfi",
                                   "-i",
                                   "sine=frequency=440:sample_rate=48000:duration=" + length,
                                   "-c:v",
                                   "libx264",
                                   "-g",
                                   "25",
                                   "-pix_fmt",
                                   "yuv420p",
                                   "-c:a",
                                   "aac",
                                   "-f",
                                   "hls",
                                   "-hls_time",
                                   std::to_string(segmentSeconds),
                                   "-hls_list_size",
                                   "0",
                                   "-hls_playlist_type",
                                   "vod",
                                   "-hls_segment_filename",
                                   (folder / "segment%d.ts").string(),
                                   (folder / "index.m3u8").string()});
    if (result.exitCode != 0) throw std::runtime_error("ffmpeg hls: " + result.err);
    // The segments need the same read permission as the playlist, whatever umask ffmpeg ran under.
    for (auto& entry : fs::directory_iterator(folder))
        fs::permissions(entry.path(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                          fs::perms::others_read);
    return publishDirectoryURL() + "/" + folderName + "/index.m3u8";
}

std::string Peers::davUser() {
    return value("LUMORA_DAV_USER");
}
std::string Peers::davPassword() {
    return value("LUMORA_DAV_PASSWORD");
}
std::string Peers::nginxAuthURL() {
    return nginxURL() + "/auth";
}
std::string Peers::nginxSlowURL() {
    return nginxURL() + "/slow";
}
std::string Peers::nginxSlowLog() {
    return value("LUMORA_NGINX_SLOW_LOG");
}
std::string Peers::nginxAuthRedirectURL() {
    return nginxURL() + "/auth-redirect";
}
std::string Peers::nginxAuthRedirectToURL(const std::string& host, int port) {
    return nginxURL() + "/auth-redirect-to/" + host + "/" + std::to_string(port);
}
// Throws instead of returning an empty string, because available() does not look at this key and
// can pass without it.
std::string Peers::nginxSecondURL() {
    std::string url = value("LUMORA_NGINX_SECOND_URL");
    if (url.empty())
        throw std::runtime_error("peers.env names no second nginx server: run `scripts/peers start` again "
                                 "(it restarts an nginx started by an older script)");
    return url;
}
std::string Peers::nginxSecondLog() {
    return value("LUMORA_NGINX_SECOND_LOG");
}
std::string Peers::nginxHttpsURL() {
    std::string url = value("LUMORA_NGINX_HTTPS_URL");
    if (url.empty())
        throw std::runtime_error("peers.env names no https nginx server: run `scripts/peers start` again "
                                 "(it restarts an nginx started by an older script)");
    return url;
}
std::string Peers::nginxHttpsLog() {
    return value("LUMORA_NGINX_HTTPS_LOG");
}

static std::string httpsPort() {
    const std::string url = Peers::nginxHttpsURL();
    return url.substr(url.rfind(':') + 1);
}
std::string Peers::tmdbImageHost() { return "localhost:" + httpsPort(); }
std::string Peers::tmdbImageMirrorHost() { return "127.0.0.1:" + httpsPort(); }

std::string Peers::publishTmdbImage(const std::string& localFile, const std::string& name,
                                    const std::vector<std::string>& sizes) {
    // Called only for its exception, so that a missing https server is reported before any file is
    // written.
    nginxHttpsURL();
    const std::string folder = ensurePublishFolder();
    // The name must stay a single component, because the returned path has exactly one folder and
    // one name.
    if (name.empty() || name.find('/') != std::string::npos || name == "..")
        throw std::runtime_error("peers: a TMDB image needs a plain file name, not '" + name + "'");
    for (const auto& size : sizes) {
        // For size "w400" and name "a.jpg" this is <root>/t/p/w400/t-42-7/a.jpg, with the
        // process's folder below the size.
        const fs::path target = fs::path(nginxRoot()) / "t" / "p" / size / folder / name;
        fs::create_directories(target.parent_path());
        // Opens each level from the process's folder up to "t", since create_directories obeys the
        // umask. The walk ends on an exact path match with the root, so the configured root must
        // have no trailing slash.
        for (fs::path p = target.parent_path(); p != fs::path(nginxRoot()); p = p.parent_path())
            chmod(p.c_str(), 0755);
        // Overwrites rather than numbering, because one returned path has to fit every size.
        fs::copy_file(localFile, target, fs::copy_options::overwrite_existing);
        chmod(target.c_str(), 0644);
    }
    return "/" + folder + "/" + name;
}

// Gives one entry per logged request, in log order and with repeats kept. An unreadable log gives
// an empty list.
std::vector<std::string> Peers::tmdbImageRequestHosts(const std::string& sizeWord, const std::string& path) {
    std::vector<std::string> hosts;
    std::ifstream log(nginxHttpsLog());
    // The closing space ends the match at the full path, so "/a.jpg" does not also count
    // "/a.jpg2".
    const std::string uri = "/t/p/" + sizeWord + path + " ";
    const std::string key = " host=\"";
    for (std::string line; std::getline(log, line);) {
        if (!line.starts_with(uri)) continue;
        // Searches from the end because the host is the closing field, and earlier fields hold
        // text sent by the client.
        auto at = line.rfind(key);
        if (at == std::string::npos) continue;
        auto end = line.find('"', at + key.size());
        // With the key found at 40 and the closing quote at 56, the name starts at 47 and is 56 -
        // 40 - 7 = 9 long, as for "localhost".
        hosts.push_back(line.substr(at + key.size(), end - at - key.size()));
    }
    return hosts;
}

std::string Peers::apacheURL() {
    return value("LUMORA_APACHE_URL");
}
std::string Peers::apacheRoot() {
    return value("LUMORA_APACHE_ROOT");
}
std::string Peers::apacheDigestURL() {
    return apacheURL() + "/digest";
}
std::string Peers::apacheDeepURL() {
    return apacheURL() + "/deep";
}

bool Peers::apacheAvailable() {
    return !apacheRoot().empty() && portAnswers(portOf(apacheURL()));
}

void Peers::requireApache() {
    if (apacheAvailable()) return;
    throw std::runtime_error("the loopback apache2 is not running (looked for " + directory() +
                             "/peers.env and its port): run `scripts/peers start` first "
                             "(`make test` does it for you)");
}

std::string Peers::apacheDirectory() {
    return apacheRoot() + "/" + ensureApacheFolder();
}
std::string Peers::apacheDirectoryPath() {
    return "/" + ensureApacheFolder();
}

// Errors are ignored throughout: an entry that cannot be changed is passed over, and a failing
// walk ends early without a message.
void Peers::shareWithApache(const std::string& path) {
    std::error_code ec;
    auto share = [](const fs::path& p) {
        std::error_code ignored;
        bool folder = fs::is_directory(p, ignored);
        // Folders get 0777 because entering one needs the execute bit. Files get 0666.
        fs::permissions(p, folder ? fs::perms::all : fs::perms(0666), fs::perm_options::replace, ignored);
    };
    // The iterator below does not visit its starting path, so that one is shared separately.
    share(path);
    for (auto it = fs::recursive_directory_iterator(path, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
        share(it->path());
}
