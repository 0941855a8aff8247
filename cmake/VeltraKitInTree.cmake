# The kit's modules and veltra_add_image() straight from a kit checkout: used by the kit's own
# firmware build and by a firmware project that adds the checkout with add_subdirectory.
get_filename_component(_veltra_root "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
set(VELTRA_CORE_INCLUDE_DIR "${_veltra_root}/firmware/CMSIS/core")
set(VELTRA_DEVICE_INCLUDE_DIR "${_veltra_root}/firmware/CMSIS/device")
set(VELTRA_DRIVER_INCLUDE_DIR "${_veltra_root}/firmware/veltra_std_periph_driver/inc")
set(VELTRA_CONSOLE_INCLUDE_DIR "${_veltra_root}/projects/veltra_EVAL/bsp/inc")
set(VELTRA_STARTUP_SOURCE "${_veltra_root}/firmware/CMSIS/device/startup/startup_veltra.cpp")
set(VELTRA_SYSTEM_SOURCE "${_veltra_root}/firmware/CMSIS/device/system_veltra.cpp")
set(VELTRA_DRIVER_SOURCE_DIR "${_veltra_root}/firmware/veltra_std_periph_driver/src")
set(VELTRA_CONSOLE_SOURCE_DIR "${_veltra_root}/projects/veltra_EVAL/bsp/src")
set(VELTRA_LINKER_SCRIPT_DIR "${_veltra_root}/cmake/ld")
set(VELTRA_TOOLCHAIN_FILE "${_veltra_root}/cmake/arm-none-eabi.cmake")
include("${CMAKE_CURRENT_LIST_DIR}/VeltraKitModules.cmake")
