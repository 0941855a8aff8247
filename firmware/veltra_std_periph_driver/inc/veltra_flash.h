/**
 * \file veltra_flash.h
 * \brief Flash controller and option-byte driver: the declarations of \ref veltra_flash.
 */
/**
 * \defgroup veltra_flash Flash controller and option bytes (veltra_flash.h)
 * \ingroup drivers
 *
 * Flash controller and option-byte driver (FLASH, 0x40022000; OBT, 0x1FFFFC00).
 *
 * Two halves:
 * - the flash controller core: access time (wait states, prefetch), the key sequences that
 *   unlock the main flash and the option bytes, status decoding and the bounded wait, page
 *   erase, mass erase, double-word programming, interrupt enables, flags, and the
 *   vector-table register that stands in for the core's missing VTOR;
 * - the option bytes: erasing the block, programming each entry, write protection, the
 *   read-out protection sequences that rewrite the block around a new level, and the queries
 *   that read the configuration the hardware loaded at the last reset.
 *
 * Every erase and program operation follows one pattern: clear the flags, wait a bounded
 * number of status reads for the controller to be idle, set the mode bit, start or write, wait
 * again, clear the mode bit, and return a FLASH_STS. A count is a number of reads of
 * FLASH->STS, not a time: how long it lasts depends on the core clock.
 *
 * Usage: program one double word into an erased page.
 * \code
 *   FLASH_Unlock();
 *   if (FLASH_EraseOnePage(0x0801F000) == FLASH_EOP &&
 *       FLASH_ProgramdoubleWord(0x0801F000, 0x12345678, 0x9ABCDEF0) == FLASH_EOP) {
 *       // *(uint32_t*)0x0801F000 now reads 0x12345678
 *   }
 *   FLASH_Lock();
 * \endcode
 *
 * The driver keeps no state and checks no argument beyond what each contract says. It never
 * locks the flash or the option bytes again by itself. Code that erases or programs the
 * flash it runs from must run from RAM.
 *
 * Calling context: thread level, one caller at a time. The read-modify-writes of FLASH->CTRL
 * and FLASH->AC are not atomic.
 * @{
 */
#ifndef VELTRA_FLASH_H
#define VELTRA_FLASH_H

#include "veltra.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ========================================================================================== */
/* Results and wait counts                                                                     */
/* ========================================================================================== */

/** Result of every flash and option-byte operation. There is no value 0. */
typedef enum {
    FLASH_BUSY = 1,     /**< FLASH_STS_BUSY is set: an operation is in progress */
    FLASH_ERR_PG = 2,   /**< FLASH_STS_PGERR is set: programming error */
    FLASH_ERR_WRP = 3,  /**< FLASH_STS_WRPERR is set: the target is write-protected */
    FLASH_EOP = 4,      /**< none of the three above: success */
    FLASH_ERR_RDP2 = 5, /**< refused: read-out protection level 2 is active */
    FLASH_ERR_ADD = 6,  /**< the programming address is not a multiple of 8 */
    FLASH_TIMEOUT = 7   /**< the wait count of FLASH_WaitForLastOpt ran out */
} FLASH_STS;

/** Status reads allowed for each wait of an erase (page, mass, option bytes). */
#define FLASH_ERASE_TIMEOUT ((uint32_t)0x000B0000)
/** Status reads allowed for each wait of a programming operation. */
#define FLASH_PROGRAM_TIMEOUT ((uint32_t)0x00002000)

/* ========================================================================================== */
/* Access time                                                                                 */
/* ========================================================================================== */

/**
 * \brief Sets the number of flash wait states.
 *
 * One read-modify-write of FLASH->AC: FLASH_AC_LATENCY cleared, FLASH_Latency ORed in
 * unmasked. Does not wait.
 *
 * \param FLASH_Latency FLASH_AC_LATENCY_0, FLASH_AC_LATENCY_1 or FLASH_AC_LATENCY_2.
 */
void FLASH_SetLatency(uint32_t FLASH_Latency);

/**
 * \brief Reads the number of flash wait states.
 * \return FLASH->AC AND FLASH_AC_LATENCY (0 to 3); one read.
 */
uint8_t FLASH_GetLatency(void);

