// Flash controller and option-byte driver. Each read and each write of a register is one bus
// access, in the order the controller expects them; a read-modify-write is one read of the
// whole word followed by one write.
#include "veltra_flash.h"

namespace {

// The four clearable status flags: PGERR, WRPERR, EOP, ECCERR. BUSY is not among them.
constexpr uint32_t kClearableFlags =
    FLASH_STS_PGERR | FLASH_STS_WRPERR | FLASH_STS_EOP | FLASH_STS_ECCERR;
static_assert(kClearableFlags == 0xB4, "flag mask of every erase and program operation");

constexpr uint32_t kErasedWord = 0xFFFFFFFF;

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

// ---- option bytes: erase and programming --------------------------------------------------------

FLASH_STS FLASH_EraseOB(void)
{
    if (FLASH_GetReadOutProtectionL2STS() == SET) return FLASH_ERR_RDP2;

    FLASH_ClearFlag(kClearableFlags);
    FLASH_STS status = FLASH_WaitForLastOpt(FLASH_ERASE_TIMEOUT);
    if (status != FLASH_EOP) return status;

    Option_Bytes_Unlock();
    FLASH->CTRL = FLASH->CTRL | FLASH_CTRL_OPTER;
    FLASH->CTRL = FLASH->CTRL | FLASH_CTRL_START;
    status = FLASH_WaitForLastOpt(FLASH_ERASE_TIMEOUT);
    if (status == FLASH_EOP) {
        FLASH_ClearFlag(kClearableFlags);
        FLASH->CTRL = FLASH->CTRL & ~FLASH_CTRL_OPTER;
    } else if (status != FLASH_TIMEOUT) {
        FLASH->CTRL = FLASH->CTRL & ~FLASH_CTRL_OPTER;
    }
    // After a timeout the erase may still run: OPTER stays set.
    return status;
}

} // extern "C"

namespace {

// The sequence every entry-programming function shares: the value word into the entry, then
// all ones into the reserved word after it.
FLASH_STS program_option_entry(volatile uint32_t* value_word, volatile uint32_t* reserved_word,
                               uint32_t value)
{
    if (FLASH_GetReadOutProtectionL2STS() == SET) return FLASH_ERR_RDP2;

    Option_Bytes_Unlock();
    FLASH_ClearFlag(kClearableFlags);
    FLASH_STS status = FLASH_WaitForLastOpt(FLASH_PROGRAM_TIMEOUT);
    if (status != FLASH_EOP) return status;

    FLASH->CTRL = FLASH->CTRL | FLASH_CTRL_OPTPG;
    *value_word = value;
    *reserved_word = kErasedWord;
    status = FLASH_WaitForLastOpt(FLASH_PROGRAM_TIMEOUT);
    // After a timeout the programming may still run: OPTPG stays set.
    if (status != FLASH_TIMEOUT) FLASH->CTRL = FLASH->CTRL & ~FLASH_CTRL_OPTPG;
    return status;
}

// One WRP entry of FLASH_EnWriteProtection, with OPTPG already set. An entry value of 0xFF
// protects nothing and is not written; after a failure no further entry is written.
FLASH_STS program_wrp_entry(FLASH_STS status, uint8_t entry_value, volatile uint32_t* value_word,
                            volatile uint32_t* reserved_word)
{
    if (entry_value == 0xFF || status != FLASH_EOP) return status;
    *value_word = entry_value;
    *reserved_word = kErasedWord;
    return FLASH_WaitForLastOpt(FLASH_PROGRAM_TIMEOUT);
}

} // namespace

