# find_package(VeltraKit) for an installed Veltra kit: the module targets Veltra::device,
# Veltra::flash, Veltra::rcc, Veltra::gpio, Veltra::uart, Veltra::pwr, Veltra::console, the
# prebuilt archive Veltra::std_periph_driver, and veltra_add_image(). The firmware project is
# configured with the kit's toolchain file, VELTRA_TOOLCHAIN_FILE below; VELTRA_TEMPLATE_DIR
# is the project to start from, VELTRA_LINKER_SCRIPT_DIR holds the kit's linker scripts.
get_filename_component(_veltra_prefix "${CMAKE_CURRENT_LIST_DIR}/../../.." ABSOLUTE)
set(VELTRA_TOOLCHAIN_FILE "${_veltra_prefix}/share/veltra/cmake/arm-none-eabi.cmake")
set(VELTRA_BOARD_PROGRAM "${_veltra_prefix}/bin/veltra-board")
set(VELTRA_SVD_FILE "${_veltra_prefix}/share/veltra/veltra.svd")

set(VELTRA_CORE_INCLUDE_DIR "${_veltra_prefix}/include/veltra")
set(VELTRA_DEVICE_INCLUDE_DIR "${_veltra_prefix}/include/veltra")
set(VELTRA_DRIVER_INCLUDE_DIR "${_veltra_prefix}/include/veltra")
set(VELTRA_CONSOLE_INCLUDE_DIR "${_veltra_prefix}/include/veltra")
set(VELTRA_STARTUP_SOURCE "${_veltra_prefix}/share/veltra/src/startup_veltra.cpp")
set(VELTRA_SYSTEM_SOURCE "${_veltra_prefix}/share/veltra/src/system_veltra.cpp")
set(VELTRA_DRIVER_SOURCE_DIR "${_veltra_prefix}/share/veltra/src")
set(VELTRA_CONSOLE_SOURCE_DIR "${_veltra_prefix}/share/veltra/src")
set(VELTRA_LINKER_SCRIPT_DIR "${_veltra_prefix}/share/veltra/ld")
set(VELTRA_TEMPLATE_DIR "${_veltra_prefix}/share/veltra/template")
# The kit's start-up and drivers are C++ sources: a project that enabled only C gets C++ too
# (enable_language works at the directory level only, not inside a function; there
# VeltraKitModules.cmake says what to do).
if(NOT CMAKE_CXX_COMPILER_LOADED AND NOT CMAKE_CURRENT_FUNCTION)
  enable_language(CXX)
endif()
include("${CMAKE_CURRENT_LIST_DIR}/VeltraKitModules.cmake")

if(NOT TARGET Veltra::std_periph_driver)
  add_library(Veltra::std_periph_driver STATIC IMPORTED)
  set_target_properties(Veltra::std_periph_driver PROPERTIES
    IMPORTED_LOCATION "${_veltra_prefix}/lib/libveltra_std_periph_driver.a"
    INTERFACE_LINK_LIBRARIES Veltra::device
    INTERFACE_INCLUDE_DIRECTORIES "${VELTRA_CONSOLE_INCLUDE_DIR}")
endif()
set(VeltraKit_FOUND TRUE)