/**
 * \brief Switches the prefetch buffer on or off.
 *
 * Two read-modify-writes of FLASH->AC: first FLASH_AC_PRFTBFEN is cleared, then
 * FLASH_PrefetchBuf is ORed in. Enabling therefore passes briefly through the disabled state.
 * Does not wait for the prefetch status to follow.
 *
 * \param FLASH_PrefetchBuf FLASH_AC_PRFTBFEN to enable, 0 to disable.
 */
void FLASH_PrefetchBufSet(uint32_t FLASH_PrefetchBuf);

/**
 * \brief Reads the prefetch buffer status.
 * \return SET when FLASH_AC_PRFTBFSTS reads 1; one read of FLASH->AC.
 */
FlagStatus FLASH_GetPrefetchBufSTS(void);

/* ========================================================================================== */
/* Locks                                                                                       */
/* ========================================================================================== */

/**
 * \brief Unlocks the main flash for erasing and programming.
 *
 * Writes FLASH_KEY1, then FLASH_KEY2 into FLASH->KEY; reads nothing back. A controller that
 * saw a wrong key since the last reset stays locked; Flash_GetLockStatus tells.
 */
void FLASH_Unlock(void);

/**
 * \brief Locks the main flash: sets FLASH_CTRL_LOCK (one read-modify-write of FLASH->CTRL).
 * Only FLASH_Unlock opens it again.
 */
void FLASH_Lock(void);

/**
 * \brief Main flash lock state.
 * \return SET when FLASH_CTRL_LOCK is 1 (locked), RESET when unlocked; one read.
 */
FlagStatus Flash_GetLockStatus(void);

/**
 * \brief Enables option-byte writing.
 *
 * Writes FLASH_KEY1, then FLASH_KEY2 into FLASH->OPTKEY; afterwards FLASH_CTRL_OPTWE reads 1.
 * Erasing and programming option bytes also needs the main flash unlocked (FLASH_Unlock).
 */
void Option_Bytes_Unlock(void);

/**
 * \brief Disables option-byte writing: clears FLASH_CTRL_OPTWE (one read-modify-write).
 */
void Option_Bytes_Lock(void);

/**
 * \brief Option-byte write enable.
 * \return SET when FLASH_CTRL_OPTWE is 1, that is when option-byte writing is ENABLED. Note
 *         the sense: the opposite of Flash_GetLockStatus, where SET means locked.
 */
FlagStatus OB_GetLockStatus(void);

/* ========================================================================================== */
/* Status and the bounded wait                                                                 */
/* ========================================================================================== */

/**
 * \brief Decodes the controller status.
 *
 * Reads FLASH->STS afresh for each test, at most three times; the first test that holds
 * decides: BUSY, then PGERR, then WRPERR. FLASH_STS_EOP and FLASH_STS_ECCERR are not looked
 * at, so an ECC error alone reads as success, and no error is reported while busy.
 *
 * \return FLASH_BUSY, FLASH_ERR_PG, FLASH_ERR_WRP or FLASH_EOP.
 */
FLASH_STS FLASH_GetSTS(void);

/**
 * \brief Waits while the controller is busy, for at most Timeout further status reads.
 *
 * Reads the status with FLASH_GetSTS, then again (decrementing Timeout) while it is
 * FLASH_BUSY and Timeout is not 0: at most Timeout + 1 status reads. Busy polling, no delay.
 *
 * \param Timeout number of further status reads allowed.
 * \return FLASH_TIMEOUT when Timeout reached 0, whatever the last status (so Timeout 0 always
 *         gives FLASH_TIMEOUT, and so does an operation that finishes at the last permitted
 *         read); otherwise the last status: FLASH_EOP, FLASH_ERR_PG or FLASH_ERR_WRP. Never
 *         FLASH_BUSY.
 */
FLASH_STS FLASH_WaitForLastOpt(uint32_t Timeout);

/* ========================================================================================== */
/* Erase and programming of the main flash                                                     */
/* ========================================================================================== */

/**
 * \brief Erases one page of the main flash.
 *
 * Writes 0xB4 to FLASH->STS (clears PGERR, WRPERR, EOP, ECCERR), waits up to
 * FLASH_ERASE_TIMEOUT reads for the controller to be idle, sets FLASH_CTRL_PER, writes
 * Page_Address to FLASH->ADD, sets FLASH_CTRL_START, waits up to FLASH_ERASE_TIMEOUT reads,
 * then clears FLASH_CTRL_PER in every case. Needs FLASH_Unlock first.
 *
 * \param Page_Address any address inside the page; neither aligned nor range-checked.
 * \return FLASH_EOP on success; the first wait's result (FLASH_TIMEOUT, FLASH_ERR_PG,
 *         FLASH_ERR_WRP) when the controller was not idle, with FLASH->CTRL untouched; else
 *         the second wait's result. Error flags stay set until the next operation or
 *         FLASH_ClearFlag.
 */
