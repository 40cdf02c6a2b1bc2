// An Avahi daemon for one test, on a D-Bus bus of its own, inside a network namespace of its
// own with one veth pair (192.0.2.1 and .2, a documentation range): its multicast never
// reaches the machine's interfaces. The bus listens at the path that DBUS_SYSTEM_BUS_ADDRESS
// already names (the test main points it at a folder of the test program's own), so the test's
// process, outside the namespace, talks to the daemon through it. The address never changes:
// libdbus reads it once per process, so a peer on a new path would be out of reach of every
// client after the first. One peer at a time per process. Needs root (CI runs as root); a
// namespace that cannot be made is an error, not a reason to skip.
#pragma once

#include <string>
#include <vector>

class AvahiPeer {
public:
    AvahiPeer();
    ~AvahiPeer();
    AvahiPeer(const AvahiPeer&) = delete;
    AvahiPeer& operator=(const AvahiPeer&) = delete;

    // False when the daemon is not up (error() says why, with its log).
    bool started() const { return started_; }
    const std::string& error() const { return error_; }
    const std::string& busAddress() const { return address_; }

    // `avahi-publish -s NAME TYPE PORT`, kept running until the peer ends; true once the
    // daemon has established the service.
    bool publish(const std::string& name, const std::string& type, int port);
    // Ends the daemon early, as when it stops under a running client.
    void stopDaemon();

private:
    std::string log() const;
    std::string dir_;
    std::string address_;
    std::string socket_;
    std::string error_;
    bool started_ = false;
    int daemonPid_ = -1;
    int busPid_ = -1;
    std::vector<int> publishers_;
};
