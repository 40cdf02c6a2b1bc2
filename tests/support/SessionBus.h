// A private D-Bus session bus for one test, and small services on it.
//
// PrivateSessionBus starts its own dbus-daemon with a configuration of its own, listening in a
// temporary folder. While it lives, DBUS_SESSION_BUS_ADDRESS names it, so code that opens "the
// session bus" reaches it and never the desktop of the user running the tests.
#pragma once

#include "tests/support/Subprocess.h"

#include <atomic>
#include <cstdint>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class PrivateSessionBus {
public:
    PrivateSessionBus();
    ~PrivateSessionBus();
    PrivateSessionBus(const PrivateSessionBus&) = delete;
    PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

    // False when dbus-daemon could not be started (error() says why).
    bool started() const { return !address_.empty(); }
    const std::string& error() const { return error_; }
    const std::string& address() const { return address_; }

    // `busctl --address=<this bus> args...`, run on a thread of its own so that the caller can
    // keep its main loop turning while the call waits for an answer.
    std::future<Subprocess::Result> busctl(std::vector<std::string> args) const;

private:
    std::string dir_;
    std::string address_;
    std::string error_;
    std::string previousAddress_;
    bool hadPreviousAddress_ = false;
    int pid_ = -1;
};

typedef struct sd_bus sd_bus;

// A connection of its own to a bus, served on a thread of its own once set up. Subclasses set
// up their matches or objects on bus(), then call startServing(); their destructors call
// stopServing() before their members go.
class BusPeer {
public:
    explicit BusPeer(const std::string& address);
    virtual ~BusPeer();
    BusPeer(const BusPeer&) = delete;
    BusPeer& operator=(const BusPeer&) = delete;
    bool connected() const { return bus_ != nullptr; }

protected:
    sd_bus* bus() const { return bus_; }
    void startServing();
    void stopServing();

private:
    sd_bus* bus_ = nullptr;
    int wakeFd_ = -1;
    std::thread thread_;
    std::atomic<bool> stopping_{false};
};

// Records the signals that match a rule, as sd-bus's text dump of each message.
class BusSignalRecorder : public BusPeer {
public:
    BusSignalRecorder(const std::string& address, const std::string& matchRule);
    ~BusSignalRecorder() override;
    std::vector<std::string> signals() const;

private:
    mutable std::mutex mutex_;
    std::vector<std::string> signals_;
};

// A notification daemon (org.freedesktop.Notifications) that records each Notify call and
// answers it with a new id.
class RecordingNotificationService : public BusPeer {
public:
    struct Notification {
        std::string appName;
        uint32_t replacesId = 0;
        std::string icon;
        std::string summary;
        std::string body;
        std::vector<std::string> actions;
        std::vector<std::string> hintNames;
        int32_t expireTimeout = 0;
    };
    explicit RecordingNotificationService(const std::string& address);
    ~RecordingNotificationService() override;
    std::vector<Notification> notifications() const;

private:
    friend struct RecordingNotificationAccess;
    mutable std::mutex mutex_;
    std::vector<Notification> notifications_;
};

// The desktop portal's file chooser (org.freedesktop.portal.Desktop, FileChooser.OpenFile):
// records each call and answers it through its request's Response signal, with the URIs the
// test set, or as cancelled when it set none.
class FakeFileChooserPortal : public BusPeer {
public:
    struct Call {
        std::string title;
        bool directory = false;
        bool multiple = false;
        std::string currentFolder;
        std::vector<std::string> patterns;
    };
    explicit FakeFileChooserPortal(const std::string& address);
    ~FakeFileChooserPortal() override;
    void answer(std::vector<std::string> uris);
    std::vector<Call> calls() const;

private:
    friend struct FakeFileChooserAccess;
    mutable std::mutex mutex_;
    std::vector<Call> calls_;
    std::vector<std::string> uris_;
};