FLASH_STS FLASH_EraseOnePage(uint32_t Page_Address);

/**
 * \brief Erases the whole main flash.
 *
 * As FLASH_EraseOnePage with FLASH_CTRL_MER instead of FLASH_CTRL_PER and no address;
 * FLASH_CTRL_MER is cleared after the second wait in every case. Erases the code of the
 * caller too unless it runs from RAM.
 *
 * \return as FLASH_EraseOnePage.
 */
FLASH_STS FLASH_MassErase(void);

/**
 * \brief Programs two 32-bit words at address and address + 4.
 *
 * Returns FLASH_ERR_ADD at once, touching no register, when address is not a multiple of 8.
 * Otherwise writes 0xB4 to FLASH->STS, waits up to FLASH_PROGRAM_TIMEOUT reads for the
 * controller to be idle, sets FLASH_CTRL_PG, stores data0 at address and data1 at address +
 * 4 (two 32-bit stores), waits up to FLASH_PROGRAM_TIMEOUT reads, and clears FLASH_CTRL_PG in
 * every case. Needs FLASH_Unlock first; the target must be erased. The hardware reports a
 * locked flash, a protected unit or a target that is not erased through the flags.
 *
 * \return FLASH_EOP on success; FLASH_ERR_ADD; the first wait's result when the controller was
 *         not idle (FLASH->CTRL untouched); else the second wait's result.
 */
FLASH_STS FLASH_ProgramdoubleWord(uint32_t address, uint32_t data0, uint32_t data1);

/* ========================================================================================== */
/* Interrupts, flags, vector table                                                             */
/* ========================================================================================== */

/**
 * \brief Enables or disables flash interrupts.
 *
 * One read-modify-write of FLASH->CTRL: ORs FLASH_INT in when Cmd is not DISABLE, clears it
 * when DISABLE. Whatever bits are passed reach the register.
 *
 * \param FLASH_INT any OR of FLASH_CTRL_ERRITE, FLASH_CTRL_EOPITE, FLASH_CTRL_ECERRITE.
 * \param Cmd ENABLE (any value but DISABLE) or DISABLE.
 */
void FLASH_INTConfig(uint32_t FLASH_INT, FunctionalState Cmd);

/**
 * \brief Tests status flags.
 * \param FLASH_FLAG any OR of the FLASH_STS_* bits.
 * \return SET when any of them is set in FLASH->STS; one read.
 */
FlagStatus FLASH_GetFlagSTS(uint32_t FLASH_FLAG);

/**
 * \brief Tests bits of the loaded option-byte status.
 * \param FLASH_FLAG any OR of FLASH_OB_* bits, for example FLASH_OB_OBERR.
 * \return SET when any of them is set in FLASH->OB; one read.
 */
FlagStatus FLASH_GetOBFlagSTS(uint32_t FLASH_FLAG);

/**
 * \brief Clears status flags: writes FLASH_FLAG to FLASH->STS (one write, no read).
 * \param FLASH_FLAG any OR of FLASH_STS_PGERR, FLASH_STS_WRPERR, FLASH_STS_EOP,
 *        FLASH_STS_ECCERR; bits written as 0 are left unchanged.
 */
void FLASH_ClearFlag(uint32_t FLASH_FLAG);

/**
 * \brief Relocates the exception vector table.
 *
 * One write of VTOR_address OR VTOR_cmd into FLASH->VTOR; the previous content is not kept.
 *
 * \param VTOR_address address of the vector table (bits 0-30).
 * \param VTOR_cmd FLASH_VTOR_EN to use it, 0 to leave relocation off (the address is written
 *        all the same).
 */
void FLASH_SetVTORAddress(uint32_t VTOR_address, uint32_t VTOR_cmd);

/* ========================================================================================== */
/* Option bytes: erase and programming                                                         */
/* ========================================================================================== */

