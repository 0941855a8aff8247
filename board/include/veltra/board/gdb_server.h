/// \file
/// The board's debug port as GDB sees it: the GDB remote serial protocol for an M-profile core,
/// spoken over any byte stream. The server holds no socket: bytes from GDB go in through
/// receive(), the bytes to send back come out of take_output(), and the owner runs the core
/// through run() while the server lets it. So the protocol is tested without a network.
///
/// What the debugger sees:
///   - registers r0-r12, sp, lr, pc, xpsr, msp, psp, primask, control (target description
///     "target.xml", the M-profile core feature); only the main stack exists on this core's
///     model, so msp is sp (psp is kept, and unused);
///   - the memory map: main flash (a flash region with its page size, written only by GDB's
///     flash commands vFlashErase/vFlashWrite/vFlashDone), SRAM, the system memory page with
///     the option-byte block (read only), the peripheral space and the system control space.
///     Reads of peripheral registers are bus accesses, as a probe's are: they have the
///     register's read side effects (reading UART DAT frees the receive register);
///   - breakpoints (Z0 and Z1 alike) are the core's stop addresses: nothing is written into
///     flash; watchpoints (Z2 write, Z3 read, Z4 access) on SRAM, flash or peripheral registers
///     stop the core with the PC on the accessing instruction before a register sees the
///     access; GDB steps over it with the watchpoint removed;
///   - the core halts for GDB, with a stop reply saying why, at a breakpoint, a watchpoint, the
///     end of a step, Ctrl-C, a core fault (SIGSEGV, the fault's message on GDB's console),
///     a core stuck in an endless loop or asleep with nothing to wake it, and when the board
///     halts it (halt(), e.g. at the end of its script);
///   - a step executes one instruction; virtual time and the instruction count take the whole
///     block the instruction starts (the core counts by block), so they run a little ahead
///     while GDB steps;
///   - monitor commands: "reset" and "reset halt" (a reset through the reset pin; the core then
///     waits at the reset vector of the image the boot logic chose until GDB continues: GDB
///     sees a halted core after every monitor command), "help".
/// Read-out protection as the debug port meets it (the levels the flash controller loaded at
/// the last reset, see models/option_bytes.h):
///   - level 1: reads of main flash and of the option-byte block answer E0D, every write into
///     flash (flash commands included) is refused; SRAM, registers and the peripheral space
///     stay open, and the core runs its code as before;
///   - level 2: the debug port is closed: every packet gets the error reply E0D and the
///     connection is to be closed (closing() turns true).
/// \ingroup board_gdb
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "veltra/board/chip.h"

namespace veltra::board {

/// \addtogroup board_gdb
/// @{

/// The GDB remote serial protocol for the chip, over any byte stream: bytes in through
/// receive(), replies out through take_output(), the core run through run() (see the header,
/// gdb_server.h).
class GdbServer {
public:
    /// The largest packet GDB may send (qSupported's PacketSize); longer ones get E02.
    static constexpr size_t kPacketSize = 0x1000;

    /// A server for this chip's debug port.
    explicit GdbServer(Chip& chip);

    /// A new connection: the protocol starts over; the core stays as it is (halted at first).
    void connect();
    /// Bytes GDB sent; the replies are ready in take_output() afterwards.
    void receive(std::string_view bytes);
    /// The bytes to send to GDB, taken: the next call returns only what came after.
    std::string take_output();

    /// Whether GDB let the core go (continue or step) and waits for it to stop.
    bool core_running() const { return running_; }
    /// Runs the core for at most `limits` (the owner's slice) as GDB asked; the core stays
    /// halted when GDB did not let it go. A stop for GDB queues its stop reply.
    RunResult run(RunLimits limits);
    /// The board stops the core for GDB for its own reason (shown on GDB's console).
    void halt(const std::string& why);

    /// GDB asked to end the board (kill), or the connection must close (detach, level 2).
    bool kill_requested() const { return kill_requested_; }
    /// The connection is to close once the output is sent (detach, read-out protection
    /// level 2).
    bool closing() const { return closing_; }

    /// One line for the board's report ("GDB: ..."), when set.
    std::function<void(const std::string&)> report;

private:
    void handle_packet(const std::string& packet);
    std::string dispatch(const std::string& packet);
    void send_packet(const std::string& data);
    void say(const std::string& line);

    /// Protocol pieces.
    std::string query(const std::string& packet);
    std::string read_registers() const;
    std::string write_registers(const std::string& hex);
    std::string read_register(const std::string& args) const;
    std::string write_register(const std::string& args);
    std::string read_memory(const std::string& args);
    std::string write_memory(const std::string& args, bool binary);
    std::string breakpoint(const std::string& packet);
    std::string flash_command(const std::string& packet);
    std::string monitor(const std::string& hex_command);
    std::string resume(char action);
    std::string vcont(const std::string& args);

    /// The core's state for GDB.
    uint32_t register_value(unsigned n) const;
    void set_register_value(unsigned n, uint32_t value);
    std::string stop_reply(int signal, const std::string& extra = "") const;
    void stopped(int signal, const std::string& extra = "", const std::string& message = "");
    bool read_target(uint32_t address, uint32_t size, std::string& bytes);
    bool protected_from_debugger(uint32_t address, uint32_t size) const;

    Chip& chip_;
    std::string output_;
    /// The packet being received.
    enum class Rx { Idle, Data, Checksum1, Checksum2 } rx_ = Rx::Idle;
    std::string packet_;
    bool overlong_ = false;
    uint8_t sum_ = 0;
    uint8_t sent_sum_ = 0;
    std::string last_reply_; ///< resent when GDB answers '-'

    bool running_ = false;
    bool stepping_ = false;
    bool step_over_ = false;    ///< the core goes on from a stop address or a watchpoint's access
    std::string last_stop_;     ///< the reply to '?'
    bool kill_requested_ = false;
    bool closing_ = false;
    bool refused_reported_ = false;
    bool swbreak_ = false; ///< GDB announced that it understands "swbreak" in stop replies
};


/// @}

} // namespace veltra::board
