/**
 * \file main.h
 * Boot-swap demo: two images side by side in main flash, switched through the option bytes and
 * a system reset. Built once with BOOT0_START (area 0, 0x08000000) and once with BOOT1_START
 * (area 1, 0x08010000).
 */
#ifndef DUALIMAGE_MAIN_H
#define DUALIMAGE_MAIN_H

#include "veltra.h"

#if defined(BOOT0_START) == defined(BOOT1_START)
#error "build the boot-swap demo with exactly one of BOOT0_START and BOOT1_START"
#endif

#ifdef BOOT0_START
/** The image's own start; its vector table is the first thing there. */
#define IMAGE_START_ADDRESS 0x08000000u
/** The byte from the host that makes this image hand over to the other one. */
#define IMAGE_COMMAND_BYTE  0x55u
#define IMAGE_BANNER        "\nboot start in Flash 0x8000000 area !\r\n"
#else
#define IMAGE_START_ADDRESS 0x08010000u
#define IMAGE_COMMAND_BYTE  0xAAu
#define IMAGE_BANNER        "\nboot start in Flash 0x8010000 area !\r\n"
#endif

#endif /* DUALIMAGE_MAIN_H */