/*
 * Every function of this group first reads FLASH->OB: while read-out protection level 2 is
 * active it returns FLASH_ERR_RDP2 and writes no register at all. The caller unlocks the main
 * flash (FLASH_Unlock) first; the functions issue the option-byte key sequence themselves and
 * leave FLASH_CTRL_OPTWE set. What they write becomes visible in FLASH->OB, FLASH->USER,
 * FLASH->WRP and FLASH->START_ADD after the next reset.
 *
 * An entry is written as a double word: the value word, then 0xFFFFFFFF into the reserved
 * word after it. Programming does not erase: it writes on top of the current content, so an
 * entry is normally erased (FLASH_EraseOB) before it is programmed.
 */

/**
 * \brief Erases the whole option-byte block (all 112 bytes read 0xFFFFFFFF afterwards).
 *
 * Writes 0xB4 to FLASH->STS and waits up to FLASH_ERASE_TIMEOUT reads for the controller to
 * be idle; then Option_Bytes_Unlock, sets FLASH_CTRL_OPTER, sets FLASH_CTRL_START, and waits
 * up to FLASH_ERASE_TIMEOUT reads. On success it writes 0xB4 to FLASH->STS again and clears
 * FLASH_CTRL_OPTER; on an error it clears FLASH_CTRL_OPTER and leaves the flags; on a timeout
 * it leaves FLASH_CTRL_OPTER set (the erase may still be running).
 *
 * \return FLASH_EOP; FLASH_ERR_RDP2 (nothing written); the first wait's result when the
 *         controller was not idle (nothing written, no key sequence); else the second wait's.
 */
FLASH_STS FLASH_EraseOB(void);

/*
 * Entry programming. Each member: Option_Bytes_Unlock, writes 0xB4 to FLASH->STS, waits up to
 * FLASH_PROGRAM_TIMEOUT reads for the controller to be idle (if not, returns that result with
 * the key sequence written), sets FLASH_CTRL_OPTPG, stores the value word at the entry and
 * 0xFFFFFFFF after it, waits up to FLASH_PROGRAM_TIMEOUT reads, and clears FLASH_CTRL_OPTPG
 * unless that wait timed out (a later call sets and clears it again).
 * Returns FLASH_EOP, FLASH_ERR_RDP2 (nothing written), FLASH_ERR_PG, FLASH_ERR_WRP or
 * FLASH_TIMEOUT.
 */

/** \brief Programs RDP1 (0x1FFFFC00) with the byte option_byte_rpd1: 0xA5 = level 1 off,
 * 0x00 = level 1 on. See "Entry programming" above. */
FLASH_STS FLASH_ProgramOptionBytes_RDP1(uint8_t option_byte_rpd1);

/** \brief Programs USER1 (0x1FFFFC08) with the OR of its arguments, unmasked: each is 0 or its
 * bit's mask (0x01 watchdog by software, 0x02 no reset on stop, 0x04 no reset on power-down,
 * 0x08 nBOOT0, 0x10 nBOOT1, 0x20 nSWBOOT0, 0x40 BOOT0_CFG). See "Entry programming" above. */
FLASH_STS FLASH_ProgramOptionBytes_USER1(uint32_t option_byte_iwdg, uint32_t option_byte_stop,
                                         uint32_t option_byte_PD, uint32_t option_byte_nBOOT0,
                                         uint32_t option_byte_nBOOT1,
                                         uint32_t option_byte_nSWBOOT0,
                                         uint32_t option_byte_BOOT0_CFG);

/** \brief Programs USER2 (0x1FFFFC10) with the OR of its arguments, unmasked: the low-voltage
 * reset level (0 to 15), then 0 or FLASH_USER_LVREN, FLASH_USER_LVRRST, FLASH_USER_LVRFILEN.
 * See "Entry programming" above. */
FLASH_STS FLASH_ProgramOptionBytes_USER2(uint32_t option_byte_LVR_cnt, uint32_t option_byte_LVR,
                                         uint32_t option_byte_LVR_reset,
                                         uint32_t option_byte_LVR_filter);

/** \brief Programs USER3 (0x1FFFFC18) with option_byte_user3 as the value word. */
FLASH_STS FLASH_ProgramOptionBytes_USER3(uint32_t option_byte_user3);
/** \brief Programs USER4 (0x1FFFFC20) with option_byte_user4 as the value word. */
FLASH_STS FLASH_ProgramOptionBytes_USER4(uint32_t option_byte_user4);
/** \brief Programs USER5 (0x1FFFFC28) with option_byte_user5 as the value word; 0x7F makes
 * the boot logic start the image at 0x08010000 after the next reset. */
