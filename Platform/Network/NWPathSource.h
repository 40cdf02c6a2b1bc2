#pragma once
// Where a path monitor learns about the network. The real source listens to the kernel over
// netlink; tests hand a monitor an NWPathTestSource and push paths into it.

#include "Platform/Network/NWPath.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>

class NWPathSource {
public:
    using ChangeHandler = std::function<void(const NWPath& path)>;
    virtual ~NWPathSource() = default;

    // Starts reporting: `onChange` gets the current path at once, then every path that differs
    // from the one before. It may be called on any thread, never concurrently with itself.
    virtual void start(ChangeHandler onChange) = 0;
    // After stop() returns, `onChange` is not called any more.
    virtual void stop() = 0;
};

// The kernel's view: links from RTM_GETLINK, default routes from RTM_GETROUTE, and changes from
// the link, address and route multicast groups.
class NetlinkPathSource final : public NWPathSource {
public:
    explicit NetlinkPathSource(std::string sysfsNetRoot = "/sys/class/net");
    ~NetlinkPathSource() override;
    void start(ChangeHandler onChange) override;
    void stop() override;

    // One reading of the current path, without monitoring.
    NWPath snapshot() const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

// The test double: reports what the test pushes, on the pushing thread.
class NWPathTestSource final : public NWPathSource {
public:
    explicit NWPathTestSource(NWPath initial = {});
    void start(ChangeHandler onChange) override;
    void stop() override;
    // Reports the path when it differs from the last one (as the kernel source does). With
    // `evenIfUnchanged` it is reported anyway, as a platform may repeat a path.
    void push(const NWPath& path, bool evenIfUnchanged = false);
    bool isStarted() const;

private:
    mutable std::mutex mutex_;
    ChangeHandler handler_;
    NWPath last_;
};
