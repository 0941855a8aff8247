#include "function_stub.h"

#include <unicorn/unicorn.h>

#include <stdexcept>

namespace veltra::test {

FunctionStub::FunctionStub(board::Chip& chip, const std::string& function, Body body)
    : chip_(chip), body_(std::move(body))
{
    const uint32_t entry = chip.address_of(function) & ~1u;
    uc_hook h;
    if (uc_hook_add(chip.engine(), &h, UC_HOOK_CODE, reinterpret_cast<void*>(&on_entry), this,
                    entry, entry) != UC_ERR_OK)
        throw std::runtime_error("cannot stub " + function);
    hook_ = h;
}

FunctionStub::~FunctionStub() { uc_hook_del(chip_.engine(), hook_); }

void FunctionStub::on_entry(uc_struct*, uint64_t, uint32_t, void* user)
{
    auto* self = static_cast<FunctionStub*>(user);
    ++self->calls_;
    board::Chip& chip = self->chip_;
    const Arguments args = {chip.reg(board::CoreRegister::R0), chip.reg(board::CoreRegister::R1),
                            chip.reg(board::CoreRegister::R2), chip.reg(board::CoreRegister::R3)};
    const uint32_t result = self->body_(chip, args);
    chip.set_reg(board::CoreRegister::R0, result);
    // Back to the caller, in Thumb state (bit 0 of the address written to PC selects it).
    chip.set_reg(board::CoreRegister::PC, chip.reg(board::CoreRegister::LR) | 1u);
}

} // namespace veltra::test
