/*
 * Runs a private dbus-daemon for a test and connects small peers to it: a signal recorder, a
 * notification service and a file chooser. PrivateSessionBus spawns the daemon, learns its address
 * from a pipe and puts that address in the environment until it is destroyed. A peer connects in
 * BusPeer's constructor, registers its callbacks on the test's thread, then hands the connection
 * to a serving thread. Callbacks run on that thread and share their records with the test under
 * the peer's mutex. Serving has to stop before the records or the connection go away.
 */
#include "tests/support/SessionBus.h"

#include <systemd/sd-bus.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

// The daemon's own configuration: a session bus on a socket in `dir`, open to this user.
std::string configuration(const std::string& dir) {
    // EXTERNAL authenticates a client by the user id of its socket peer, so no secret is
    // exchanged. The own rule lets the fake services below claim well-known names such as
    // org.freedesktop.Notifications.
    return "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
           " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
           "<busconfig>\n"
           "  <type>session</type>\n"
           "  <listen>unix:path=" + dir + "/bus</listen>\n"
           "  <auth>EXTERNAL</auth>\n"
           "  <policy context=\"default\">\n"
           "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
           "    <allow eavesdrop=\"true\"/>\n"
           "    <allow own=\"*\"/>\n"
           "  </policy>\n"
           "</busconfig>\n";
}

} // namespace

