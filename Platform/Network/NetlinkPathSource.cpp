/*
 * Builds the current path from rtnetlink dumps and watches for changes on a thread of its own.
 * Impl::read() opens a fresh socket, dumps the links and default routes and joins them by
 * interface index. run() repeats that reading when the event socket becomes readable and reports a
 * path only when it differs from the last. The event messages are not parsed, and an eventfd wakes
 * the poll so that stop() can end the thread.
 */
#include "Platform/Network/NWPathSource.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <linux/if.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <map>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Closes its descriptor.
class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() { reset(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    // The source is left with -1, so the descriptor is closed once, by its new owner.
    Fd(Fd&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    void reset(int fd = -1) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
    }

private:
    int fd_;
};

struct Link {
    std::string name;
    unsigned type = 0;
    unsigned flags = 0;
};

// One way out by default. A multipath route yields one entry per hop, each with the metric of the
// whole route.
struct DefaultRoute {
    int ifindex = 0;
    uint32_t metric = 0;
};

// Sends one dump request and hands every answer message to `visit`. False when the kernel
// could not be asked.
template <class Visit> bool dump(int fd, uint16_t type, unsigned char family, Visit visit) {
    struct {
        nlmsghdr header;
        rtgenmsg body;
    } request{};
    // 17 bytes, the 16-byte header and the one-byte body, without the padding at the end of the
    // struct. The same length is given to sendto().
    request.header.nlmsg_len = NLMSG_LENGTH(sizeof(rtgenmsg));
    request.header.nlmsg_type = type;
    request.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    static std::atomic<uint32_t> sequence{1};
    request.header.nlmsg_seq = sequence++;
    request.body.rtgen_family = family;
    // The port id stays zero, which addresses the kernel.
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    if (::sendto(fd, &request, request.header.nlmsg_len, 0, reinterpret_cast<sockaddr*>(&kernel),
                 sizeof(kernel)) < 0) {
        return false;
    }
    std::vector<char> buffer(64 * 1024);
    // A dump may arrive in several datagrams, each with several messages, so an exhausted buffer
    // means another recv(). Only NLMSG_DONE marks a complete answer.
    for (;;) {
        ssize_t got = ::recv(fd, buffer.data(), buffer.size(), 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        int remaining = static_cast<int>(got);
        for (auto* message = reinterpret_cast<nlmsghdr*>(buffer.data()); NLMSG_OK(message, remaining);
             message = NLMSG_NEXT(message, remaining)) {
            if (message->nlmsg_seq != request.header.nlmsg_seq) continue;
            if (message->nlmsg_type == NLMSG_DONE) return true;
            if (message->nlmsg_type == NLMSG_ERROR) return false;
            visit(message);
        }
    }
}

// Keyed by interface index, since routes name their link by index and not by name.
std::map<int, Link> readLinks(int fd) {
    std::map<int, Link> links;
    dump(fd, RTM_GETLINK, AF_UNSPEC, [&](nlmsghdr* message) {
        if (message->nlmsg_type != RTM_NEWLINK) return;
        auto* info = static_cast<ifinfomsg*>(NLMSG_DATA(message));
        Link link;
        link.type = info->ifi_type;
        link.flags = info->ifi_flags;
        int length = static_cast<int>(IFLA_PAYLOAD(message));
        for (auto* attribute = IFLA_RTA(info); RTA_OK(attribute, length);
             attribute = RTA_NEXT(attribute, length)) {
            if (attribute->rta_type == IFLA_IFNAME) {
                link.name = static_cast<const char*>(RTA_DATA(attribute));
            }
        }
        links[info->ifi_index] = std::move(link);
    });
    return links;
}

void readDefaultRoutes(int fd, unsigned char family, std::vector<DefaultRoute>& routes) {
    dump(fd, RTM_GETROUTE, family, [&](nlmsghdr* message) {
        if (message->nlmsg_type != RTM_NEWROUTE) return;
        auto* route = static_cast<rtmsg*>(NLMSG_DATA(message));
        // A prefix length of zero is what makes a route the default one. The type check drops
        // defaults that lead nowhere on purpose, such as unreachable or blackhole routes.
        if (route->rtm_dst_len != 0 || route->rtm_type != RTN_UNICAST) return;
        // The header field has only 8 bits. A table id such as 1000 does not fit there and comes
        // in RTA_TABLE, which replaces this value below.
        uint32_t table = route->rtm_table;
        // A route without RTA_PRIORITY keeps metric 0 and so sorts ahead of those with a higher
        // one.
        uint32_t metric = 0;
        std::vector<int> interfaces;
        int length = static_cast<int>(RTM_PAYLOAD(message));
        for (auto* attribute = RTM_RTA(route); RTA_OK(attribute, length);
             attribute = RTA_NEXT(attribute, length)) {
            switch (attribute->rta_type) {
            case RTA_TABLE:
                table = *static_cast<uint32_t*>(RTA_DATA(attribute));
                break;
            case RTA_PRIORITY:
                metric = *static_cast<uint32_t*>(RTA_DATA(attribute));
                break;
            case RTA_OIF:
                interfaces.push_back(*static_cast<int*>(RTA_DATA(attribute)));
                break;
            case RTA_MULTIPATH: {
                auto* hop = static_cast<rtnexthop*>(RTA_DATA(attribute));
                int left = static_cast<int>(RTA_PAYLOAD(attribute));
                while (RTNH_OK(hop, left)) {
                    interfaces.push_back(hop->rtnh_ifindex);
                    // The length must be taken from this hop before moving on, as RTNH_NEXT
                    // advances the pointer but does not reduce `left`.
                    left -= static_cast<int>(NLMSG_ALIGN(hop->rtnh_len));
                    hop = RTNH_NEXT(hop);
                }
                break;
            }
            default:
                break;
            }
        }
        // Tested only after the attribute loop, when RTA_TABLE has had its chance to replace the
        // header's value. Routes in other tables, as policy routing uses, do not count.
        if (table != RT_TABLE_MAIN) return;
        for (int ifindex : interfaces)
            routes.push_back({ifindex, metric});
    });
}

// With `groups` 0 the socket hears no multicast and serves for dumps only. When the socket or the
// bind fails the result is an invalid Fd, which the caller must check.
Fd openRouteSocket(unsigned groups) {
    Fd fd(::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE));
    if (!fd.valid()) return fd;
    sockaddr_nl local{};
    local.nl_family = AF_NETLINK;
    local.nl_groups = groups;
    if (::bind(fd.get(), reinterpret_cast<sockaddr*>(&local), sizeof(local)) < 0) fd.reset();
    return fd;
}

} // namespace

