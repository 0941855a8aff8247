// Boot-swap demo. Announces the running image on the console, waits for its command byte on
// UART1, rewrites the option bytes so that the next reset starts the other image, and resets.
// The images share nothing but the option bytes: USER5 erased starts area 0, 0x7F area 1.
#include <stdint.h>
#include <stdio.h>

#include "main.h"
#include "log.h"
#include "veltra_flash.h"
#include "veltra_uart.h"

int main(void)
{
    uint32_t Value_temp;

    log_init();

#ifdef BOOT1_START
    // Exceptions of this image must use its own table, not the one at 0x08000000.
    FLASH_SetVTORAddress(IMAGE_START_ADDRESS, FLASH_VTOR_EN);
#endif

    printf(IMAGE_BANNER);

    for (;;) {
        while (UART_GetFlagStatus(UART1, UART_STS_RXDNE) != SET) {
        }
        // The whole received value counts: a 9-bit value never matches the command byte.
        Value_temp = UART_ReceiveData(UART1);
        if (Value_temp != IMAGE_COMMAND_BYTE) {
            continue;
        }

        // The results are not examined: whatever the option bytes hold now decides the next
        // boot (with read-out protection level 2 they stay unchanged, so the same image
        // starts again).
        FLASH_Unlock();
        FLASH_EraseOB();
        FLASH_ProgramOptionBytes_RDP1(0xA5);
#ifdef BOOT0_START
        FLASH_ProgramOptionBytes_USER5(0x7F);
#endif

        printf("System reset !\r\n");
        NVIC_SystemReset();
    }
}