// Each failure path returns with error_ set and address_ still empty, which is what started()
// tests. Members are filled in as resources are acquired, so the destructor can tell what there is
// to undo.
PrivateSessionBus::PrivateSessionBus() {
    std::string dir = (std::filesystem::temp_directory_path() / "lumora-bus-XXXXXX").string();
    if (!mkdtemp(dir.data())) {
        error_ = "no temporary folder";
        return;
    }
    // Stored only once mkdtemp has replaced the X's, so the destructor removes a folder that this
    // object really made.
    dir_ = dir;
    std::string config = dir + "/session.conf";
    // The unnamed stream is closed at the end of this statement, so the file is complete on disk
    // before the daemon is spawned and reads it.
    std::ofstream(config) << configuration(dir);

    int out[2];
    if (pipe(out) != 0) {
        error_ = "no pipe";
        return;
    }
    // The daemon prints its address on standard output once it listens: that line is the
    // signal that it is ready.
    posix_spawn_file_actions_t actions;
    // In the child, the pipe's write end becomes standard output, then both original descriptors
    // are closed. The dup2 has to come first, while out[1] is still open.
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addclose(&actions, out[1]);
    std::string configArg = "--config-file=" + config;
    const char* argv[] = {"dbus-daemon", configArg.c_str(), "--nofork", "--print-address", nullptr};
    pid_t pid = 0;
    // posix_spawnp returns the error number itself, which is why rc goes to strerror below.
    int rc = posix_spawnp(&pid, "dbus-daemon", &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent has to drop its own write end: otherwise the read loop below would wait forever,
    // instead of seeing end of file, if the daemon exits without printing a line.
    close(out[1]);
    if (rc != 0) {
        close(out[0]);
        error_ = std::string("dbus-daemon cannot start: ") + std::strerror(rc);
        return;
    }
    // Recorded before the address is read, so a daemon that prints nothing is still terminated and
    // reaped by the destructor.
    pid_ = pid;
    std::string line;
    char c;
    while (read(out[0], &c, 1) == 1 && c != '\n') line += c;
    close(out[0]);
    if (line.empty()) {
        error_ = "dbus-daemon printed no address";
        return;
    }
    address_ = line;
    if (const char* previous = std::getenv("DBUS_SESSION_BUS_ADDRESS")) {
        // The flag tells a variable that was set, even to nothing, from one that was not set. The
        // value is copied because setenv below may invalidate the pointer from getenv.
        hadPreviousAddress_ = true;
        previousAddress_ = previous;
    }
    setenv("DBUS_SESSION_BUS_ADDRESS", address_.c_str(), 1);
}

PrivateSessionBus::~PrivateSessionBus() {
    if (hadPreviousAddress_) setenv("DBUS_SESSION_BUS_ADDRESS", previousAddress_.c_str(), 1);
    else unsetenv("DBUS_SESSION_BUS_ADDRESS");
    // Waiting after SIGTERM reaps the child and makes sure the daemon is gone before its folder is
    // deleted.
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        int status = 0;
        waitpid(pid_, &status, 0);
    }
    if (!dir_.empty()) {
        // With an error_code, a failed removal is ignored rather than thrown out of the
        // destructor.
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
}

// For {"list"} the command is busctl --address=<address> list. The lambda owns a copy of the
// arguments and does not use this object. The future comes from std::async, so destroying it waits
// for the command to finish.
std::future<Subprocess::Result> PrivateSessionBus::busctl(std::vector<std::string> args) const {
    args.insert(args.begin(), {"busctl", "--address=" + address_});
    return std::async(std::launch::async, [args] { return Subprocess::run(args); });
}

// ---- Peers ---------------------------------------------------------------------------------------

BusPeer::BusPeer(const std::string& address) {
    sd_bus* bus = nullptr;
    if (sd_bus_new(&bus) < 0) return;
    // Being a bus client makes sd-bus send the Hello call that gives the connection its unique
    // name. If a step fails, bus_ stays null and connected() reports false.
    if (sd_bus_set_address(bus, address.c_str()) < 0 || sd_bus_set_bus_client(bus, 1) < 0 || sd_bus_start(bus) < 0) {
        sd_bus_unref(bus);
        return;
    }
    bus_ = bus;
    wakeFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
}

BusPeer::~BusPeer() {
    // Does nothing if a subclass destructor has already joined the thread. The connection may be
    // flushed and closed here only because no other thread is using it any more.
    stopServing();
    if (bus_) sd_bus_flush_close_unref(bus_);
    if (wakeFd_ >= 0) close(wakeFd_);
}

// From here the connection belongs to the thread, as an sd_bus object must not be used by two
// threads at once. A second call, or a call without a connection, does nothing.
void BusPeer::startServing() {
    if (!bus_ || thread_.joinable()) return;
    thread_ = std::thread([this] {
        while (!stopping_) {
            int r;
            // sd_bus_process handles at most one step per call and returns 0 when nothing is left,
            // so it is drained before sleeping. An error ends the thread, which stays joinable for
            // stopServing().
            while ((r = sd_bus_process(bus_, nullptr)) > 0) {
            }
            if (r < 0) return;
            sd_bus_flush(bus_);
            // Sleeps with no timeout until the bus has traffic or stopServing() writes to wakeFd_.
            pollfd fds[2] = {{sd_bus_get_fd(bus_), short(sd_bus_get_events(bus_)), 0}, {wakeFd_, POLLIN, 0}};
            poll(fds, 2, -1);
        }
    });
}

void BusPeer::stopServing() {
    if (!thread_.joinable()) return;
    // The flag is set before the write, so the woken thread sees it. The eventfd keeps its count,
    // so a write that lands just before poll still makes poll return at once.
    stopping_ = true;
    uint64_t one = 1;
    [[maybe_unused]] auto n = write(wakeFd_, &one, sizeof one);
    thread_.join();
}

// ---- Signal recorder -----------------------------------------------------------------------------

BusSignalRecorder::BusSignalRecorder(const std::string& address, const std::string& matchRule) : BusPeer(address) {
    if (!connected()) return;
    // Captures nothing, so it converts to the C callback sd-bus expects; the recorder arrives
    // through userdata.
    auto record = [](sd_bus_message* m, void* userdata, sd_bus_error*) -> int {
        auto* self = static_cast<BusSignalRecorder*>(userdata);
        char* text = nullptr;
        size_t size = 0;
        FILE* f = open_memstream(&text, &size);
        sd_bus_message_dump(m, f, 0);
        // open_memstream guarantees text and size only after a flush or close, so the stream is
        // closed before they are read. The buffer is then ours to free.
        fclose(f);
        std::lock_guard lock(self->mutex_);
        self->signals_.emplace_back(text, size);
        free(text);
        // Zero lets sd-bus go on to offer the message to other handlers.
        return 0;
    };
    // Synchronous, so that no signal sent after construction is missed.
    sd_bus_add_match(bus(), nullptr, matchRule.c_str(), record, this);
    // Comes after the match is added, since that call uses the connection from this thread.
    startServing();
}

// Waiting for ~BusPeer would be too late: mutex_ and signals_ are destroyed before it runs, while
// the callback could still be using them.
BusSignalRecorder::~BusSignalRecorder() { stopServing(); }

std::vector<std::string> BusSignalRecorder::signals() const {
    std::lock_guard lock(mutex_);
    return signals_;
}

// ---- Notification service -----------------------------------------------------------------------

namespace {

// Declared early because the table below names it, while its body needs
// RecordingNotificationAccess, which is defined after the table.
int notify(sd_bus_message* m, void* userdata, sd_bus_error*);

int capabilities(sd_bus_message* m, void*, sd_bus_error*) {
    // An array in sd-bus's variadic form is its element count followed by the elements, so 2 must
    // match the number of strings.
    return sd_bus_reply_method_return(m, "as", 2, "body", "actions");
}

int serverInformation(sd_bus_message* m, void*, sd_bus_error*) {
    return sd_bus_reply_method_return(m, "ssss", "recording", "lumora tests", "1", "1.2");
}

int closeNotification(sd_bus_message* m, void*, sd_bus_error*) { return sd_bus_reply_method_return(m, ""); }

// sd-bus checks a call's signature against this table before it runs a handler. The Notify
// signature is therefore also the order in which notify() must read its arguments.
const sd_bus_vtable kNotificationsVtable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("Notify", "susssasa{sv}i", "u", notify, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("GetCapabilities", "", "as", capabilities, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("GetServerInformation", "", "ssss", serverInformation, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("CloseNotification", "u", "", closeNotification, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_VTABLE_END,
};

// Reading returns 0 at the end of the array and a negative value on error. The strings point into
// the message, so they are copied.
int readStrings(sd_bus_message* m, std::vector<std::string>& out) {
    int r = sd_bus_message_enter_container(m, 'a', "s");
    if (r < 0) return r;
    const char* s = nullptr;
    while ((r = sd_bus_message_read(m, "s", &s)) > 0) out.emplace_back(s);
    if (r < 0) return r;
    return sd_bus_message_exit_container(m);
}

} // namespace

// A named struct that the header can declare a friend, which gives the file-local notify() a way
// to the private list.
struct RecordingNotificationAccess {
    static void add(RecordingNotificationService& service, RecordingNotificationService::Notification n,
                    uint32_t& id) {
        std::lock_guard lock(service.mutex_);
        service.notifications_.push_back(std::move(n));
        // The id is the count after adding, so the first notification gets 1 and the third gets 3.
        // Entries are not removed, so ids do not repeat, and a call with replacesId set also gets
        // a new one.
        id = uint32_t(service.notifications_.size());
    }
};

namespace {

// Reads the whole call before recording it, so a malformed message leaves no partial entry. A
// negative return makes sd-bus answer with an error.
int notify(sd_bus_message* m, void* userdata, sd_bus_error*) {
    RecordingNotificationService::Notification n;
    const char *app = nullptr, *icon = nullptr, *summary = nullptr, *body = nullptr;
    int r = sd_bus_message_read(m, "susss", &app, &n.replacesId, &icon, &summary, &body);
    if (r < 0) return r;
    n.appName = app, n.icon = icon, n.summary = summary, n.body = body;
    if ((r = readStrings(m, n.actions)) < 0) return r;
    if ((r = sd_bus_message_enter_container(m, 'a', "{sv}")) < 0) return r;
    while ((r = sd_bus_message_enter_container(m, 'e', "sv")) > 0) {
        const char* name = nullptr;
        if ((r = sd_bus_message_read(m, "s", &name)) < 0) return r;
        n.hintNames.emplace_back(name);
        // Only the hint's name is kept, but its value must still be consumed before the entry can
        // be left.
        if ((r = sd_bus_message_skip(m, "v")) < 0) return r;
        if ((r = sd_bus_message_exit_container(m)) < 0) return r;
    }
    // The loop ends on 0 at the end of the hints or on a negative error; only the first may go on
    // to leave the array.
    if (r < 0 || (r = sd_bus_message_exit_container(m)) < 0) return r;
    if ((r = sd_bus_message_read(m, "i", &n.expireTimeout)) < 0) return r;
    uint32_t id = 0;
    RecordingNotificationAccess::add(*static_cast<RecordingNotificationService*>(userdata), std::move(n), id);
    return sd_bus_reply_method_return(m, "u", id);
}

} // namespace

RecordingNotificationService::RecordingNotificationService(const std::string& address) : BusPeer(address) {
    if (!connected()) return;
    sd_bus_add_object_vtable(bus(), nullptr, "/org/freedesktop/Notifications", "org.freedesktop.Notifications",
                             kNotificationsVtable, this);
    // The name is requested last and synchronously: when the constructor returns, a caller that
    // finds the name also finds the object behind it.
    sd_bus_request_name(bus(), "org.freedesktop.Notifications", 0);
    startServing();
}

RecordingNotificationService::~RecordingNotificationService() { stopServing(); }

std::vector<RecordingNotificationService::Notification> RecordingNotificationService::notifications() const {
    std::lock_guard lock(mutex_);
    return notifications_;
}

// ---- File chooser portal -------------------------------------------------------------------------

struct FakeFileChooserAccess {
    // Reads the title and options, records the call, replies with the request's object path, then
    // sends the outcome as a Response signal from that path.
    static int openFile(sd_bus_message* m, void* userdata, sd_bus_error*) {
        auto* self = static_cast<FakeFileChooserPortal*>(userdata);
        const char* parent = nullptr;
        const char* title = nullptr;
        if (sd_bus_message_read(m, "ss", &parent, &title) < 0) return -EINVAL;
        FakeFileChooserPortal::Call call;
        call.title = title ? title : "";
        std::string token;
        sd_bus_message_enter_container(m, 'a', "{sv}");
        while (sd_bus_message_enter_container(m, 'e', "sv") > 0) {
            const char* key = nullptr;
            sd_bus_message_read(m, "s", &key);
            const std::string name = key ? key : "";
            // An int, because sd-bus writes a D-Bus boolean through an int pointer; a bool would
            // be too small.
            int flag = 0;
            if (name == "handle_token") {
                const char* value = nullptr;
                sd_bus_message_read(m, "v", "s", &value);
                token = value ? value : "";
            } else if (name == "directory" || name == "multiple" || name == "modal") {
                sd_bus_message_read(m, "v", "b", &flag);
                if (name == "directory") call.directory = flag;
                if (name == "multiple") call.multiple = flag;
            } else if (name == "current_folder") {
                sd_bus_message_enter_container(m, 'v', "ay");
                const void* bytes = nullptr;
                size_t size = 0;
                sd_bus_message_read_array(m, 'y', &bytes, &size);
                // The folder arrives as bytes with a closing NUL, which is dropped: the 5 bytes of
                // "/tmp" plus NUL become 4 characters.
                if (size > 0) call.currentFolder.assign(static_cast<const char*>(bytes), size - 1);
                sd_bus_message_exit_container(m);
            } else if (name == "filters") {
                sd_bus_message_enter_container(m, 'v', "a(sa(us))");
                sd_bus_message_enter_container(m, 'a', "(sa(us))");
                // Each filter is a name and a list of (kind, pattern) pairs. Names and kinds are
                // read only to move on: a filter with (0, "*.png") and (1, "image/png") adds both
                // strings to patterns.
                while (sd_bus_message_enter_container(m, 'r', "sa(us)") > 0) {
                    const char* filterName = nullptr;
                    sd_bus_message_read(m, "s", &filterName);
                    sd_bus_message_enter_container(m, 'a', "(us)");
                    uint32_t kind = 0;
                    const char* pattern = nullptr;
                    while (sd_bus_message_read(m, "(us)", &kind, &pattern) > 0)
                        call.patterns.emplace_back(pattern);
                    // Leaves the pair list, then the filter's struct; the two exits after the loop
                    // leave the filter array and its variant.
                    sd_bus_message_exit_container(m);
                    sd_bus_message_exit_container(m);
                }
                sd_bus_message_exit_container(m);
                sd_bus_message_exit_container(m);
            } else {
                // Unknown options are stepped over, so that the entry is fully read when it is
                // left below.
                sd_bus_message_skip(m, "v");
            }
            sd_bus_message_exit_container(m);
        }
        sd_bus_message_exit_container(m);

        // A portal client can work out the request path in advance from its unique name and token.
        // The leading colon is dropped and dots become underscores: ":1.42" with token "t1" gives
        // a path ending in "/1_42/t1".
        std::string sender = sd_bus_message_get_sender(m) + 1;
        for (auto& c : sender)
            if (c == '.') c = '_';
        const std::string path = "/org/freedesktop/portal/desktop/request/" + sender + "/" + token;
        std::vector<std::string> uris;
        {
            // The answer is copied so that the lock is not held while messages are built and sent.
            std::lock_guard lock(self->mutex_);
            self->calls_.push_back(call);
            uris = self->uris_;
        }
        // The reply goes out before the signal, so the caller has the request's path when the
        // Response arrives.
        int r = sd_bus_reply_method_return(m, "o", path.c_str());
        if (r < 0) return r;
        sd_bus* bus = sd_bus_message_get_bus(m);
        sd_bus_message* signal = nullptr;
        if (sd_bus_message_new_signal(bus, &signal, path.c_str(), "org.freedesktop.portal.Request", "Response") < 0)
            return 0;
        // Response code 0 means success and 1 means the user cancelled; with 1 the results
        // dictionary stays empty.
        sd_bus_message_append(signal, "u", uris.empty() ? 1u : 0u);
        sd_bus_message_open_container(signal, 'a', "{sv}");
        if (!uris.empty()) {
            // sd-bus takes a null-terminated array of char pointers. These point into uris, which
            // must stay unchanged until they have been appended.
            std::vector<char*> list;
            for (auto& uri : uris)
                list.push_back(uri.data());
            list.push_back(nullptr);
            sd_bus_message_open_container(signal, 'e', "sv");
            sd_bus_message_append(signal, "s", "uris");
            sd_bus_message_open_container(signal, 'v', "as");
            sd_bus_message_append_strv(signal, list.data());
            sd_bus_message_close_container(signal);
            sd_bus_message_close_container(signal);
        }
        sd_bus_message_close_container(signal);
        sd_bus_send(bus, signal, nullptr);
        sd_bus_message_unref(signal);
        // A positive result tells sd-bus that the call is handled; the reply has already been
        // sent.
        return 1;
    }
};

namespace {
const sd_bus_vtable kFileChooserVtable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("OpenFile", "ssa{sv}", "o", FakeFileChooserAccess::openFile, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_VTABLE_END,
};
} // namespace

FakeFileChooserPortal::FakeFileChooserPortal(const std::string& address) : BusPeer(address) {
    if (!connected()) return;
    sd_bus_add_object_vtable(bus(), nullptr, "/org/freedesktop/portal/desktop", "org.freedesktop.portal.FileChooser",
                             kFileChooserVtable, this);
    sd_bus_request_name(bus(), "org.freedesktop.portal.Desktop", 0);
    startServing();
}

FakeFileChooserPortal::~FakeFileChooserPortal() { stopServing(); }

// The answer stays in force for later calls until it is replaced; an empty list makes them end as
// cancelled.
void FakeFileChooserPortal::answer(std::vector<std::string> uris) {
    std::lock_guard lock(mutex_);
    uris_ = std::move(uris);
}

std::vector<FakeFileChooserPortal::Call> FakeFileChooserPortal::calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}
