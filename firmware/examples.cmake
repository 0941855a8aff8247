# The example images, built the way a firmware writer builds an image from the installed kit:
# veltra_add_image() and the module targets. Each is built only once its main.cpp exists.
set(EXAMPLES_DIR ${KIT_ROOT}/projects/veltra_EVAL/examples)
# An example's main.cpp appearing in an existing build reconfigures it.
file(GLOB EXAMPLE_MAINS CONFIGURE_DEPENDS ${EXAMPLES_DIR}/*/*/src/main.cpp)

# Boot-swap demo: one source tree, built for area 0 (0x08000000, BOOT0_START) and for area 1
# (0x08010000, BOOT1_START); the define reaches every module of the image. Both images keep
# the demo's fixed RAM layout (data 0x20000000, zero-initialised data 0x200000C8, the 1 KiB
# stack ending at 0x20000520), which their linker scripts set.
set(DUAL_IMAGE_DIR ${EXAMPLES_DIR}/Flash/DualImage)
if(EXISTS ${DUAL_IMAGE_DIR}/src/main.cpp)
  file(GLOB DUAL_IMAGE_SOURCES CONFIGURE_DEPENDS ${DUAL_IMAGE_DIR}/src/*.cpp)
  foreach(area 0 1)
    veltra_add_image(area${area}_image LINKER_SCRIPT ${LD_DIR}/area${area}.ld
      SOURCES ${DUAL_IMAGE_SOURCES})
    target_include_directories(area${area}_image PRIVATE ${DUAL_IMAGE_DIR}/inc)
    target_compile_definitions(area${area}_image PRIVATE BOOT${area}_START)
    target_link_libraries(area${area}_image PRIVATE Veltra::flash Veltra::console)
  endforeach()
endif()

# LED blink demo.
set(LED_BLINK_DIR ${EXAMPLES_DIR}/GPIO/LedBlink)
if(EXISTS ${LED_BLINK_DIR}/src/main.cpp)
  file(GLOB LED_BLINK_SOURCES CONFIGURE_DEPENDS ${LED_BLINK_DIR}/src/*.cpp)
  veltra_add_image(led_blink LINKER_SCRIPT ${LD_DIR}/led_blink.ld SOURCES ${LED_BLINK_SOURCES})
  target_include_directories(led_blink PRIVATE ${LED_BLINK_DIR}/inc)
  target_link_libraries(led_blink PRIVATE Veltra::gpio Veltra::rcc Veltra::pwr)
endif()
