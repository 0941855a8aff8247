/**
 * \file main.h
 * LED blink demo: three LEDs of the evaluation board, on push-pull outputs, driven in a fixed
 * pattern timed by busy loops. No interrupt, no console, no timer.
 */
#ifndef LEDBLINK_MAIN_H
#define LEDBLINK_MAIN_H

#include <stdint.h>

#include "veltra.h"
#include "veltra_gpio.h"

/* The LEDs: each lights while its pin is high. Their port clocks are RCC_APB2_PERIPH_GPIOB,
 * _GPIOC and _GPIOD. */
#define LED1_PORT GPIOB
#define LED1_PIN  GPIO_PIN_0
#define LED2_PORT GPIOC
#define LED2_PIN  GPIO_PIN_12
#define LED3_PORT GPIOD
#define LED3_PIN  GPIO_PIN_11

/** Loop passes of one pause of the pattern. */
#define LED_PAUSE_COUNT ((uint32_t)0x28FFFF)

#ifdef __cplusplus
extern "C" {
#endif

/** Busy wait: `count` passes of a test-and-decrement loop; Delay(0) returns at once. The time
 * taken follows the core clock alone. */
void Delay(uint32_t count);

/** The LED on `Pin` of `GPIOx` lights: GPIO_SetBits. */
void LedOn(GPIO_Module* GPIOx, uint16_t Pin);

/** The LED goes out: GPIO_ResetBits. */
void LedOff(GPIO_Module* GPIOx, uint16_t Pin);

/** The LED changes state: GPIO_TogglePin. */
void LedBlink(GPIO_Module* GPIOx, uint16_t Pin);

/** Switches on the port's clock and makes `Pin` a push-pull output (the other fields of
 * GPIO_InitStruct's defaults: no pull, fast slew, low drive). A pointer that is none of GPIOA
 * to GPIOD is ignored: no clock is switched on and no pin is touched. */
void LedInit(GPIO_Module* GPIOx, uint16_t Pin);

#ifdef __cplusplus
}
#endif

#endif /* LEDBLINK_MAIN_H */
