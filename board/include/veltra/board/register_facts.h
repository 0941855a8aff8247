/// \file
/// The device's register facts as compile-time constants, made from the one description of the
/// registers (firmware/CMSIS/device/veltra_registers.def) by including it: the models take their
/// offsets and masks from here, the tests their addresses, and device_header_check.cpp holds
/// every one of them against veltra.h.
///
/// For each block type of the description, `reg::TYPE` (reg::UART_Module) gives, as static
/// constants:
/// ```
///   REGISTER              its offset in the block (an array register: its first word)
///   REGISTER_FIELD        the field's mask in place (UART_Module::STS_TXDE = 0x80)
///   REGISTER_FIELD_Pos    the field's lowest bit
///   REGISTER_FIELD_VALUE  a value of the field, shifted into place (RCC_Module::CFG_SCLKSW_PLL)
///   REGISTER_VALUE        a value every field of the register takes, as the code of one field
///                         (GPIO_Module::PMODE_OUTPUT = 1, to shift to the pin's field)
///   kBase, kSize          0 and the block's size in bytes
/// ```
/// and for each instance, `reg::INSTANCE` (reg::UART1) the same with every register at its
/// address: reg::UART1::STS = 0x4001380C, reg::UART1::kBase = 0x40013800. The names are the
/// description's, which are the device header's without the block prefix.
/// \ingroup board_bus
#pragma once

#include <cstdint>

/// The register facts of the device description (see register_facts.h).
namespace veltra::board::reg {

// The API reference describes the facts above; it does not list them one by one.
#ifndef VELTRA_API_REFERENCE

namespace detail {
constexpr uint32_t bits(unsigned bit, unsigned width)
{
    return uint32_t(((uint64_t(1) << width) - 1) << bit);
}
} // namespace detail

#define VELTRA_BLOCK(type, description)                                                          \
    template <uint32_t Base>                                                                     \
    struct type##_at {                                                                           \
        static constexpr uint32_t kBase = Base;
#define VELTRA_REGISTER(type, name, member, offset, count, reset, access, description)           \
    static constexpr uint32_t name = Base + (offset);
#define VELTRA_READ_ACTION(type, reg, action, description)
#define VELTRA_RESERVED(type, member, offset, count)
#define VELTRA_FIELD(type, reg, name, bit, width, access, mask, description)                    \
    static constexpr uint32_t reg##_##name = detail::bits(bit, width);                            \
    static constexpr unsigned reg##_##name##_Pos = bit;
#define VELTRA_VALUE(type, reg, field, name, value, description)                                 \
    static constexpr uint32_t reg##_##field##_##name = uint32_t(value) << reg##_##field##_Pos;    \
    static_assert((uint64_t(value) << reg##_##field##_Pos & ~uint64_t(reg##_##field)) == 0,      \
                  #type "." #reg "." #field "." #name ": the value does not fit its field");
#define VELTRA_VALUE_EACH(type, reg, name, value, description)                                   \
    static constexpr uint32_t reg##_##name = value;
#define VELTRA_BLOCK_END(type, size)                                                             \
    static constexpr uint32_t kSize = size;                                                      \
    }                                                                                            \
    ;                                                                                            \
    using type = type##_at<0>;
#define VELTRA_INSTANCE(name, type, base_macro, address) using name = type##_at<address>;
#define VELTRA_RESET_VALUE(instance, reg, reset)
#define VELTRA_INTERRUPT(instance, irq, number)
#include "veltra_registers.def"
#undef VELTRA_BLOCK
#undef VELTRA_REGISTER
#undef VELTRA_READ_ACTION
#undef VELTRA_RESERVED
#undef VELTRA_FIELD
#undef VELTRA_VALUE
#undef VELTRA_VALUE_EACH
#undef VELTRA_BLOCK_END
#undef VELTRA_INSTANCE
#undef VELTRA_RESET_VALUE
#undef VELTRA_INTERRUPT

#endif // VELTRA_API_REFERENCE

} // namespace veltra::board::reg
