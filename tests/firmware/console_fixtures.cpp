// Routines compiled for the target that use the console the way an application does: through
// the C library's formatted output. They are part of drivers.elf only.
#include <stdio.h>

#include <stdint.h>

extern "C" {

// One formatted line: "value <n> = 0x<n in hex>\n". Returns what printf returns.
int console_print_value(uint32_t n)
{
    return printf("value %u = 0x%04X\n", static_cast<unsigned>(n), static_cast<unsigned>(n));
}

// Text handed to printf as it is (no conversion in it). Returns what printf returns.
int console_print_text(const char* text)
{
    return printf("%s", text);
}

// puts adds the line feed itself.
int console_puts(void)
{
    return puts("ok");
}

} // extern "C"
