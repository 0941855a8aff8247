# The example images. Each is linked with the start-up, the clock start-up, the driver library
# and the board console, and only once its main.cpp exists. Unused library functions are
# dropped from the example images (--gc-sections); drivers.elf keeps them all.
set(EXAMPLES_DIR ${KIT_ROOT}/projects/veltra_EVAL/examples)
set(EXAMPLE_COMMON_SOURCES ${STARTUP_SOURCES} ${SYSTEM_SOURCES} ${DRIVER_SOURCES} ${BSP_SOURCES})

# Boot-swap demo: one source tree, built for area 0 (0x08000000) and for area 1 (0x08010000).
set(DUAL_IMAGE_DIR ${EXAMPLES_DIR}/Flash/DualImage)
if(EXISTS ${DUAL_IMAGE_DIR}/src/main.cpp)
  file(GLOB DUAL_IMAGE_SOURCES CONFIGURE_DEPENDS ${DUAL_IMAGE_DIR}/src/*.cpp)
  veltra_image(area0_image
    LINKER_SCRIPT ${LD_DIR}/area0.ld
    SOURCES ${EXAMPLE_COMMON_SOURCES} ${DUAL_IMAGE_SOURCES}
    INCLUDES ${DUAL_IMAGE_DIR}/inc
    DEFINES BOOT0_START
    LINK_OPTIONS -Wl,--gc-sections)
  veltra_image(area1_image
    LINKER_SCRIPT ${LD_DIR}/area1.ld
    SOURCES ${EXAMPLE_COMMON_SOURCES} ${DUAL_IMAGE_SOURCES}
    INCLUDES ${DUAL_IMAGE_DIR}/inc
    DEFINES BOOT1_START
    LINK_OPTIONS -Wl,--gc-sections)
endif()

# LED blink demo.
set(LED_BLINK_DIR ${EXAMPLES_DIR}/GPIO/LedBlink)
if(EXISTS ${LED_BLINK_DIR}/src/main.cpp)
  file(GLOB LED_BLINK_SOURCES CONFIGURE_DEPENDS ${LED_BLINK_DIR}/src/*.cpp)
  veltra_image(led_blink
    LINKER_SCRIPT ${LD_DIR}/led_blink.ld
    SOURCES ${EXAMPLE_COMMON_SOURCES} ${LED_BLINK_SOURCES}
    INCLUDES ${LED_BLINK_DIR}/inc
    LINK_OPTIONS -Wl,--gc-sections)
endif()
