/*
 * Asks the desktop portal for files over a private connection to the session bus and waits for its
 * answer on a separate thread. ask() subscribes to the Response signal, sends OpenFile, then runs
 * the bus by hand until onResponse() has filled a Response on its stack; open() carries the result
 * back to the main queue. Failures up to the portal's reply give no value, so the caller can show
 * its own list, while later ones give an empty list and count as a cancel.
 */
#include "Platform/UIKit/DesktopFileChooser.h"

#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Foundation/UUID.h"

#include <systemd/sd-bus.h>

#include <atomic>
#include <memory>
#include <thread>

namespace {

// Atomic because it may be read and set from different threads. open() does not look at it, so
// callers check isEnabled() themselves.
std::atomic<bool> enabled{false};

struct BusCloser {
    void operator()(sd_bus* bus) const { sd_bus_flush_close_unref(bus); }
};
struct MessageUnref {
    void operator()(sd_bus_message* m) const { sd_bus_message_unref(m); }
};
using Bus = std::unique_ptr<sd_bus, BusCloser>;
using Message = std::unique_ptr<sd_bus_message, MessageUnref>;

// What the portal's Response signal carried.
struct Response {
    bool arrived = false;
    // Stays non-zero when the signal's code cannot be read, so a malformed answer ends as "nothing
    // chosen".
    uint32_t code = 2;
    std::vector<std::string> uris;
};

// Runs inside sd_bus_process() on the thread that waits in ask(), so the Response needs no lock.
int onResponse(sd_bus_message* m, void* userdata, sd_bus_error*) {
    auto* response = static_cast<Response*>(userdata);
    // Set before any parsing: even a message that cannot be read must end the wait loop in ask().
    response->arrived = true;
    if (sd_bus_message_read(m, "u", &response->code) < 0) return 0;
    if (sd_bus_message_enter_container(m, 'a', "{sv}") < 0) return 0;
    while (sd_bus_message_enter_container(m, 'e', "sv") > 0) {
        const char* key = nullptr;
        sd_bus_message_read(m, "s", &key);
        // The variant is entered only if it holds a string array. Otherwise the value is skipped
        // whole, which keeps the read position right for the next entry.
        if (key && std::string(key) == "uris" && sd_bus_message_enter_container(m, 'v', "as") > 0) {
            char** uris = nullptr;
            // The read hands over an allocated array of allocated strings, so each string and then
            // the array itself are freed here.
            if (sd_bus_message_read_strv(m, &uris) >= 0 && uris) {
                for (char** u = uris; *u; ++u) {
                    response->uris.emplace_back(*u);
                    free(*u);
                }
                free(uris);
            }
            sd_bus_message_exit_container(m);
        } else {
            sd_bus_message_skip(m, "v");
        }
        sd_bus_message_exit_container(m);
    }
    return 0;
}

// The OpenFile call and its wait, on a thread of its own: the user may take minutes.
std::optional<std::vector<URL>> ask(const DesktopFileChooser::Options& options) {
    sd_bus* raw = nullptr;
    if (sd_bus_open_user(&raw) < 0) return std::nullopt;
    Bus bus(raw);
    const char* unique = nullptr;
    if (sd_bus_get_unique_name(bus.get(), &unique) < 0 || !unique) return std::nullopt;
    // The request's object path is known before the call, so that its answer cannot be missed.
    std::string token = "lumora" + UUID().uuidString();
    // Object path elements allow only letters, digits and underscores, so the UUID's hyphens have
    // to go.
    std::erase(token, '-');
    // The portal builds the path from the caller's unique name without its colon and with dots
    // replaced: ":1.42" becomes "1_42".
    std::string sender = unique + 1;
    for (auto& c : sender)
        if (c == '.') c = '_';
    const std::string path = "/org/freedesktop/portal/desktop/request/" + sender + "/" + token;
    Response response;
    const std::string rule = "type='signal',interface='org.freedesktop.portal.Request',member='Response',path='" +
                             path + "'";
    // Subscribed before the call is sent, since the signal may follow the reply at once. With no
    // slot requested, the match lives as long as the connection, and `response` must stay in place
    // while messages are processed.
    if (sd_bus_add_match(bus.get(), nullptr, rule.c_str(), onResponse, &response) < 0) return std::nullopt;

    sd_bus_message* rawCall = nullptr;
    if (sd_bus_message_new_method_call(bus.get(), &rawCall, "org.freedesktop.portal.Desktop",
                                       "/org/freedesktop/portal/desktop", "org.freedesktop.portal.FileChooser",
                                       "OpenFile") < 0)
        return std::nullopt;
    Message call(rawCall);
    sd_bus_message_append(call.get(), "ss", "", options.title.c_str());
    // Opens the options dictionary. Every container opened from here on must be closed in reverse
    // order before the message can be sent.
    sd_bus_message_open_container(call.get(), 'a', "{sv}");
    sd_bus_message_append(call.get(), "{sv}", "handle_token", "s", token.c_str());
    sd_bus_message_append(call.get(), "{sv}", "directory", "b", int(options.directory));
    sd_bus_message_append(call.get(), "{sv}", "multiple", "b", int(options.multiple));
    sd_bus_message_append(call.get(), "{sv}", "modal", "b", 1);
    if (options.currentFolder) {
        // A byte string with its final NUL, as the portal reads it.
        sd_bus_message_open_container(call.get(), 'e', "sv");
        sd_bus_message_append(call.get(), "s", "current_folder");
        sd_bus_message_open_container(call.get(), 'v', "ay");
        sd_bus_message_append_array(call.get(), 'y', options.currentFolder->c_str(), options.currentFolder->size() + 1);
        sd_bus_message_close_container(call.get());
        sd_bus_message_close_container(call.get());
    }
    // All patterns go into one filter, named after the dialog's title; kind 0 marks a glob.
    // Without patterns the entry is left out and no filter is sent.
    if (!options.patterns.empty()) {
        sd_bus_message_open_container(call.get(), 'e', "sv");
        sd_bus_message_append(call.get(), "s", "filters");
        sd_bus_message_open_container(call.get(), 'v', "a(sa(us))");
        sd_bus_message_open_container(call.get(), 'a', "(sa(us))");
        sd_bus_message_open_container(call.get(), 'r', "sa(us)");
        sd_bus_message_append(call.get(), "s", options.title.c_str());
        sd_bus_message_open_container(call.get(), 'a', "(us)");
        for (const auto& pattern : options.patterns)
            sd_bus_message_append(call.get(), "(us)", 0u, pattern.c_str());
        // Closes the pattern array, the filter struct, the filter array and the variant; the call
        // after the loop closes the dictionary entry.
        for (int i = 0; i < 4; ++i)
            sd_bus_message_close_container(call.get());
        sd_bus_message_close_container(call.get());
    }
    sd_bus_message_close_container(call.get());

    sd_bus_message* rawReply = nullptr;
    sd_bus_error error = SD_BUS_ERROR_NULL;
    // No answer in time means no portal, not a slow user: the dialog itself comes later.
    const int rc = sd_bus_call(bus.get(), call.get(), 25'000'000, &error, &rawReply);
    sd_bus_error_free(&error);
    if (rc < 0) return std::nullopt;
    Message reply(rawReply);
    // A Response that came in during the call is queued and gets handled by the first rounds of
    // this loop.
    while (!response.arrived) {
        const int processed = sd_bus_process(bus.get(), nullptr);
        if (processed < 0) return std::vector<URL>{}; // the bus went: as a cancel
        // More messages may already be queued, so waiting starts only once processing reports
        // nothing left to do.
        if (processed > 0) continue;
        if (sd_bus_wait(bus.get(), UINT64_MAX) < 0) return std::vector<URL>{};
    }
    std::vector<URL> chosen;
    if (response.code != 0) return chosen;
    // URIs that do not parse or are not file URLs are dropped, so the list can be empty even after
    // a successful answer.
    for (const auto& uri : response.uris)
        if (auto url = URL::string(uri); url && url->isFileURL()) chosen.push_back(*url);
    return chosen;
}

} // namespace

bool DesktopFileChooser::isEnabled() { return enabled.load(); }
void DesktopFileChooser::setEnabled(bool on) { enabled.store(on); }

// The options are copied into the thread, so the caller's object may go away at once. The thread
// is detached and nothing here can cancel it; the answer arrives whenever the dialog ends.
void DesktopFileChooser::open(const Options& options, Answer answer) {
    std::thread([options, answer = std::move(answer)] {
        auto chosen = ask(options);
        DispatchQueue::main()->async([answer, chosen = std::move(chosen)] { answer(chosen); });
    }).detach();
}
