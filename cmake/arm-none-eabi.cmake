# Cross-compiling the firmware for the Cortex-M0 with Debian's arm-none-eabi GCC and picolibc.
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR arm)

set(CMAKE_C_COMPILER arm-none-eabi-gcc)
set(CMAKE_CXX_COMPILER arm-none-eabi-g++)
set(CMAKE_ASM_COMPILER arm-none-eabi-gcc)
set(CMAKE_OBJCOPY arm-none-eabi-objcopy)
set(CMAKE_SIZE arm-none-eabi-size)

# No host libraries or programs may leak into a firmware link.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)

set(VELTRA_CPU_FLAGS "-mcpu=cortex-m0 -mthumb --specs=picolibc.specs")
set(CMAKE_C_FLAGS_INIT "${VELTRA_CPU_FLAGS}")
set(CMAKE_CXX_FLAGS_INIT "${VELTRA_CPU_FLAGS}")
set(CMAKE_ASM_FLAGS_INIT "${VELTRA_CPU_FLAGS}")
# picolibc's crt0 is the run-time start-up Reset_Handler jumps to: it copies .data, clears
# .bss, runs the static constructors (.preinit_array, .init_array) and calls main; the stack
# pointer is the core's own, loaded from word 0 of the vector table.
