// Stands in for one function of the loaded image: when the core reaches the function's first
// instruction, a host-side body runs instead and the core returns straight to the caller. For
// pinning what a callee reports (a clock readout) while the caller's own code runs for real.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "veltra/board/chip.h"

namespace veltra::test {

class FunctionStub {
public:
    // The call's first four arguments (r0-r3).
    using Arguments = std::array<uint32_t, 4>;
    // `body` gets the chip and the arguments and returns the value for r0.
    using Body = std::function<uint32_t(board::Chip&, const Arguments&)>;

    FunctionStub(board::Chip& chip, const std::string& function, Body body);
    ~FunctionStub();
    FunctionStub(const FunctionStub&) = delete;
    FunctionStub& operator=(const FunctionStub&) = delete;

    // How many times the function was called.
    unsigned calls() const { return calls_; }

private:
    static void on_entry(struct uc_struct* uc, uint64_t address, uint32_t size, void* user);

    board::Chip& chip_;
    Body body_;
    size_t hook_ = 0;
    unsigned calls_ = 0;
};

} // namespace veltra::test
