# The kit's modules as CMake targets, and veltra_add_image(). One file serves the kit's own
# firmware build, a project that adds a kit checkout with add_subdirectory, and the installed
# package (VeltraKitConfig.cmake): each sets where the kit's files are, then includes this.
#
# Expected variables (absolute paths):
#   VELTRA_CORE_INCLUDE_DIR     core_cm0.h
#   VELTRA_DEVICE_INCLUDE_DIR   veltra.h, system_veltra.h
#   VELTRA_DRIVER_INCLUDE_DIR   veltra_<module>.h
#   VELTRA_CONSOLE_INCLUDE_DIR  log.h
#   VELTRA_STARTUP_SOURCE       startup_veltra.cpp
#   VELTRA_SYSTEM_SOURCE        system_veltra.cpp
#   VELTRA_DRIVER_SOURCE_DIR    veltra_<module>.cpp
#   VELTRA_CONSOLE_SOURCE_DIR   log.cpp
#   VELTRA_LINKER_SCRIPT_DIR    area0.ld, area1.ld and the files they include
#
# Targets (INTERFACE libraries: each image compiles the module sources it links with its own
# defines, so a boot-swap build's BOOT0_START reaches every module of that image):
#   Veltra::device   device header, core access layer, start-up, vector table, SystemInit;
#                    VELTRA and USE_STDPERIPH_DRIVER; the kit's compile options
#   Veltra::flash    flash controller and option bytes
#   Veltra::rcc      clock readout, peripheral clock gating and reset
#   Veltra::gpio     GPIO and alternate-function I/O (with Veltra::rcc)
#   Veltra::uart     UART (with Veltra::rcc)
#   Veltra::pwr      power controller (with Veltra::rcc)
#   Veltra::console  printf on UART1 (with Veltra::uart and Veltra::gpio)
if(COMMAND veltra_add_image)
  return()
endif()

if(NOT CMAKE_SYSTEM_PROCESSOR STREQUAL "arm" OR NOT CMAKE_CROSSCOMPILING)
  message(FATAL_ERROR
    "The Veltra kit builds firmware for the Cortex-M0: configure this project with "
    "-DCMAKE_TOOLCHAIN_FILE=${VELTRA_TOOLCHAIN_FILE} "
    "(now CMAKE_SYSTEM_PROCESSOR is '${CMAKE_SYSTEM_PROCESSOR}').")
endif()

# The start-up, the clock start-up and every module are C++ sources, compiled into each image
# whatever language its own sources are in. find_package(VeltraKit) enables C++ for a project
# that enabled only C (VeltraKitConfig.cmake); where that cannot be done (inside a function, or
# for a kit checkout added with add_subdirectory, which cannot enable a language for the
# project above it) the project has to do it.
string(CONCAT VELTRA_NEEDS_CXX_MESSAGE
  "the Veltra kit compiles its start-up and drivers, which are C++ sources, into every image: "
  "enable C++ beside C in your project with project(<name> LANGUAGES C CXX), or call "
  "enable_language(CXX) before find_package(VeltraKit) or add_subdirectory of the kit")
if(NOT CMAKE_CXX_COMPILER_LOADED)
  message(FATAL_ERROR "C++ is not enabled: ${VELTRA_NEEDS_CXX_MESSAGE}.")
endif()
set_property(GLOBAL PROPERTY VELTRA_NEEDS_CXX_MESSAGE "${VELTRA_NEEDS_CXX_MESSAGE}")

# veltra_add_image() runs in the caller's directory, which may not see these variables (a kit
# checkout added with add_subdirectory): it reads them from global properties.
set_property(GLOBAL PROPERTY VELTRA_KIT_CMAKE_DIR "${CMAKE_CURRENT_LIST_DIR}")
set_property(GLOBAL PROPERTY VELTRA_LINKER_SCRIPT_DIR "${VELTRA_LINKER_SCRIPT_DIR}")
set_property(GLOBAL PROPERTY VELTRA_STARTUP_SOURCE "${VELTRA_STARTUP_SOURCE}")

add_library(veltra_device INTERFACE)
add_library(Veltra::device ALIAS veltra_device)
target_include_directories(veltra_device INTERFACE
  ${VELTRA_CORE_INCLUDE_DIR} ${VELTRA_DEVICE_INCLUDE_DIR} ${VELTRA_DRIVER_INCLUDE_DIR})
