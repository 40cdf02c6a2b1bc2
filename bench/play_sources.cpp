// From a file or a library item to what the player opens, against peer tools in the same run:
// - a stored item on the smbd share with four subtitles beside it (token step, share
//   connection, item lookup, listing, four copies) against `smbclient` listing the folder and
//   fetching the same four files;
// - the browser's road for a WebDAV file on nginx with its four subtitles against one `curl`
//   fetching the same files;
// - a drive item on the drive fake answering at once against one `curl` request to the fake.
// Copies are removed between runs, so each run copies again. Prints the ratios (Lumora over
// the peer) into the summary.

#include "ArdoFileProvider/Drives/DriveFileObjects.h"
#include "ArdoFileProvider/Drives/DropboxFileProvider.h"
#include "Platform/Foundation/UserDefaults.h"
#include "ArdoFileProvider/WebDAV/WebDAVFileProvider.h"
#include "ArdoMPV/ArdoDefaults.h"
#include "Corvane_iOS/Accounts/SharedUtils+Playback.h"
#include "Corvane_iOS/App/Foundation/CXDefaults.h"
#include "Corvane_iOS/Database/LocalDBManager.h"
#include "Corvane_iOS/Model/FileSource.h"
#include "Platform/Foundation/FileManager.h"
#include "Platform/Foundation/URLSessionTrust.h"
#include "bench/BenchHome.h"
#include "bench/BenchSummary.h"
#include "bench/BenchWait.h"
#include "tests/support/DriveFake.h"
#include "tests/support/Peers.h"
#include "tests/support/SmbPeer.h"
#include "tests/support/SmbPeerConfig.h"
#include "tests/support/Subprocess.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using bench::seconds;

namespace {

// Rounds in each of the three parts below; a round gives one sample for the app's code and one for
// the peer tool.
constexpr int kRuns = 7;
// The names share the stem of Film.mkv. The shared folder, the web folder, the smbclient commands
// and the curl arguments are all built from this list, and its size decides whether an SMB or
// WebDAV run counts, so a change here reaches both parts; the figure names that say 4 are fixed
// text.
const std::vector<std::string> kSubtitles{"Film.en.srt", "Film.fr.srt", "Film.de.srt", "Film.es.srt"};

// The unnamed stream is destroyed at the end of its statement, so the text is flushed and the file
// closed before the mode changes. The mode becomes 0644 whatever the umask, which lets a server
// process under another user read the file.
void write(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                              fs::perms::others_read);
}

// Builds 400 numbered cues, all with the same times, about 27 KB in total. Cue 7 is the line "7",
// the time line, "A line of the subtitle number 7" and the blank line that ends a cue.
std::string subtitleText() {
    std::string text;
    for (int i = 1; i <= 400; ++i)
        text += std::to_string(i) + "\n00:00:01,000 --> 00:00:02,000\nA line of the subtitle number " +
                std::to_string(i) + "\n\n";
    return text;
}

// Called before the clock starts, so the deletion is not part of a sample. Errors are dropped
// because a folder may not exist yet, as on the first run.
void removeCopies() {
    std::error_code ignored;
    std::string docs = FileManager::defaultManager().documentsDirectory();
    for (const char* kind : {"/SMB_Subs", "/WebDAV_Subs", "/Dropbox_Subs", "/Unknown_Subs"})
        fs::remove_all(docs + kind, ignored);
}

// Turns the asynchronous lookup into one blocking sample. The handler stores the number of copies
// before it calls done, since done is what lets the wait end and the count be read.
double smbItem(const UUID& source, const UUID& account, const std::string& path) {
    auto began = Clock::now();
    size_t copies = 0;
    bool ok = bench::waitFor([&](auto done) {
        SharedUtils::getAccessURLFor(source, account, path, std::nullopt,
                                     [&, done](SharedUtils::LibraryItemAccess a) {
                                         copies = a.subtitlePaths.size();
                                         done(a.url.has_value());
                                     });
    });
    // With three of the four subtitles copied the sample is NAN, so a run that did less work
    // cannot pass for a quick one.
    return ok && copies == kSubtitles.size() ? seconds(began) : NAN;
}

} // namespace

