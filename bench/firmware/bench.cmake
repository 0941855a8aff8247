# The benchmark's images (included by the firmware project): the CRC-32 loops and the mixed
# workload for the board and, from the same object files, for QEMU's microbit machine; the
# sleeping image.
set(BENCH_FIRMWARE_DIR ${KIT_ROOT}/bench/firmware)

add_library(bench_crc32_code OBJECT ${BENCH_FIRMWARE_DIR}/crc32_loop.cpp)
target_compile_options(bench_crc32_code PRIVATE
  $<TARGET_PROPERTY:veltra_device,INTERFACE_COMPILE_OPTIONS>)

# The mixed workload at -O2, as a firmware writer builds for speed (after the kit's -Os).
add_library(bench_mixed_code OBJECT ${BENCH_FIRMWARE_DIR}/mixed_work.cpp)
target_compile_options(bench_mixed_code PRIVATE
  $<TARGET_PROPERTY:veltra_device,INTERFACE_COMPILE_OPTIONS> -O2)

veltra_add_image(bench_crc32 LINKER_SCRIPT ${LD_DIR}/drivers.ld
  SOURCES ${BENCH_FIRMWARE_DIR}/crc32_main.cpp $<TARGET_OBJECTS:bench_crc32_code>
          ${FIXTURES_DIR}/veltra_it.cpp)
veltra_add_image(bench_mixed LINKER_SCRIPT ${LD_DIR}/drivers.ld
  SOURCES ${BENCH_FIRMWARE_DIR}/mixed_main.cpp $<TARGET_OBJECTS:bench_mixed_code>
          ${FIXTURES_DIR}/veltra_it.cpp)

# bench_qemu_images(<name> <entry> <object library> <rounds>...): <name>_qemu_<rounds>.elf runs
# <entry> for <rounds> rounds on QEMU from its own tiny start-up. Each workload has a 1-round
# image, to measure QEMU's own start and end, and one with many rounds.
function(bench_qemu_images name entry objects)
  foreach(rounds ${ARGN})
    set(image ${name}_qemu_${rounds})
    add_executable(${image} ${BENCH_FIRMWARE_DIR}/qemu_start.cpp $<TARGET_OBJECTS:${objects}>)
    set_target_properties(${image} PROPERTIES SUFFIX ".elf"
      LINK_DEPENDS ${BENCH_FIRMWARE_DIR}/microbit.ld)
    target_compile_definitions(${image} PRIVATE BENCH_RUN=${entry})
    target_compile_options(${image} PRIVATE -Os -ffreestanding -fno-exceptions -fno-rtti)
    target_link_options(${image} PRIVATE
      -nostartfiles -nostdlib -T${BENCH_FIRMWARE_DIR}/microbit.ld -Wl,--defsym=bench_rounds=${rounds})
    # The C library's memset and memcpy, as in the board's image (GCC calls them for
    # clearing and copying structures).
    target_link_libraries(${image} PRIVATE c gcc)
  endforeach()
endfunction()

bench_qemu_images(bench_crc32 bench_crc32_run bench_crc32_code 1 20000)
bench_qemu_images(bench_crc32_table bench_crc32_table_run bench_crc32_code 1 20000)
bench_qemu_images(bench_mixed bench_mixed_run bench_mixed_code 1 4000)

veltra_add_image(bench_sleep AREA 0 SOURCES ${BENCH_FIRMWARE_DIR}/sleep_main.cpp)