FLASH_STS FLASH_ProgramOptionBytes_USER5(uint32_t option_byte_user5);
/** \brief Programs USER6 (0x1FFFFC30) with option_byte_user6 as the value word. */
FLASH_STS FLASH_ProgramOptionBytes_USER6(uint32_t option_byte_user6);
/** \brief Programs Data0 (0x1FFFFC38) with option_byte_data0 as the value word. */
FLASH_STS FLASH_ProgramOptionBytes_DATA0(uint32_t option_byte_data0);
/** \brief Programs Data1 (0x1FFFFC40) with option_byte_data1 as the value word. */
FLASH_STS FLASH_ProgramOptionBytes_DATA1(uint32_t option_byte_data1);
/** \brief Programs RDP2 (0x1FFFFC68) with the byte option_byte_rpd2; 0xCC switches read-out
 * protection level 2 on at the next reset, after which no option byte can be changed. */
FLASH_STS FLASH_ProgramOptionBytes_RDP2(uint8_t option_byte_rpd2);

/**
 * \brief Write-protects units of the main flash (one bit of FLASH_Pages per unit).
 *
 * Reads FLASH->OB (level 2: FLASH_ERR_RDP2, nothing written). Forms the entry bytes WRP0 to
 * WRP3 from bits 0-7, 8-15, 16-23 and 24-31 of NOT FLASH_Pages. Writes 0xB4 to FLASH->STS and
 * waits up to FLASH_PROGRAM_TIMEOUT reads for the controller to be idle (no key sequence yet);
 * then Option_Bytes_Unlock and sets FLASH_CTRL_OPTPG once. For WRP0, WRP1, WRP2, WRP3 in this
 * order, an entry byte other than 0xFF is stored (byte value, then 0xFFFFFFFF after it) and
 * waited for, up to FLASH_PROGRAM_TIMEOUT reads; a 0xFF byte is skipped, and after a failure
 * no further entry is written. Clears FLASH_CTRL_OPTPG unless the last wait timed out.
 * Programs on top of the current entries: it adds protection, it never removes any.
 *
 * \param FLASH_Pages bit n set: protect unit n (FLASH_WRP_WRPT_n).
 * \return FLASH_EOP when every written entry succeeded (also when none was written); else
 *         FLASH_ERR_RDP2 or the first failure.
 */
FLASH_STS FLASH_EnWriteProtection(uint32_t FLASH_Pages);

/* ========================================================================================== */
/* Read-out protection                                                                         */
/* ========================================================================================== */

/*
 * Changing a protection level rewrites RDP1 or RDP2, and an entry can only be rewritten by
 * erasing the whole block. Both functions therefore carry the rest of the configuration across
 * the erase. First they read FLASH->OB for level 2, then take a snapshot, in this order and
 * also when they then refuse: the seven USER1 flags (FLASH->OB), the USER2 level and its three
 * flags (FLASH->USER), the value words of USER3, USER4, USER5, USER6, Data0 and Data1 read
 * from the block itself, and FLASH->WRP. USER1 and USER2 are rebuilt from the loaded flags
 * (bit 7 of USER1 has no flag and comes back as 0); the other entries get their whole value
 * words back; each WRP entry gets the byte that was loaded (an unprotected 0xFF byte is left
 * erased).
 *
 * Then FLASH_Unlock, FLASH_EraseOB and the programming chain, one entry-programming call per
 * entry; each step runs only while every step before it returned FLASH_EOP, and the first
 * failure is returned. Longest wait: the erase's two waits of FLASH_ERASE_TIMEOUT, then 23
 * (level 1) or 25 (level 2) waits of FLASH_PROGRAM_TIMEOUT, each wait at most its count + 1
 * status reads: two per entry-programming call, and for the WRP entries one idle check plus
 * one per entry written.
 *
 * What a failure leaves:
 * - level 2 active: FLASH_ERR_RDP2, nothing unlocked, erased or written;
 * - the erase fails: its result, no entry programmed, the block as the failed erase left it
 *   (FLASH_CTRL_OPTER still set when the erase itself timed out, not its idle check);
 * - a programming step fails: its result; the entries before it are restored, the failing
 *   entry and every later one stay erased (FLASH_CTRL_OPTPG still set when the step's
 *   programming wait timed out, not its idle check).
 * Neither function locks the flash or the option bytes again. The new level takes effect when
 * the option bytes are loaded at the next reset; until then FLASH->OB shows the old one.
 */