// The mutex puts start() and stop() in sequence. read() does not take it: it uses only sysfsRoot
// and a socket of its own, so snapshot() can run beside the watching thread.
struct NetlinkPathSource::Impl {
    std::string sysfsRoot;
    std::mutex mutex;
    std::thread thread;
    Fd wake;

    NWPath read() const {
        NWPath path;
        Fd fd = openRouteSocket(0);
        // The default path, unsatisfied and without interfaces, stands for a failure to ask the
        // kernel.
        if (!fd.valid()) return path;
        auto links = readLinks(fd.get());
        std::vector<DefaultRoute> routes;
        readDefaultRoutes(fd.get(), AF_INET, routes);
        readDefaultRoutes(fd.get(), AF_INET6, routes);
        // Lowest metric first; at equal metrics the stable sort keeps IPv4 before IPv6. With
        // usable links, IPv4 routes on eth0 (100) and wlan0 (600) and an IPv6 one on eth0 (1024)
        // give eth0, wlan0: the second eth0 is skipped as already seen.
        std::stable_sort(routes.begin(), routes.end(),
                         [](const DefaultRoute& a, const DefaultRoute& b) { return a.metric < b.metric; });
        for (const auto& route : routes) {
            auto it = links.find(route.ifindex);
            // Links and routes come from separate dumps, so a route may name a link that the first
            // one did not list.
            if (it == links.end()) continue;
            const Link& link = it->second;
            // A default route through a link that is down or has no carrier leads nowhere.
            if (!(link.flags & IFF_UP) || !(link.flags & (IFF_RUNNING | IFF_LOWER_UP))) continue;
            bool seen = std::any_of(path.availableInterfaces.begin(), path.availableInterfaces.end(),
                                    [&](const NWInterface& i) { return i.index == route.ifindex; });
            if (seen) continue;
            path.availableInterfaces.push_back(
                {link.name, classifyInterface(sysfsRoot, link.name, link.type), route.ifindex});
        }
        path.status =
            path.availableInterfaces.empty() ? NWPath::Status::unsatisfied : NWPath::Status::satisfied;
        return path;
    }