int main() {
    // mkdtemp writes the final name over the X characters, so this has to be a writable array and
    // not a pointer to a literal.
    char home[] = "/tmp/lumora-bench-play-XXXXXX";
    if (!mkdtemp(home)) return 1;
    // Set before the defaults and the database are first used further down.
    setenv("LUMORA_HOME", home, 1);
    if (!bench::requirePeers("play_sources", [] {
        Peers::requireNginx();
        SmbPeer::require();
    })) return 1;
    SmbPeer::isolateHome();
    ArdoDefaults::setDefaultsInt(2, SharedUtils::kSubtitleAutoloadTypeKey);
    std::string text = subtitleText();

    // ---- SMB library item
    auto folder = SmbPeer::makeFolder();
    // One MiB of the letter v is enough for a video here, because the bench asks only for an
    // address and the subtitles and decodes nothing.
    write(folder.local + "/Film.mkv", std::string(1 << 20, 'v'));
    for (const auto& s : kSubtitles)
        write(folder.local + "/" + s, text);
    auto smb = smbPeerConfig("bench", std::nullopt, "127.0.0.1:" + std::to_string(SmbPeer::port()));
    auto& store = LocalDBManager::shared();
    // The provider record comes first, because the file source refers to it by id; the lookup is
    // then given both ids.
    auto account = store.addFileSourceProvider(FileSourceProviderType::SMB, "bench-smb", std::nullopt,
                                               CloudFileConfig(smb));
    if (!account.ok()) return 1;
    auto source = store.addFileSource("bench", "/", *account, std::string("media"));
    if (!source.ok()) return 1;
    std::string gets;
    fs::path fetched = fs::path(home) / "smbclient";
    fs::create_directories(fetched);
    // Paths for smbclient are written without the first slash: for a folder "/x" this adds get
    // "x/Film.en.srt" with a quoted target under the temporary home. The closing "; " lets the
    // commands follow one another after the ls.
    for (const auto& s : kSubtitles)
        gets += "get \"" + folder.path.substr(1) + "/" + s + "\" \"" + (fetched / s).string() + "\"; ";

    std::vector<double> ours, peer;
    // The two sides alternate within a round, so a change in the machine's load touches both.
    for (int run = 0; run < kRuns; ++run) {
        removeCopies();
        ours.push_back(smbItem(source->id, account->id, folder.path + "/Film.mkv"));
        auto began = Clock::now();
        // One smbclient process does the listing and the four fetches; its start and connection
        // are part of the peer's time.
        auto listed = SmbPeer::smbclient("media", "ls \"" + folder.path.substr(1) + "/*\"; " + gets);
        peer.push_back(listed.exitCode == 0 ? seconds(began) : NAN);
    }
    bench::summaryRow("play_smb_item_4_subtitles", ours, peer, "s");

    // ---- WebDAV browser road
    std::string dir = Peers::publishDirectory() + "/bench-play-" + std::to_string(getpid());
    write(dir + "/Film.mkv", std::string(1 << 20, 'v'));
    for (const auto& s : kSubtitles)
        write(dir + "/" + s, text);
    // Swaps the server's root folder for its address: with root /srv/www, the folder
    // /srv/www/pub/a becomes the base address plus /pub/a/. This needs dir to begin with exactly
    // that root. The final slash lets file names be appended directly.
    std::string base = Peers::nginxURL() + dir.substr(Peers::nginxRoot().size()) + "/";
    auto dav = WebDAVFileProvider::make(*URL::string(base), std::nullopt);
    // This record is only passed along with the call and is not added to the database, unlike the
    // SMB one.
    FileSourceProvider davRecord(UUID(), "dav", FileSourceProviderType::WebDAV);
    auto video = std::make_shared<FileObject>(std::nullopt, "Film.mkv", "/Film.mkv");
    video->setRealPath("/bench/Film.mkv");
    std::vector<std::shared_ptr<FileObject>> subs;
    for (const auto& s : kSubtitles)
        subs.push_back(std::make_shared<FileObject>(std::nullopt, s, "/" + s));
    std::vector<std::string> curlArgs{"curl", "-s", "-r", "0-8"};
    curlArgs.push_back("-o");
    curlArgs.push_back("/dev/null");
    curlArgs.push_back(base + "Film.mkv");
    // curl pairs each -o with one address in order, so every file brings its own; an address
    // without one would go to standard output.
    for (const auto& s : kSubtitles) {
        curlArgs.push_back("-o");
        curlArgs.push_back("/dev/null");
        curlArgs.push_back(base + s);
    }
    // The vectors are reused, so the SMB samples must go before the WebDAV row is collected.
    ours.clear();
    peer.clear();
    for (int run = 0; run < kRuns; ++run) {
        removeCopies();
        auto began = Clock::now();
        // Declared inside the loop so that a count from an earlier run cannot make a failed one
        // look complete.
        size_t copies = 0;
        bool ok = bench::waitFor([&](auto done) {
            SharedUtils::getPlaybackInfo(video, {}, subs, dav, davRecord,
                                         [&, done](SharedUtils::PlaybackInfo info) {
                                             copies = info.subtitlePaths.size();
                                             done(info.url.has_value());
                                         });
        });
        // The sample is taken before began is set again for curl, which keeps the two times apart.
        ours.push_back(ok && copies == kSubtitles.size() ? seconds(began) : NAN);
        began = Clock::now();
        auto fetchedAll = Subprocess::run(curlArgs);
        peer.push_back(fetchedAll.exitCode == 0 ? seconds(began) : NAN);
    }
    bench::summaryRow("play_webdav_file_4_subtitles", ours, peer, "s");

    // ---- Drive item on the fake, answering at once
    DriveFake fake;
    if (!fake.ready()) return 1;
    // The fake presents a certificate from its own authority, which has to be trusted before the
    // first request; curl is given the same file through --cacert.
    URLSessionTrust::trustCertificateAuthorities(DriveFake::caCertificateFile());
    fake.route("POST", "/2/files/get_temporary_link",
               DriveFake::Response::json(R"({"link":"https://cdn.example/a.mkv"})"));
    // Sends the provider's API calls to the fake, and is set before the provider is made.
    UserDefaults::standard()->set(fake.baseURL().c_str(), DropboxFileProvider::apiHostSettingKey);
    auto drive = DropboxFileProvider::make(URLCredential(std::string(), std::string("tok")));
    auto file = DropboxFileObject::make(nlohmann::json{{"name", "a.mkv"}, {"path_display", "/a.mkv"}});
    ours.clear();
    peer.clear();
    for (int run = 0; run < kRuns; ++run) {
        auto began = Clock::now();
        // No subtitles are passed, so there are no copies to remove or count, and a returned
        // address alone makes the run valid. The bench does not open that address.
        bool ok = bench::waitFor([&](auto done) {
            SharedUtils::getPlaybackInfo(
                file, {}, {}, drive, std::nullopt,
                [done](SharedUtils::PlaybackInfo info) { done(info.url.has_value()); });
        });
        ours.push_back(ok ? seconds(began) : NAN);
        began = Clock::now();
        // A new curl process is started in each round, so its launch and TLS handshake count in
        // the peer's time.
        auto asked =
            Subprocess::run({"curl", "-s", "-o", "/dev/null", "--cacert", DriveFake::caCertificateFile(),
                             "-X", "POST", "-d", "{}", fake.url("/2/files/get_temporary_link")});
        peer.push_back(asked.exitCode == 0 ? seconds(began) : NAN);
    }
    bench::summaryRow("play_drive_item_link", ours, peer, "s");

    std::error_code ignored;
    // The published folder lies under the web server's directory, outside the temporary home, so
    // it needs its own removal.
    fs::remove_all(dir, ignored);
    fs::remove_all(home, ignored);
    return 0;
}
