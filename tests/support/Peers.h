// The loopback servers that `scripts/peers start` runs for the whole test run.
// Their addresses come from $LUMORA_PEERS_DIR/peers.env (default <source>/build/peers, the
// source tree from $LUMORA_SOURCE_DIR or the one this library was built from).
//
// A test that needs a peer calls `Peers::requireNginx()` first: when the peer is not running
// it throws, and GoogleTest fails the test with a message telling to run `scripts/peers start`.
// Missing peers are a failure, never a silent skip.
#pragma once

#include <string>

class Peers {
public:
    static std::string directory();  // where peers.env lives

    // nginx: HTTP with byte ranges and WebDAV (PUT, DELETE, MKCOL, COPY, MOVE, PROPFIND).
    static bool available();           // peers.env names nginx and its port answers
    static void requireNginx();        // throws std::runtime_error when not available()
    static std::string nginxURL();     // "http://127.0.0.1:<port>", no trailing slash
    static std::string nginxRoot();    // the folder nginx serves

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
    // reuse. Its certificate (for IP 127.0.0.1) is self-signed: vsftpdCertificate() names it.
    static bool vsftpdAvailable();
    static void requireVsftpd();        // throws std::runtime_error when not vsftpdAvailable()
    static int vsftpdPort();
    static std::string vsftpdRoot();
    static std::string vsftpdCertificate(); // PEM file

    // A value from peers.env (LUMORA_NGINX_URL, ...), empty when absent.
    static std::string value(const std::string& key);
};