    void run(Fd events, ChangeHandler onChange) {
        // The event socket was subscribed before this first reading. A change during it leaves a
        // message queued, and the first poll() returns at once.
        NWPath last = read();
        onChange(last);
        std::vector<char> buffer(64 * 1024);
        for (;;) {
            pollfd fds[2] = {{events.get(), POLLIN, 0}, {wake.get(), POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0) {
                if (errno == EINTR) continue;
                return;
            }
            // Tested before the events, so a stop request wins over a change that arrives with it.
            if (fds[1].revents) return;
            // Only that something changed matters: drain the burst, then read the whole state.
            // An overflow (ENOBUFS) is a change too.
            while (::recv(events.get(), buffer.data(), buffer.size(), MSG_DONTWAIT) > 0 || errno == ENOBUFS) {
            }
            NWPath now = read();
            // Many events leave the path as it was, for example a second address on an interface
            // already in it.
            if (now == last) continue;
            last = now;
            onChange(now);
        }
    }
};

NetlinkPathSource::NetlinkPathSource(std::string sysfsNetRoot) : impl_(std::make_unique<Impl>()) {
    impl_->sysfsRoot = std::move(sysfsNetRoot);
}

NetlinkPathSource::~NetlinkPathSource() {
    stop();
}

NWPath NetlinkPathSource::snapshot() const {
    return impl_->read();
}

void NetlinkPathSource::start(ChangeHandler onChange) {
    std::lock_guard lock(impl_->mutex);
    // A joinable thread means the source is already being watched, and the new handler is dropped.
    if (impl_->thread.joinable()) return;
    Fd events = openRouteSocket(RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV6_IFADDR | RTMGRP_IPV4_ROUTE |
                                RTMGRP_IPV6_ROUTE);
    // A fresh eventfd for each start: run() does not read the counter back, so one already
    // signalled would end the new thread at once.
    impl_->wake.reset(::eventfd(0, EFD_CLOEXEC));
    if (!events.valid() || !impl_->wake.valid()) {
        // Without netlink the machine's network cannot be watched: report one offline path.
        onChange(NWPath{});
        // No thread was made, so stop() finds nothing to do and a later start() tries again.
        return;
    }
    // The event socket moves into the thread and is closed when run() is over. The lambda is
    // mutable so that it can move its captures on; Impl is only lent to it.
    impl_->thread =
        std::thread([impl = impl_.get(), fd = std::move(events), onChange = std::move(onChange)]() mutable {
            impl->run(std::move(fd), std::move(onChange));
        });
}

void NetlinkPathSource::stop() {
    std::lock_guard lock(impl_->mutex);
    if (!impl_->thread.joinable()) return;
    // An eventfd takes writes of 8 bytes, and a nonzero value makes it readable, which ends the
    // poll in run().
    uint64_t one = 1;
    [[maybe_unused]] auto written = ::write(impl_->wake.get(), &one, sizeof(one));
    // Stopped from its own report: the thread ends after the report returns.
    if (impl_->thread.get_id() == std::this_thread::get_id()) {
        impl_->thread.detach();
        return;
    }
    // A report in progress finishes before join() returns, so none can follow stop(). The eventfd
    // is closed only afterwards because run() polls it until then.
    impl_->thread.join();
    impl_->wake.reset();
}
