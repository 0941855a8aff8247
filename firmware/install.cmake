# What `cmake --install` puts under the prefix for firmware writers:
#   include/veltra/              device header, core access layer, driver and console headers
#   lib/libveltra_std_periph_driver.a
#   share/veltra/src/            start-up, system and module sources, compiled into each image
#   share/veltra/ld/             linker scripts (image.ld, area0.ld, area1.ld and what they include)
#   share/veltra/cmake/          the cross toolchain file
#   share/veltra/template/       a project to start from (cp -r it)
#   lib/cmake/VeltraKit/         the package: find_package(VeltraKit)
# The top-level install adds the board program (bin/veltra-board), share/veltra/veltra.svd and
# share/veltra/veltra.gdb (GDB's svd command).
include(CMakePackageConfigHelpers)

install(DIRECTORY ${VELTRA_CORE_INCLUDE_DIR}/ ${VELTRA_DEVICE_INCLUDE_DIR}/
                  ${VELTRA_DRIVER_INCLUDE_DIR}/ ${VELTRA_CONSOLE_INCLUDE_DIR}/
  DESTINATION include/veltra FILES_MATCHING PATTERN "*.h" PATTERN "startup" EXCLUDE)
install(TARGETS veltra_std_periph_driver ARCHIVE DESTINATION lib)
install(FILES ${VELTRA_STARTUP_SOURCE} ${VELTRA_SYSTEM_SOURCE} DESTINATION share/veltra/src)
install(DIRECTORY ${VELTRA_DRIVER_SOURCE_DIR}/ ${VELTRA_CONSOLE_SOURCE_DIR}/
  DESTINATION share/veltra/src)
install(DIRECTORY ${VELTRA_LINKER_SCRIPT_DIR}/ DESTINATION share/veltra/ld
  FILES_MATCHING PATTERN "*.ld")
install(FILES ${VELTRA_TOOLCHAIN_FILE} DESTINATION share/veltra/cmake)
install(DIRECTORY ${KIT_ROOT}/projects/template/ DESTINATION share/veltra/template)

write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/VeltraKitConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion ARCH_INDEPENDENT)
install(FILES
  ${KIT_ROOT}/cmake/package/VeltraKitConfig.cmake
  ${CMAKE_CURRENT_BINARY_DIR}/VeltraKitConfigVersion.cmake
  ${KIT_ROOT}/cmake/VeltraKitModules.cmake
  ${KIT_ROOT}/cmake/veltra_size_report.cmake
  DESTINATION lib/cmake/VeltraKit)