extern "C" {

FLASH_STS FLASH_ProgramOptionBytes_RDP1(uint8_t option_byte_rpd1)
{
    return program_option_entry(&OBT->RDP1, &OBT->RESERVED0, option_byte_rpd1);
}

FLASH_STS FLASH_ProgramOptionBytes_USER1(uint32_t option_byte_iwdg, uint32_t option_byte_stop,
                                         uint32_t option_byte_PD, uint32_t option_byte_nBOOT0,
                                         uint32_t option_byte_nBOOT1,
                                         uint32_t option_byte_nSWBOOT0,
                                         uint32_t option_byte_BOOT0_CFG)
{
    const uint32_t value = option_byte_iwdg | option_byte_stop | option_byte_PD |
                           option_byte_nBOOT0 | option_byte_nBOOT1 | option_byte_nSWBOOT0 |
                           option_byte_BOOT0_CFG;
    return program_option_entry(&OBT->USER1, &OBT->RESERVED1, value);
}

FLASH_STS FLASH_ProgramOptionBytes_USER2(uint32_t option_byte_LVR_cnt, uint32_t option_byte_LVR,
                                         uint32_t option_byte_LVR_reset,
                                         uint32_t option_byte_LVR_filter)
{
    const uint32_t value =
        option_byte_LVR_cnt | option_byte_LVR | option_byte_LVR_reset | option_byte_LVR_filter;
    return program_option_entry(&OBT->USER2, &OBT->RESERVED2, value);
}

FLASH_STS FLASH_ProgramOptionBytes_USER3(uint32_t option_byte_user3)
{
    return program_option_entry(&OBT->USER3, &OBT->RESERVED3, option_byte_user3);
}

FLASH_STS FLASH_ProgramOptionBytes_USER4(uint32_t option_byte_user4)
{
    return program_option_entry(&OBT->USER4, &OBT->RESERVED4, option_byte_user4);
}

FLASH_STS FLASH_ProgramOptionBytes_USER5(uint32_t option_byte_user5)
{
    return program_option_entry(&OBT->USER5, &OBT->RESERVED5, option_byte_user5);
}

FLASH_STS FLASH_ProgramOptionBytes_USER6(uint32_t option_byte_user6)
{
    return program_option_entry(&OBT->USER6, &OBT->RESERVED6, option_byte_user6);
}

FLASH_STS FLASH_ProgramOptionBytes_DATA0(uint32_t option_byte_data0)
{
    return program_option_entry(&OBT->Data0, &OBT->RESERVED7, option_byte_data0);
}

FLASH_STS FLASH_ProgramOptionBytes_DATA1(uint32_t option_byte_data1)
{
    return program_option_entry(&OBT->Data1, &OBT->RESERVED8, option_byte_data1);
}

FLASH_STS FLASH_ProgramOptionBytes_RDP2(uint8_t option_byte_rpd2)
{
    return program_option_entry(&OBT->RDP2, &OBT->RESERVED13, option_byte_rpd2);
}

FLASH_STS FLASH_EnWriteProtection(uint32_t FLASH_Pages)
{
    FLASH_STS status = FLASH_GetReadOutProtectionL2STS() == SET ? FLASH_ERR_RDP2 : FLASH_EOP;

    // A 0 bit in an entry protects its unit, so the entries take the complement of the request.
    const uint32_t entries = ~FLASH_Pages;
    const uint8_t wrp0 = static_cast<uint8_t>(entries);
    const uint8_t wrp1 = static_cast<uint8_t>(entries >> 8);
    const uint8_t wrp2 = static_cast<uint8_t>(entries >> 16);
    const uint8_t wrp3 = static_cast<uint8_t>(entries >> 24);

    if (status == FLASH_ERR_RDP2) return status;
    FLASH_ClearFlag(kClearableFlags);
    status = FLASH_WaitForLastOpt(FLASH_PROGRAM_TIMEOUT);
    if (status != FLASH_EOP) return status;

    Option_Bytes_Unlock();
    FLASH->CTRL = FLASH->CTRL | FLASH_CTRL_OPTPG;
    status = program_wrp_entry(status, wrp0, &OBT->WRP0, &OBT->RESERVED9);
    status = program_wrp_entry(status, wrp1, &OBT->WRP1, &OBT->RESERVED10);
    status = program_wrp_entry(status, wrp2, &OBT->WRP2, &OBT->RESERVED11);
    status = program_wrp_entry(status, wrp3, &OBT->WRP3, &OBT->RESERVED12);
    if (status != FLASH_TIMEOUT) FLASH->CTRL = FLASH->CTRL & ~FLASH_CTRL_OPTPG;
    return status;
}

// ---- read-out protection ------------------------------------------------------------------------

} // extern "C"

