// The loopback servers that `scripts/peers start` runs for the whole test run.
// Their addresses come from $LUMORA_PEERS_DIR/peers.env (default <source>/build/peers, the
// source tree from $LUMORA_SOURCE_DIR or the one this library was built from).
//
// A test that needs a peer calls `Peers::requireNginx()` first: when the peer is not running
// it throws, and GoogleTest fails the test with a message telling to run `scripts/peers start`.
// Missing peers are a failure, never a silent skip.
#pragma once

#include <string>
#include <vector>

class Peers {
public:
    static std::string directory(); // where peers.env lives

    // nginx: HTTP with byte ranges and WebDAV (PUT, DELETE, MKCOL, COPY, MOVE, PROPFIND).
    static bool available();        // peers.env names nginx and its port answers
    static void requireNginx();     // throws std::runtime_error when not available()
    static std::string nginxURL();  // "http://127.0.0.1:<port>", no trailing slash
    static std::string nginxRoot(); // the folder nginx serves

    // Copies `localFile` into a folder of this process inside nginx's root, as `nameInRoot`
    // (default: its base name; a name used before by this process gets a numbered suffix),
    // mode 0644, and returns its URL (path percent-encoded). Calls requireNginx().
    // The folder is removed when the process exits normally.
    static std::string publish(const std::string& localFile, const std::string& nameInRoot = {});

    // This process's own folder inside nginx's root (created on first use) and its URL,
    // for tests that lay out a tree (WebDAV listings). Ends without a slash.
    static std::string publishDirectory();
    static std::string publishDirectoryURL();

    // A video-on-demand HLS playlist ("index.m3u8", 320x240 at 25 fps with a 48 kHz tone) of
    // `seconds` in segments of `segmentSeconds`, made by ffmpeg's hls muxer in `folderName`
    // of this process's folder. Returns the playlist's URL; throws when ffmpeg fails.
    static std::string publishHlsPlaylist(const std::string& folderName, int seconds, int segmentSeconds);

    // vsftpd: FTP and explicit FTPS (AUTH TLS) on 127.0.0.1, anonymous logins (any password)
    // rooted at vsftpdRoot(), passive data connections, TLS sessions that data connections must
    // reuse. Anonymous writes only inside vsftpdRoot() + "/writable". Its certificate names
    // 127.0.0.1 and localhost, signed by testCertificateAuthority().
    static bool vsftpdAvailable();
    static void requireVsftpd(); // throws std::runtime_error when not vsftpdAvailable()
    static int vsftpdPort();
    static std::string vsftpdRoot();

    // The PEM file of the authority that signed the TLS servers' certificates, made once per
    // peers directory: a client trusts the servers by trusting it ($SSL_CERT_FILE, curl --cacert).
    static std::string testCertificateAuthority();

    // proftpd: MLSD and MLST, EPSV, explicit TLS on proftpdPort() and TLS from the first byte on
    // proftpdImplicitTLSPort(); anonymous logins (any password) rooted at proftpdRoot(), which
    // the server may write (SITE CPFR/CPTO, SITE SYMLINK and SITE RMDIR too). Its certificate
    // names 127.0.0.1 and localhost; proftpdOtherNamePort() serves the same root with explicit
    // TLS and a certificate the same authority signed for "elsewhere.invalid" only.
    static bool proftpdAvailable();
    static void requireProftpd(); // throws std::runtime_error when not proftpdAvailable()
    static int proftpdPort();
    static int proftpdImplicitTLSPort();
    static std::string proftpdRoot();
    static int proftpdOtherNamePort();

    // The login of nginx's authenticated location and apache2's Digest location.
    static std::string davUser();
    static std::string davPassword();
    // nginx's whole root behind Basic authentication: nginxAuthURL() + "/<name>" serves
    // nginxRoot() + "/<name>". No trailing slash.
    static std::string nginxAuthURL();
    // nginxRoot() without a login, sent at 256 KiB/s after the first 64 KiB.
    // Its log: one line per request, "<uri> status=<code> range="<Range>" if_range="<If-Range>" bytes=<n>".
    static std::string nginxSlowURL();
    static std::string nginxSlowLog();
    // Behind the same login, every "<name>" redirects (302) to nginxSecondURL() + "/<name>":
    // a second server on another port serving nginxRoot() without a login (GET, and PROPFIND
    // for WebDAV listings), whose log
    // (nginxSecondLog()) has one line per request:
    // "<uri> auth=\"<Authorization header>\" agent=\"<User-Agent header>\"".
    static std::string nginxAuthRedirectURL();
    // Behind the same login, every "<path>" redirects (302) to "http://<host>:<port>/<path>",
    // a server of the test's own on another loopback address (127.0.0.x only).
    static std::string nginxAuthRedirectToURL(const std::string& host, int port);
    static std::string nginxSecondURL();
    static std::string nginxSecondLog();
    // nginxRoot() over https without a login, with a certificate for 127.0.0.1 signed by
    // testCertificateAuthority(); its log has lines of the second server's form.
    static std::string nginxHttpsURL();
    static std::string nginxHttpsLog();

    // The https server as the TMDB image host and as its mirror, for the settings
    // "tmdbImageHost" and "tmdbImageMirrorHost": two names of the same server ("localhost:<port>"
    // and "127.0.0.1:<port>"), which its log tells apart by the line's closing host="<name>".
    // A TMDB image path "/<folder>/<name>" of size <size> is served from
    // nginxRoot() + "/t/p/<size>/<folder>/<name>". Throw the peers' message without the listener.
    static std::string tmdbImageHost();
    static std::string tmdbImageMirrorHost();
    // Copies `localFile` under every given TMDB size ("w400", "original", ...) into this
    // process's folder and returns its TMDB image path ("/<process folder>/<name>").
    static std::string publishTmdbImage(const std::string& localFile, const std::string& name,
                                        const std::vector<std::string>& sizes);
    // The https log's lines for one TMDB image path at one size, by the host each named.
    static std::vector<std::string> tmdbImageRequestHosts(const std::string& sizeWord, const std::string& path);

    // apache2 with mod_dav: the second WebDAV dialect ("lp1:" prefixes, ETags, ISO creation
    // dates, Depth infinity refused). Its workers run as www-data: what a test lays out in
    // apacheDirectory() must be made writable for them with shareWithApache().
    static bool apacheAvailable();
    static void requireApache();    // throws std::runtime_error when not apacheAvailable()
    static std::string apacheURL(); // "http://127.0.0.1:<port>", no trailing slash
    static std::string apacheRoot();
    // The same tree behind Digest authentication (davUser(), davPassword()).
    static std::string apacheDigestURL();
    // The same tree where PROPFIND answers Depth infinity.
    static std::string apacheDeepURL();
    // This process's folder in apache2's root (created on first use, removed at exit) and
    // its path in URLs ("/<name>"). Calls requireApache().
    static std::string apacheDirectory();
    static std::string apacheDirectoryPath();
    // Everything below `path` readable and writable by the server's workers.
    static void shareWithApache(const std::string& path);

    // PostgreSQL 15 on 127.0.0.1 with TLS (a certificate of testCertificateAuthority()): the
    // role's URL without a password ("postgresql://lumora@127.0.0.1:<port>/postgres") and the
    // 0600 libpq password file that holds it. Tests make and drop their own databases.
    static bool postgresAvailable();
    static void requirePostgres(); // throws std::runtime_error when not postgresAvailable()
    static std::string postgresURL();
    static std::string postgresPasswordFile();
    static int postgresPort();

    // A value from peers.env (LUMORA_NGINX_URL, ...), empty when absent.
    static std::string value(const std::string& key);
};