target_compile_definitions(veltra_device INTERFACE VELTRA USE_STDPERIPH_DRIVER)
target_compile_options(veltra_device INTERFACE
  # Without a build type the kit's own choice: small code with debug information.
  "$<$<STREQUAL:$<CONFIG>,>:-Os;-g>"
  -ffunction-sections -fdata-sections -Wall -Wextra
  "$<$<COMPILE_LANGUAGE:CXX>:-fno-exceptions;-fno-rtti;-fno-threadsafe-statics;-fno-use-cxa-atexit>")
target_sources(veltra_device INTERFACE ${VELTRA_STARTUP_SOURCE} ${VELTRA_SYSTEM_SOURCE})
target_compile_features(veltra_device INTERFACE cxx_std_17)

# veltra_module(<name> <source> <deps...>): Veltra::<name> with the module's source, if the
# module exists in this kit; a module that does not exist yet is an empty target.
function(_veltra_module name source)
  add_library(veltra_${name} INTERFACE)
  add_library(Veltra::${name} ALIAS veltra_${name})
  if(EXISTS "${source}")
    target_sources(veltra_${name} INTERFACE "${source}")
  endif()
  target_link_libraries(veltra_${name} INTERFACE Veltra::device ${ARGN})
endfunction()

_veltra_module(flash "${VELTRA_DRIVER_SOURCE_DIR}/veltra_flash.cpp")
_veltra_module(rcc "${VELTRA_DRIVER_SOURCE_DIR}/veltra_rcc.cpp")
_veltra_module(gpio "${VELTRA_DRIVER_SOURCE_DIR}/veltra_gpio.cpp" Veltra::rcc)
_veltra_module(uart "${VELTRA_DRIVER_SOURCE_DIR}/veltra_uart.cpp" Veltra::rcc)
_veltra_module(pwr "${VELTRA_DRIVER_SOURCE_DIR}/veltra_pwr.cpp" Veltra::rcc)
_veltra_module(console "${VELTRA_CONSOLE_SOURCE_DIR}/log.cpp" Veltra::uart Veltra::gpio)
target_include_directories(veltra_console INTERFACE ${VELTRA_CONSOLE_INCLUDE_DIR})