namespace {

// The configuration a protection sequence carries across the option-byte erase. USER1 and USER2
// are kept as the flag values their programming functions take (bits 8-31 zero; bit 7 of USER1
// has no flag and is lost); USER3 to Data1 as whole value words; write protection as the loaded
// FLASH->WRP.
struct OptionSnapshot {
    uint32_t user1_iwdg, user1_stop, user1_PD, user1_nBOOT0, user1_nBOOT1, user1_nSWBOOT0,
        user1_BOOT0_CFG;
    uint32_t user2_LVRcnt, user2_LVR, user2_LVRreset, user2_LVRfilter;
    uint32_t user3_temp, user4_temp, user5_temp, user6_temp, data0_temp, data1_temp;
    uint32_t WP_temp;
};

uint32_t user1_flag(uint32_t mask) { return FLASH_GetOptionBytes_User1(mask) == SET ? mask : 0; }

uint32_t user2_flag(uint32_t mask)
{
    return FLASH_GetOptionBytes_User2_LVR(mask) == SET ? mask : 0;
}

// One statement per value, so the registers and the block are read in this order.
OptionSnapshot take_option_snapshot()
{
    OptionSnapshot s;
    s.user1_iwdg = user1_flag(0x01);
    s.user1_stop = user1_flag(0x02);
    s.user1_PD = user1_flag(0x04);
    s.user1_nBOOT0 = user1_flag(0x08);
    s.user1_nBOOT1 = user1_flag(0x10);
    s.user1_nSWBOOT0 = user1_flag(0x20);
    s.user1_BOOT0_CFG = user1_flag(0x40);
    s.user2_LVRcnt = FLASH_GetOptionBytes_User2_LVRLS();
    s.user2_LVR = user2_flag(FLASH_USER_LVREN);
    s.user2_LVRreset = user2_flag(FLASH_USER_LVRRST);
    s.user2_LVRfilter = user2_flag(FLASH_USER_LVRFILEN);
    s.user3_temp = OBT->USER3;
    s.user4_temp = OBT->USER4;
    s.user5_temp = OBT->USER5;
    s.user6_temp = OBT->USER6;
    s.data0_temp = OBT->Data0;
    s.data1_temp = OBT->Data1;
    s.WP_temp = FLASH_GetWriteProtectionSTS();
    return s;
}

// Programs USER1 to Data1 and the WRP entries back from the snapshot, each step only while
// every step before it succeeded; returns the first failure or FLASH_EOP.
FLASH_STS restore_option_snapshot(FLASH_STS status_value, const OptionSnapshot& s)
{
    if (status_value == FLASH_EOP)
        status_value = FLASH_ProgramOptionBytes_USER1(s.user1_iwdg, s.user1_stop, s.user1_PD,
                                                      s.user1_nBOOT0, s.user1_nBOOT1,
                                                      s.user1_nSWBOOT0, s.user1_BOOT0_CFG);
    if (status_value == FLASH_EOP)
        status_value = FLASH_ProgramOptionBytes_USER2(s.user2_LVRcnt, s.user2_LVR,
                                                      s.user2_LVRreset, s.user2_LVRfilter);
    if (status_value == FLASH_EOP) status_value = FLASH_ProgramOptionBytes_USER3(s.user3_temp);
    if (status_value == FLASH_EOP) status_value = FLASH_ProgramOptionBytes_USER4(s.user4_temp);
    if (status_value == FLASH_EOP) status_value = FLASH_ProgramOptionBytes_USER5(s.user5_temp);
    if (status_value == FLASH_EOP) status_value = FLASH_ProgramOptionBytes_USER6(s.user6_temp);
    if (status_value == FLASH_EOP) status_value = FLASH_ProgramOptionBytes_DATA0(s.data0_temp);
    if (status_value == FLASH_EOP) status_value = FLASH_ProgramOptionBytes_DATA1(s.data1_temp);
    // The units protected in the snapshot (0 bits) are asked for again, so each WRP entry gets
    // its loaded byte back and an entry that protected nothing stays erased.
    if (status_value == FLASH_EOP) status_value = FLASH_EnWriteProtection(~s.WP_temp);
    return status_value;
}

// Level 2 refuses before anything is unlocked; otherwise unlock and erase the whole block.
FLASH_STS erase_for_new_level(FLASH_STS status_value)
{
    if (status_value != FLASH_EOP) return status_value;
    FLASH_Unlock();
    return FLASH_EraseOB();
}

constexpr uint8_t kRdp1Level1On = 0x00;
constexpr uint8_t kRdp1Level1Off = 0xA5;
constexpr uint8_t kRdp2Level2On = 0xCC;

} // namespace

