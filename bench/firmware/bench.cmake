# The benchmark's images (included by the firmware project): the CRC-32 loop for the board
# and, from the same object file, for QEMU's microbit machine; the sleeping image.
set(BENCH_FIRMWARE_DIR ${KIT_ROOT}/bench/firmware)

add_library(bench_crc32_code OBJECT ${BENCH_FIRMWARE_DIR}/crc32_loop.cpp)
target_compile_options(bench_crc32_code PRIVATE
  $<TARGET_PROPERTY:veltra_device,INTERFACE_COMPILE_OPTIONS>)

veltra_add_image(bench_crc32 LINKER_SCRIPT ${LD_DIR}/drivers.ld
  SOURCES ${BENCH_FIRMWARE_DIR}/crc32_main.cpp $<TARGET_OBJECTS:bench_crc32_code>
          ${FIXTURES_DIR}/veltra_it.cpp)

# QEMU runs the loop from its own tiny start-up: 1 round, to measure QEMU's own start and end,
# and 20000 rounds.
foreach(rounds 1 20000)
  add_executable(bench_crc32_qemu_${rounds} ${BENCH_FIRMWARE_DIR}/qemu_start.cpp
                 $<TARGET_OBJECTS:bench_crc32_code>)
  set_target_properties(bench_crc32_qemu_${rounds} PROPERTIES SUFFIX ".elf"
    LINK_DEPENDS ${BENCH_FIRMWARE_DIR}/microbit.ld)
  target_compile_options(bench_crc32_qemu_${rounds} PRIVATE -Os -ffreestanding -fno-exceptions -fno-rtti)
  target_link_options(bench_crc32_qemu_${rounds} PRIVATE
    -nostartfiles -nostdlib -T${BENCH_FIRMWARE_DIR}/microbit.ld -Wl,--defsym=bench_rounds=${rounds})
endforeach()

veltra_add_image(bench_sleep AREA 0 SOURCES ${BENCH_FIRMWARE_DIR}/sleep_main.cpp)
