// Copying 1,000 side files (NFO and JPEG, 2 to 200 KB) into the copy folder, from nginx's
// WebDAV share against one curl process fetching the same files, from nginx over https as a
// drive's download host (each file's listed link, the drive's token sent along) against one
// curl process over https, and from smbd against one smbclient `mget`, in the same run.
// Prints the ratios (Lumora over the tool) into the summary.

#include "ArdoFileProvider/Core/FileObject.h"
#include "ArdoFileProvider/Drives/GoogleDriveFileObject.h"
#include "ArdoFileProvider/Drives/GoogleDriveFileProvider.h"
#include "ArdoFileProvider/SMB/SMBFileProvider.h"
#include "ArdoFileProvider/WebDAV/WebDAVFileProvider.h"
#include "Corvane_iOS/Scraper/LocalScrapperDownload.h"
#include "Platform/Foundation/URLSessionTrust.h"
#include "Platform/Foundation/UUID.h"
#include "Platform/Foundation/UserDefaults.h"
#include "bench/BenchHome.h"
#include "bench/BenchSummary.h"
#include "bench/BenchWait.h"
#include "tests/support/Peers.h"
#include "tests/support/SmbPeer.h"
#include "tests/support/Subprocess.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <random>
#include <unistd.h>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Writes one set of a thousand files, then times three rounds of downloadFileToLocal over it for
// each transport, each round followed by the matching tool on the same files. The list of names
// ties the parts together: its order gives the object paths, the links and the numbered files that
// curl writes. The first curl round's output in the home folder is later the source for the SMB
// share, so that folder has to outlive the published one. A round that counts as failed is stored
// as NAN, so the two lists behind a row stay paired round by round.
int main() {
    if (!bench::requirePeers("side_file_copies", [] { Peers::requireNginx(); })) return 1;
    const std::string name = "bench-sidefiles-" + std::to_string(getpid());
    const fs::path home = fs::temp_directory_path() / (name + "-home");
    fs::create_directories(home);
    // Set before the providers, the copies and the defaults below are first used, so that code
    // looking up this variable gets the bench's own folder. The 1 replaces a value already in the
    // environment.
    setenv("LUMORA_HOME", home.c_str(), 1);
    const fs::path root = fs::path(Peers::publishDirectory()) / name;
    fs::create_directories(root / "Films");
    // The fixed seed repeats the same sequence of sizes in every run of the bench built with the
    // same standard library, so the amount copied stays comparable.
    std::mt19937 random(79);
    std::uniform_int_distribution<size_t> size(2 * 1024, 200 * 1024);
    std::vector<std::string> names;
    for (int i = 0; i < 1000; ++i) {
        names.push_back("Film " + std::to_string(i) + (i % 2 ? ".nfo" : "-poster.jpg"));
        // The temporary stream closes at the end of this statement, so each file is complete
        // before anything is served. Contents are one repeated letter: i = 27 gives 'b'.
        std::ofstream(root / "Films" / names.back(), std::ios::binary) << std::string(size(random), 'a' + i % 26);
    }
    const std::string base = Peers::publishDirectoryURL() + "/" + name;
    auto provider = WebDAVFileProvider::make(*URL::string(base + "/"), std::nullopt);

    std::vector<double> ours, curl;
    for (int run = 0; run < 3; ++run) {
        // Each round passes a new id, so no round asks for a file under an id that an earlier one
        // used.
        const UUID source;
        auto began = Clock::now();
        size_t copied = 0;
        for (const auto& file : names) {
            auto object = std::make_shared<FileObject>(std::nullopt, file, "/Films/" + file);
            object->setType(URLFileResourceType::regular);
            object->setRealPath("/Films/" + file);
            // has_value() adds 1 for a copy that succeeded and 0 otherwise. With 999 of 1000
            // copied the round below becomes NAN, since a round that skipped work would look too
            // fast.
            copied += downloadFileToLocal(source, FileSourceProviderType::WebDAV, object, provider).has_value();
        }
        ours.push_back(copied == names.size() ? bench::seconds(began) : NAN);

        const fs::path out = home / ("curl-" + std::to_string(run));
        fs::create_directories(out);
        std::vector<std::string> argv{"curl", "-s", "-f"};
        // Every URL needs its own -o. The output is named by index, not by file name, and the SMB
        // part relies on that: names[5] lands in curl-0/5.
        for (size_t i = 0; i < names.size(); ++i) {
            argv.push_back("-o");
            argv.push_back((out / std::to_string(i)).string());
            std::string encoded;
            // Escaping spaces is enough because the generated names otherwise hold only letters,
            // digits, hyphens and dots: "Film 3.nfo" becomes "Film%203.nfo".
            for (char c : names[i])
                encoded += c == ' ' ? std::string("%20") : std::string(1, c);
            argv.push_back(base + "/Films/" + encoded);
        }
        began = Clock::now();
        auto fetched = Subprocess::run(argv);
        curl.push_back(fetched.exitCode == 0 ? bench::seconds(began) : NAN);
    }
    bench::summaryRow("side_file_copies_webdav_1000", ours, curl, "s");

    // The same files from nginx's https listener as a drive's download host: the drive's API
    // host set to it, so the token goes along as it does to the real drive.
    std::vector<double> driveOurs, driveCurl;
    // The https listener is checked against the test authority, so this process has to trust it
    // before the first drive copy.
    if (URLSessionTrust::trustCertificateAuthorities(Peers::testCertificateAuthority())) {
        UserDefaults::standard()->set(Peers::nginxHttpsURL().c_str(), GoogleDriveFileProvider::apiHostSettingKey);
        auto drive = GoogleDriveFileProvider::make(URLCredential(std::string(), std::string("bench-token")));
        // Relies on base beginning with nginxURL(): if that is 21 characters long, the path from
        // index 21 on is put behind the https address.
        const std::string httpsBase = Peers::nginxHttpsURL() + base.substr(Peers::nginxURL().size());
        auto encoded = [](const std::string& text) {
            std::string out;
            for (char c : text)
                out += c == ' ' ? std::string("%20") : std::string(1, c);
            return out;
        };
        for (int run = 0; run < 3; ++run) {
            const UUID source;
            auto began = Clock::now();
            size_t copied = 0;
            for (const auto& file : names) {
                auto object = GoogleDriveFileObject::make(nlohmann::json{{"name", file}, {"id", "id-" + file}},
                                                          *URL::string("https://www.googleapis.com/drive/v3/files"),
                                                          "/Films");
                // The id above is made up; this link is what points at the published file. It goes
                // in as a URL, hence the escaping.
                object->setDownloadURL(httpsBase + "/Films/" + encoded(file));
                copied +=
                    downloadFileToLocal(source, FileSourceProviderType::GoogleDrive, object, drive).has_value();
            }
            driveOurs.push_back(copied == names.size() ? bench::seconds(began) : NAN);

            const fs::path out = home / ("curl-https-" + std::to_string(run));
            fs::create_directories(out);
            // curl gets the same authority and the same token, so both sides check the certificate
            // and send the header.
            std::vector<std::string> argv{"curl", "-s", "-f", "--cacert", Peers::testCertificateAuthority(),
                                          "-H", "Authorization: Bearer bench-token"};
            for (size_t i = 0; i < names.size(); ++i) {
                argv.push_back("-o");
                argv.push_back((out / std::to_string(i)).string());
                argv.push_back(httpsBase + "/Films/" + encoded(names[i]));
            }
            began = Clock::now();
            auto fetched = Subprocess::run(argv);
            driveCurl.push_back(fetched.exitCode == 0 ? bench::seconds(began) : NAN);
        }
        // Removed before the synchronize below, so that the override is not among the settings
        // written out.
        UserDefaults::standard()->removeObject(GoogleDriveFileProvider::apiHostSettingKey);
        // Written now, while the bench's home still exists.
        UserDefaults::standard()->synchronize();
    }
    bench::summaryRow("side_file_copies_drive_1000", driveOurs, driveCurl, "s");
    std::error_code ignored;
    // Both nginx parts are done, and the SMB part reads curl-0 instead of this folder. With the
    // error code, a failed removal does not throw.
    fs::remove_all(root, ignored);

    // The same files on smbd.
    std::vector<double> smbOurs, smbTool;
    if (SmbPeer::available()) {
        SmbPeer::isolateHome();
        auto folder = SmbPeer::makeFolder();
        // The loop variable must stay a reference: its address minus names.data() is the file's
        // index, which is its name in curl-0. A copy of the string would have an unrelated
        // address.
        for (const auto& file : names)
            fs::copy_file(home / "curl-0" / std::to_string(&file - names.data()), fs::path(folder.local) / file);
        auto smb = SMBFileProvider::make(*URL::string(SmbPeer::url()),
                                         URLCredential(SmbPeer::user(), SmbPeer::password()));
        // A null provider short-circuits to false, and without a connection the loop below makes
        // no rounds. Connecting happens before the clock starts.
        bool connected = smb && bench::waitFor([&](auto done) {
            smb->connectShare("media", [done](bool ok, std::optional<NSError>) { done(ok); });
        });
        for (int run = 0; connected && run < 3; ++run) {
            const UUID source;
            auto began = Clock::now();
            size_t copied = 0;
            for (const auto& file : names) {
                auto object = std::make_shared<FileObject>(std::nullopt, file, folder.path + "/" + file);
                object->setType(URLFileResourceType::regular);
                object->setRealPath(folder.path + "/" + file);
                copied += downloadFileToLocal(source, FileSourceProviderType::SMB, object, smb).has_value();
            }
            smbOurs.push_back(copied == names.size() ? bench::seconds(began) : NAN);

            const fs::path out = home / ("smbclient-" + std::to_string(run));
            fs::create_directories(out);
            began = Clock::now();
            // With prompting off, mget fetches the files without asking about each one; lcd picks
            // the local target and cd the folder on the share.
            auto fetched = SmbPeer::smbclient("media", "prompt OFF; lcd " + out.string() + "; cd " +
                                                           folder.path + "; mget *");
            // Taken before the entries are counted, so that reading the folder is not part of the
            // tool's time.
            const double took = bench::seconds(began);
            // The folder is new for each round, so its entries are this round's files. The time
            // counts only with exit code 0 and all 1000 present.
            auto got = std::distance(fs::directory_iterator(out), fs::directory_iterator());
            smbTool.push_back(fetched.exitCode == 0 && got == static_cast<long>(names.size()) ? took : NAN);
        }
        bench::summaryRow("side_file_copies_smb_1000", smbOurs, smbTool, "s");
    }
    fs::remove_all(home, ignored);
    return 0;
}
