// A minimal image with the boot-swap images' fixed RAM layout (linked with area0.ld): some
// initialised data, some zero-initialised data, a thread-local variable with an initial value,
// and errno, so the tests can check where the start-up puts each of them.
#include <errno.h>
#include <stdint.h>

extern "C" {

uint32_t probe_data[4] = {0x11111111, 0x22222222, 0x33333333, 0x44444444};
uint32_t probe_bss[4];
__thread uint32_t probe_tls = 0x5A5A5A5A;

// Where the running code finds errno and the thread-local variable.
uintptr_t probe_errno_address(void) { return reinterpret_cast<uintptr_t>(&errno); }
uintptr_t probe_tls_address(void) { return reinterpret_cast<uintptr_t>(&probe_tls); }
uint32_t probe_tls_value(void) { return probe_tls; }
void probe_set_errno(int value) { errno = value; }

int main()
{
    for (;;) {
    }
}

} // extern "C"
