// A minimal image with the boot-swap images' fixed RAM layout (linked with area0.ld): some
// initialised data, some zero-initialised data, a thread-local variable with an initial value,
// and errno, so the tests can check where the start-up puts each of them. It defines no
// exception handler (the start-up's defaults serve), and it has static constructors, which note
// what they find, so the tests can check the order of the start-up.
#include <errno.h>
#include <stdint.h>

#include "veltra.h"

extern "C" {

uint32_t probe_data[4] = {0x11111111, 0x22222222, 0x33333333, 0x44444444};
uint32_t probe_bss[4];
__thread uint32_t probe_tls = 0x5A5A5A5A;

// Written by the static constructors: the order they ran in (a digit each: 1 for the
// .preinit_array entry, 2 for the global object), and what the object's constructor saw:
// the clock switch status, the first initialised word, the first zero-initialised word.
uint32_t probe_start_order;
uint32_t probe_seen_clock_status, probe_seen_data, probe_seen_bss;

// Where the running code finds errno and the thread-local variable.
uintptr_t probe_errno_address(void) { return reinterpret_cast<uintptr_t>(&errno); }
uintptr_t probe_tls_address(void) { return reinterpret_cast<uintptr_t>(&probe_tls); }
uint32_t probe_tls_value(void) { return probe_tls; }
void probe_set_errno(int value) { errno = value; }

// An SVC (taken by the start-up's default SVC_Handler, which returns), and a fault.
void probe_svc(void) { __asm volatile("svc #0" ::: "memory"); }
void probe_fault(void) { __asm volatile(".short 0xDE00" ::: "memory"); } // permanently undefined

static void probe_preinit(void) { probe_start_order = probe_start_order * 10 + 1; }
__attribute__((section(".preinit_array"), used)) static void (*const probe_preinit_entry)(void) =
    probe_preinit;

int main()
{
    for (;;) {
    }
}

} // extern "C"

namespace {

struct StartRecorder {
    StartRecorder()
    {
        probe_seen_clock_status = RCC->CFG & RCC_CFG_SCLKSTS;
        probe_seen_data = probe_data[0];
        probe_seen_bss = probe_bss[0];
        probe_start_order = probe_start_order * 10 + 2;
    }
};
StartRecorder recorder;

} // namespace