# veltra_add_image(<name> SOURCES <files...> [AREA 0|1] [STACK_SIZE <bytes>]
#                  [LINKER_SCRIPT <file>])
#
# Links a firmware image from the sources (C or C++), the start-up and the modules the caller
# adds with target_link_libraries(<name> PRIVATE Veltra::...). Without LINKER_SCRIPT the image
# gets the kit's layout (ld/image.ld): code from 0x08000000 in all of main flash, or in one
# 64 KiB boot area with AREA 0 (0x08000000) or AREA 1 (0x08010000); and all of SRAM, the
# initialised and zero-initialised data from its bottom, the stack of STACK_SIZE bytes
# (default 1024, a multiple of 8) at its top, free space between. The link fails when they do
# not fit, saying by how many bytes. LINKER_SCRIPT takes a script of the caller's instead (the
# boot-swap images use ld/area0.ld and ld/area1.ld, with their fixed RAM layout). Unused
# functions are dropped. Writes <name>.elf, .bin, .hex, .map and the size report <name>.size
# beside each other.
function(veltra_add_image name)
  cmake_parse_arguments(PARSE_ARGV 1 IMG "" "AREA;STACK_SIZE;LINKER_SCRIPT" "SOURCES")
  get_property(kit_cmake_dir GLOBAL PROPERTY VELTRA_KIT_CMAKE_DIR)
  get_property(ld_dir GLOBAL PROPERTY VELTRA_LINKER_SCRIPT_DIR)
  get_property(startup GLOBAL PROPERTY VELTRA_STARTUP_SOURCE)
  get_property(needs_cxx GLOBAL PROPERTY VELTRA_NEEDS_CXX_MESSAGE)
  if(IMG_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "veltra_add_image(${name}): unknown arguments ${IMG_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT IMG_SOURCES)
    message(FATAL_ERROR "veltra_add_image(${name}): SOURCES is empty")
  endif()
  # The directory the image is made in must compile C++ (the kit's sources), whatever the
  # directory that found the kit did.
  if(NOT CMAKE_CXX_COMPILER_LOADED)
    message(FATAL_ERROR "veltra_add_image(${name}): C++ is not enabled in this directory: "
                        "${needs_cxx}.")
  endif()
  set(layout_options "")
  if(DEFINED IMG_LINKER_SCRIPT)
    foreach(option AREA STACK_SIZE)
      if(DEFINED IMG_${option})
        message(FATAL_ERROR "veltra_add_image(${name}): ${option} belongs to the kit's layout; "
                            "with LINKER_SCRIPT your script sets it")
      endif()
    endforeach()
    get_filename_component(script "${IMG_LINKER_SCRIPT}" ABSOLUTE)
    if(NOT EXISTS "${script}")
      message(FATAL_ERROR "veltra_add_image(${name}): no linker script ${script}")
    endif()
  else()
    set(script "${ld_dir}/image.ld")
    if(DEFINED IMG_AREA)
      if(NOT IMG_AREA MATCHES "^[01]$")
        message(FATAL_ERROR "veltra_add_image(${name}): AREA is 0 or 1, not '${IMG_AREA}'")
      endif()
      list(APPEND layout_options "-Wl,--defsym=IMAGE_AREA=${IMG_AREA}")
    endif()
    if(NOT DEFINED IMG_STACK_SIZE)
      set(IMG_STACK_SIZE 1024)
    endif()
    if(NOT IMG_STACK_SIZE MATCHES "^(0[xX][0-9a-fA-F]+|[0-9]+)$")
      message(FATAL_ERROR "veltra_add_image(${name}): STACK_SIZE is a number of bytes "
                          "(1024 or 0x400), not '${IMG_STACK_SIZE}'")
    endif()
    math(EXPR stack_bytes "${IMG_STACK_SIZE}")
    math(EXPR stack_rest "${stack_bytes} % 8")
    if(stack_bytes LESS_EQUAL 0 OR NOT stack_rest EQUAL 0)
      message(FATAL_ERROR "veltra_add_image(${name}): STACK_SIZE ${IMG_STACK_SIZE} is not a "
                          "positive multiple of 8 bytes (the stack pointer stays 8-byte aligned)")
    endif()
    list(APPEND layout_options "-Wl,--defsym=STACK_SIZE=${stack_bytes}")
  endif()

  add_executable(${name} ${IMG_SOURCES})
  set_target_properties(${name} PROPERTIES SUFFIX ".elf"
    LINK_DEPENDS "${script};${ld_dir}/sections.ld;${ld_dir}/memory.ld")
  # The 32 default handlers of the start-up must stay 32 functions at 32 addresses.
  set_source_files_properties(${startup} PROPERTIES COMPILE_OPTIONS -fno-ipa-icf)
  target_link_libraries(${name} PRIVATE Veltra::device)
  target_link_options(${name} PRIVATE
    -T${script} -L${ld_dir} ${layout_options}
    -Wl,--gc-sections
    # SystemCoreClock stays in every image, read by its code or not: a debugger reads the
    # core clock there.
    -Wl,--undefined=SystemCoreClock
    # The use of each memory region (FLASH and the RAM regions of the image's layout) in the
    # build output.
    -Wl,--print-memory-usage
    -Wl,-Map=$<TARGET_FILE_DIR:${name}>/${name}.map
    -Wl,--no-warn-rwx-segments)
  add_custom_command(TARGET ${name} POST_BUILD
    COMMAND ${CMAKE_OBJCOPY} -O binary $<TARGET_FILE:${name}> $<TARGET_FILE_DIR:${name}>/${name}.bin
    COMMAND ${CMAKE_OBJCOPY} -O ihex $<TARGET_FILE:${name}> $<TARGET_FILE_DIR:${name}>/${name}.hex
    COMMAND ${CMAKE_COMMAND} -DSIZE=${CMAKE_SIZE} -DELF=$<TARGET_FILE:${name}>
            -DREPORT=$<TARGET_FILE_DIR:${name}>/${name}.size
            -P ${kit_cmake_dir}/veltra_size_report.cmake
    VERBATIM)
endfunction()
