// Lumora's entry point. Until the application object lands it starts, says so and exits.
#include <cstdio>

int main() {
    std::puts("Lumora 1.0.0: starting (no window yet)");
    return 0;
}
