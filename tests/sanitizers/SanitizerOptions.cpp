// Linked into every test program of a sanitizer build (LUMORA_SANITIZER): the runtime's
// default options, so that ctest and a test program run by hand behave alike. ASAN_OPTIONS,
// LSAN_OPTIONS and TSAN_OPTIONS in the environment still override them.

#if defined(__SANITIZE_ADDRESS__)
#include <dlfcn.h>

#include <initializer_list>

namespace {
// SDL's offscreen window loads Mesa's EGL and its software driver and unloads them when the
// window goes: what Mesa keeps until then is reported from a module that no longer exists, which
// no suppression can name. Kept loaded to the end, the reports name them (lsan.supp).
[[gnu::constructor]] void keepMesaLoaded() {
    for (const char* name : {"libEGL_mesa.so.0", "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so"})
        dlopen(name, RTLD_NOW | RTLD_NODELETE);
}
} // namespace
#endif

#if defined(__SANITIZE_THREAD__)
#include <stdlib.h>
#include <unistd.h>

namespace {
// GLib's slice allocator (pango, gdk-pixbuf and GObject take their small blocks from it) passes
// blocks between threads' magazines under GMutex, a futex ThreadSanitizer cannot see: a block
// one thread freed and another then took was reported as a race between them. Through malloc,
// which it intercepts, each block's reuse is ordered. GLib reads the setting once, in its own
// constructors, which run before this one: the program starts again with it set.
[[gnu::constructor]] void sliceThroughMalloc(int, char** argv, char**) {
    if (getenv("G_SLICE")) return;
    setenv("G_SLICE", "always-malloc", 1);
    execv("/proc/self/exe", argv);
}
} // namespace
#endif

extern "C" {

#if defined(__SANITIZE_ADDRESS__)
const char* __asan_default_options() {
    return "detect_leaks=1:check_initialization_order=1:strict_init_order=1";
}
const char* __lsan_default_options() {
    return "suppressions=" LUMORA_SANITIZER_DIR "/lsan.supp:print_suppressions=0";
}
#endif

#if defined(__SANITIZE_THREAD__)
const char* __tsan_default_options() {
    return "suppressions=" LUMORA_SANITIZER_DIR "/tsan.supp:second_deadlock_stack=1:print_suppressions=0";
}
#endif

} // extern "C"
