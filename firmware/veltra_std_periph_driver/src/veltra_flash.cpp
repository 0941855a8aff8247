// Flash controller and option-byte driver. Each statement that names a FLASH register is one
// bus access, in the order the controller expects them; the read-modify-writes are written
// out so that the read and the write are visible.
#include "veltra_flash.h"

namespace {

// The four clearable status flags: PGERR, WRPERR, EOP, ECCERR. BUSY is not among them.
constexpr uint32_t kClearableFlags =
    FLASH_STS_PGERR | FLASH_STS_WRPERR | FLASH_STS_EOP | FLASH_STS_ECCERR;
static_assert(kClearableFlags == 0xB4, "flag mask of every erase and program operation");

} // namespace

extern "C" {

// ---- access time --------------------------------------------------------------------------------

void FLASH_SetLatency(uint32_t FLASH_Latency)
{
    uint32_t ac = FLASH->AC;
    ac &= ~FLASH_AC_LATENCY;
    ac |= FLASH_Latency;
    FLASH->AC = ac;
}

uint8_t FLASH_GetLatency(void) { return static_cast<uint8_t>(FLASH->AC & FLASH_AC_LATENCY); }

void FLASH_PrefetchBufSet(uint32_t FLASH_PrefetchBuf)
{
    FLASH->AC = FLASH->AC & ~FLASH_AC_PRFTBFEN;
    FLASH->AC = FLASH->AC | FLASH_PrefetchBuf;
}

FlagStatus FLASH_GetPrefetchBufSTS(void)
{
    return (FLASH->AC & FLASH_AC_PRFTBFSTS) != 0 ? SET : RESET;
}

// ---- locks --------------------------------------------------------------------------------------

void FLASH_Unlock(void)
{
    FLASH->KEY = FLASH_KEY1;
    FLASH->KEY = FLASH_KEY2;
}

void FLASH_Lock(void) { FLASH->CTRL = FLASH->CTRL | FLASH_CTRL_LOCK; }

FlagStatus Flash_GetLockStatus(void) { return (FLASH->CTRL & FLASH_CTRL_LOCK) != 0 ? SET : RESET; }

void Option_Bytes_Unlock(void)
{
    FLASH->OPTKEY = FLASH_KEY1;
    FLASH->OPTKEY = FLASH_KEY2;
}

void Option_Bytes_Lock(void) { FLASH->CTRL = FLASH->CTRL & ~FLASH_CTRL_OPTWE; }

FlagStatus OB_GetLockStatus(void) { return (FLASH->CTRL & FLASH_CTRL_OPTWE) != 0 ? SET : RESET; }

// ---- status and the bounded wait ----------------------------------------------------------------

FLASH_STS FLASH_GetSTS(void)
{
    if ((FLASH->STS & FLASH_STS_BUSY) != 0) return FLASH_BUSY;
    if ((FLASH->STS & FLASH_STS_PGERR) != 0) return FLASH_ERR_PG;
    if ((FLASH->STS & FLASH_STS_WRPERR) != 0) return FLASH_ERR_WRP;
    return FLASH_EOP;
}

FLASH_STS FLASH_WaitForLastOpt(uint32_t Timeout)
{
    FLASH_STS status = FLASH_GetSTS();
    while (status == FLASH_BUSY && Timeout != 0) {
        status = FLASH_GetSTS();
        Timeout--;
    }
    // Running out of reads is a timeout even when the last read found the controller idle.
    if (Timeout == 0) return FLASH_TIMEOUT;
    return status;
}

// ---- erase and programming of the main flash ----------------------------------------------------

FLASH_STS FLASH_EraseOnePage(uint32_t Page_Address)
{
    FLASH_ClearFlag(kClearableFlags);
    FLASH_STS status = FLASH_WaitForLastOpt(FLASH_ERASE_TIMEOUT);
    if (status != FLASH_EOP) return status;

    FLASH->CTRL = FLASH->CTRL | FLASH_CTRL_PER;
    FLASH->ADD = Page_Address;
    FLASH->CTRL = FLASH->CTRL | FLASH_CTRL_START;
    status = FLASH_WaitForLastOpt(FLASH_ERASE_TIMEOUT);
    // The mode bit never outlives the call, not even after a timeout.
    FLASH->CTRL = FLASH->CTRL & ~FLASH_CTRL_PER;
    return status;
}

FLASH_STS FLASH_MassErase(void)
{
    FLASH_ClearFlag(kClearableFlags);
    FLASH_STS status = FLASH_WaitForLastOpt(FLASH_ERASE_TIMEOUT);
    if (status != FLASH_EOP) return status;

    FLASH->CTRL = FLASH->CTRL | FLASH_CTRL_MER;
    FLASH->CTRL = FLASH->CTRL | FLASH_CTRL_START;
    status = FLASH_WaitForLastOpt(FLASH_ERASE_TIMEOUT);
    FLASH->CTRL = FLASH->CTRL & ~FLASH_CTRL_MER;
    return status;
}

FLASH_STS FLASH_ProgramdoubleWord(uint32_t address, uint32_t data0, uint32_t data1)
{
    if ((address & 0x7u) != 0) return FLASH_ERR_ADD;

    FLASH_ClearFlag(kClearableFlags);
    FLASH_STS status = FLASH_WaitForLastOpt(FLASH_PROGRAM_TIMEOUT);
    if (status != FLASH_EOP) return status;

    FLASH->CTRL = FLASH->CTRL | FLASH_CTRL_PG;
    *reinterpret_cast<volatile uint32_t*>(address) = data0;
    *reinterpret_cast<volatile uint32_t*>(address + 4u) = data1;
    status = FLASH_WaitForLastOpt(FLASH_PROGRAM_TIMEOUT);
    FLASH->CTRL = FLASH->CTRL & ~FLASH_CTRL_PG;
    return status;
}

// ---- interrupts, flags, vector table ------------------------------------------------------------

void FLASH_INTConfig(uint32_t FLASH_INT, FunctionalState Cmd)
{
    if (Cmd != DISABLE)
        FLASH->CTRL = FLASH->CTRL | FLASH_INT;
    else
        FLASH->CTRL = FLASH->CTRL & ~FLASH_INT;
}

FlagStatus FLASH_GetFlagSTS(uint32_t FLASH_FLAG) { return (FLASH->STS & FLASH_FLAG) != 0 ? SET : RESET; }

FlagStatus FLASH_GetOBFlagSTS(uint32_t FLASH_FLAG) { return (FLASH->OB & FLASH_FLAG) != 0 ? SET : RESET; }

void FLASH_ClearFlag(uint32_t FLASH_FLAG) { FLASH->STS = FLASH_FLAG; }

void FLASH_SetVTORAddress(uint32_t VTOR_address, uint32_t VTOR_cmd)
{
    FLASH->VTOR = VTOR_address | VTOR_cmd;
}

} // extern "C"