/**
 * \brief Switches read-out protection level 1 on or off, keeping every other option byte.
 *
 * Programs, in this order: USER1, USER2, USER3, USER4, USER5, USER6, Data0, Data1, the WRP
 * entries (one FLASH_EnWriteProtection call), and last RDP1 with 0x00 (Cmd not DISABLE) or
 * 0xA5 (DISABLE). After a failed programming step RDP1 stays erased, which the chip loads as
 * level 1; after a refusal it is untouched, after a failed erase as the erase left it.
 *
 * \param Cmd ENABLE (any value but DISABLE) for level 1, DISABLE for level 0.
 * \return FLASH_EOP; FLASH_ERR_RDP2; else the first failure of the erase or of a programming
 *         step (FLASH_ERR_PG, FLASH_ERR_WRP, FLASH_TIMEOUT).
 */
FLASH_STS FLASH_ReadOutProtectionL1(FunctionalState Cmd);

/**
 * \brief Switches read-out protection level 2 on, keeping every other option byte. There is
 * no way back: from the next reset on, no option byte can be erased or programmed.
 *
 * After the erase it programs RDP1 first, with 0x00 when FLASH->OB shows level 1 active and
 * 0xA5 otherwise (level 1 keeps its state); then USER1 to Data1 and the WRP entries as
 * FLASH_ReadOutProtectionL1 does; last RDP2 with 0xCC, so RDP2 is never written after a failure.
 *
 * \return FLASH_EOP; FLASH_ERR_RDP2 (level 2 already active); else the first failure of the
 *         erase or of a programming step.
 */
FLASH_STS FLASH_ReadOutProtectionL2_ENABLE(void);

/* ========================================================================================== */
/* Option bytes: queries of the configuration loaded at the last reset                         */
/* ========================================================================================== */

/* Each query reads one register of the flash controller once (never the block itself). */

/** \brief SET when (FLASH->OB >> 2) AND option_byte_bit is not 0.
 * \param option_byte_bit the bit's mask within USER1 (0x01 to 0x40), not the FLASH->OB mask. */
FlagStatus FLASH_GetOptionBytes_User1(uint32_t option_byte_bit);
/** \brief The low-voltage reset level: FLASH->USER AND FLASH_USER_LVRLS (0 to 15). */
uint32_t FLASH_GetOptionBytes_User2_LVRLS(void);
/** \brief SET when FLASH->USER AND option_byte_bit is not 0.
 * \param option_byte_bit FLASH_USER_LVREN, FLASH_USER_LVRRST or FLASH_USER_LVRFILEN. */
FlagStatus FLASH_GetOptionBytes_User2_LVR(uint32_t option_byte_bit);
/** \brief USER3: bits 8-15 of FLASH->USER, shifted down. */
uint32_t FLASH_GetOptionBytes_User3(void);
/** \brief USER4: bits 16-23 of FLASH->USER, shifted down. */
uint32_t FLASH_GetOptionBytes_User4(void);
/** \brief The start address setting: FLASH->START_ADD AND FLASH_START_ADD_MASK. */
uint32_t FLASH_GetStartAddress(void);
/** \brief The boot UART pin selection: bits 26-27 of FLASH->OB, shifted down (0 to 3). */
uint32_t FLASH_GetBOOTUartPIN(void);
/** \brief Data0: bits 10-17 of FLASH->OB, shifted down. */
uint32_t FLASH_GetOptionBytes_Data0(void);
/** \brief Data1: bits 18-25 of FLASH->OB, shifted down. */
uint32_t FLASH_GetOptionBytes_Data1(void);
/** \brief SET while read-out protection level 1 is active (FLASH_OB_RDPRT1). */
FlagStatus FLASH_GetReadOutProtectionSTS(void);
/** \brief SET while read-out protection level 2 is active (FLASH_OB_RDPRT2). */
FlagStatus FLASH_GetReadOutProtectionL2STS(void);
/** \brief FLASH->WRP, all 32 bits: bit n = 0 means unit n is write-protected. */
uint32_t FLASH_GetWriteProtectionSTS(void);

/** @} */

#ifdef __cplusplus
}
#endif

#endif /* VELTRA_FLASH_H */
