/*
 * Answers questions about the process, the machine and the kernel by asking the system at each
 * call, through environ, /proc, uname and sysconf; no answer is kept in this code. processName()
 * builds on arguments(), and operatingSystemVersion() on versionFromRelease(). Failed queries give
 * a plain fallback, such as "localhost", 0 bytes or one CPU, instead of an error.
 */
#include "Platform/Foundation/ProcessInfo.h"

#include <string>

#include "Platform/Foundation/UUID.h"

#include <algorithm>
#include <ctime>
#include <sched.h>
#include <fstream>
#include <iterator>
#include <sys/utsname.h>
#include <thread>
#include <unistd.h>

extern char** environ;

ProcessInfo& ProcessInfo::processInfo() {
    static ProcessInfo info;
    return info;
}

std::map<std::string, std::string> ProcessInfo::environment() const {
    std::map<std::string, std::string> out;
    for (char** e = environ; e && *e; ++e) {
        std::string entry(*e);
        size_t eq = entry.find('=');
        // Only the first '=' splits, so "A=b=c" gives the value "b=c". An entry without '=' is
        // skipped, and emplace keeps the first of two entries with the same name.
        if (eq == std::string::npos) continue;
        out.emplace(entry.substr(0, eq), entry.substr(eq + 1));
    }
    return out;
}

std::vector<std::string> ProcessInfo::arguments() const {
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> out;
    size_t start = 0;
    // Each argument ends in a NUL, so "a\0\0b\0" gives "a", "" and "b": empty arguments keep their
    // place.
    while (start < all.size()) {
        size_t end = all.find('\0', start);
        if (end == std::string::npos) end = all.size();
        out.push_back(all.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

std::string ProcessInfo::processName() const {
    auto args = arguments();
    if (args.empty()) return {};
    std::string name = args.front();
    size_t slash = name.rfind('/');
    return slash == std::string::npos ? name : name.substr(slash + 1);
}

int ProcessInfo::processIdentifier() const { return int(::getpid()); }

std::string ProcessInfo::hostName() const {
    char buffer[256] = {};
    // The last byte is held back from the call and stays 0, so even a cut-off name is terminated.
    if (::gethostname(buffer, sizeof buffer - 1) != 0) return "localhost";
    return buffer;
}

std::string ProcessInfo::operatingSystemVersionString() const {
    struct utsname u {};
    if (::uname(&u) != 0) return "Linux";
    return std::string(u.sysname) + " " + u.release + " " + u.version;
}

OperatingSystemVersion ProcessInfo::versionFromRelease(const std::string& release) {
    int parts[3] = {0, 0, 0};
    size_t at = 0;
    for (int i = 0; i < 3; ++i) {
        size_t end = at;
        while (end < release.size() && release[end] >= '0' && release[end] <= '9')
            ++end;
        // Stops at a part without digits. More than nine digits stop it too, since std::stoi
        // throws on a number too large for int. "5.15-rc1" gives 5.15.0.
        if (end == at || end - at > 9) break;
        parts[i] = std::stoi(release.substr(at, end - at));
        if (end >= release.size() || release[end] != '.') break;
        at = end + 1;
    }
    return {parts[0], parts[1], parts[2]};
}

OperatingSystemVersion ProcessInfo::operatingSystemVersion() const {
    struct utsname u {};
    if (::uname(&u) != 0) return {};
    return versionFromRelease(u.release);
}

uint64_t ProcessInfo::physicalMemory() const {
    long pages = ::sysconf(_SC_PHYS_PAGES), size = ::sysconf(_SC_PAGE_SIZE);
    // Multiplied as 64-bit values, so that the product does not overflow a 32-bit long.
    return pages > 0 && size > 0 ? uint64_t(pages) * uint64_t(size) : 0;
}

int ProcessInfo::processorCount() const {
    long n = ::sysconf(_SC_NPROCESSORS_CONF);
    return n > 0 ? int(n) : 1;
}

int ProcessInfo::activeProcessorCount() const {
    // The CPUs this process may run on (a container or taskset may limit them).
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
    unsigned n = std::thread::hardware_concurrency();
    return n > 0 ? int(n) : 1;
}

double ProcessInfo::systemUptime() const {
    struct timespec ts {};
    ::clock_gettime(CLOCK_BOOTTIME, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

std::string ProcessInfo::globallyUniqueString() const { return UUID().uuidString(); }