extern "C" {

FLASH_STS FLASH_ReadOutProtectionL1(FunctionalState Cmd)
{
    FLASH_STS status_value =
        FLASH_GetReadOutProtectionL2STS() == SET ? FLASH_ERR_RDP2 : FLASH_EOP;
    const OptionSnapshot snapshot = take_option_snapshot(); // taken even when refusing
    status_value = erase_for_new_level(status_value);
    status_value = restore_option_snapshot(status_value, snapshot);
    // RDP1 last: a chain that stops early leaves it erased, which loads as level 1.
    if (status_value == FLASH_EOP)
        status_value =
            FLASH_ProgramOptionBytes_RDP1(Cmd != DISABLE ? kRdp1Level1On : kRdp1Level1Off);
    return status_value;
}

FLASH_STS FLASH_ReadOutProtectionL2_ENABLE(void)
{
    FLASH_STS status_value =
        FLASH_GetReadOutProtectionL2STS() == SET ? FLASH_ERR_RDP2 : FLASH_EOP;
    const OptionSnapshot snapshot = take_option_snapshot(); // taken even when refusing
    status_value = erase_for_new_level(status_value);
    // RDP1 first, keeping the level-1 state loaded at the last reset (FLASH->OB still shows it
    // after the erase).
    if (status_value == FLASH_EOP)
        status_value = FLASH_ProgramOptionBytes_RDP1(
            FLASH_GetReadOutProtectionSTS() == SET ? kRdp1Level1On : kRdp1Level1Off);
    status_value = restore_option_snapshot(status_value, snapshot);
    // RDP2 last, only once every other entry is back.
    if (status_value == FLASH_EOP) status_value = FLASH_ProgramOptionBytes_RDP2(kRdp2Level2On);
    return status_value;
}

// ---- option bytes: queries ----------------------------------------------------------------------

FlagStatus FLASH_GetOptionBytes_User1(uint32_t option_byte_bit)
{
    return ((FLASH->OB >> 2) & option_byte_bit) != 0 ? SET : RESET;
}

uint32_t FLASH_GetOptionBytes_User2_LVRLS(void) { return FLASH->USER & FLASH_USER_LVRLS; }

FlagStatus FLASH_GetOptionBytes_User2_LVR(uint32_t option_byte_bit)
{
    return (FLASH->USER & option_byte_bit) != 0 ? SET : RESET;
}

uint32_t FLASH_GetOptionBytes_User3(void) { return (FLASH->USER & FLASH_USER_LVRCNT) >> 8; }

uint32_t FLASH_GetOptionBytes_User4(void) { return (FLASH->USER & FLASH_USER_POR_DELAY) >> 16; }

uint32_t FLASH_GetStartAddress(void) { return FLASH->START_ADD & FLASH_START_ADD_MASK; }

uint32_t FLASH_GetBOOTUartPIN(void) { return (FLASH->OB & FLASH_OB_BOOT_SEL) >> 26; }

uint32_t FLASH_GetOptionBytes_Data0(void) { return (FLASH->OB & FLASH_OB_DATA0) >> 10; }

uint32_t FLASH_GetOptionBytes_Data1(void) { return (FLASH->OB & FLASH_OB_DATA1) >> 18; }

FlagStatus FLASH_GetReadOutProtectionSTS(void)
{
    return (FLASH->OB & FLASH_OB_RDPRT1) != 0 ? SET : RESET;
}

FlagStatus FLASH_GetReadOutProtectionL2STS(void)
{
    return (FLASH->OB & FLASH_OB_RDPRT2) != 0 ? SET : RESET;
}

uint32_t FLASH_GetWriteProtectionSTS(void) { return FLASH->WRP; }

} // extern "C"
