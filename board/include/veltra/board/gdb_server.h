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
///     flash commands vFlashErase/vFlashWrite/vFlashDone; programming only clears bits, so a
///     write that would turn a 0 bit back to 1 is refused whole with E0E: erase first), SRAM,
///     the system memory page with the option-byte block (read only), the peripheral space and
///     the system control space. An 'm' read longer than a reply can carry (PacketSize) is cut
///     to what fits, as the protocol lets a reply be shorter; GDB asks for the rest. Reads of
///     peripheral registers are bus accesses, as a probe's are: they have the register's read
///     side effects (reading UART DAT frees the receive register);
///   - breakpoints (Z0 and Z1 alike) are the core's stop addresses: nothing is written into
///     flash. As on the Cortex-M0, four breakpoint comparators serve the breakpoints in flash
///     and every hbreak; a fifth is refused (E1C) until one is removed. Breakpoints in SRAM are
///     software breakpoints, as a probe writes BKPT there: no limit. Watchpoints (Z2 write,
///     Z3 read, Z4 access) on SRAM, flash or peripheral registers use the core's two watchpoint
///     comparators (a third is refused, E1C) and stop the core with the PC on the accessing
///     instruction before a register sees the access; GDB steps over it with the watchpoint
///     removed;
///   - the core halts for GDB, with a stop reply saying why, at a breakpoint, a watchpoint, the
///     end of a step, Ctrl-C, a core fault (SIGSEGV, the fault's message on GDB's console, the
///     PC on the faulting instruction), a core stuck in an endless loop or asleep with nothing
///     to wake it, and when the board halts it (halt(), e.g. at the end of its script). Stop
///     replies go only to a GDB that waits for one (after continue or step): a stop while GDB
///     believes the core halted (after "monitor reset run") is kept for '?' and the report;
///   - a step executes one instruction, and virtual time and the instruction count advance by
///     that instruction;
///   - monitor commands: "halt", "reset" and "reset halt" (a reset through the reset pin; the
///     core then waits at the reset vector of the image the boot logic chose), "reset run" (the
///     same, and the core runs on), "help";
///   - the board's run is GDB's process (qAttached answers 0): GDB's kill and quit end it,
///     detach lets the core run on. In extended-remote mode, vKill halts the core and waits
///     for what comes next: "run" (vRun) restarts the image from reset, a connection closed
///     after it ends the run;
///   - a new connection halts the core wherever it is (a reattach after detach finds the core
///     as it runs on, not the old stop), and the stop reply it asks for is the true state;
///   - when the connection ends: after detach the core runs on; otherwise the board's run ends
///     (kill_requested()), or, with keep_board_between_debuggers(), the core halts and waits
///     for the next debugger.
/// Read-out protection as the debug port meets it (the levels the flash controller loaded at
/// the last reset, see models/option_bytes.h):
///   - level 1: reads of main flash and of the option-byte block answer E0D, every write into
///     flash (flash commands included) is refused; SRAM, registers and the peripheral space
///     stay open. A connection tells the chip a debugger is there (Chip::set_debugger_connected):
///     from then until the next power-on the core's own accesses to main flash are bus errors;
///   - a fault of the core stops it for GDB before its HardFault is taken (the chip's
///     catch_hard_faults, as a probe's vector catch): SIGSEGV with the PC on the faulting
///     instruction and the fault's report on GDB's console; going on takes the HardFault;
///   - level 2: the debug port is closed: every packet gets the error reply E0D and the
///     connection is to be closed (closing() turns true), reported once per connection. No
///     stop, register or memory reaches a debugger: the core runs as if none were there
///     (core_running() stays true, run() is the chip's own run), also when a reset loads
///     level 2 while a debugger holds breakpoints: they go, with the connection.
/// \ingroup board_gdb
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "veltra/board/chip.h"
#include "veltra/board/history.h"
#include "veltra/board/input_record.h"

namespace veltra::board {

/// \addtogroup board_gdb
/// @{

/// The GDB remote serial protocol for the chip, over any byte stream: bytes in through
/// receive(), replies out through take_output(), the core run through run() (see the header,
/// gdb_server.h).
class GdbServer {
public:
    /// The largest packet GDB may send (qSupported's PacketSize); longer ones get E02. A reply
    /// carries at most as much.
    static constexpr size_t kPacketSize = 0x1000;
    /// The Cortex-M0's breakpoint unit: comparators for the breakpoints in flash and hbreak.
    static constexpr size_t kBreakpointComparators = 4;
    /// The Cortex-M0's data watchpoint unit: comparators for the watchpoints.
    static constexpr size_t kWatchpointComparators = 2;

    /// A server for this chip's debug port.
    explicit GdbServer(Chip& chip);

    /// A new connection: the protocol starts over and the debugger's stops of an earlier
    /// connection go; a core that runs halts (at level 2 nothing changes: the port is closed).
    void connect();
    /// The connection ended, closed by either side (see the header's comment for what follows).
    void disconnect();
    /// Bytes GDB sent; the replies are ready in take_output() afterwards.
    void receive(std::string_view bytes);
    /// The bytes to send to GDB, taken: the next call returns only what came after.
    std::string take_output();

    /// Whether the core runs: GDB let it go (continue or step, detach, "monitor reset run"), or
    /// read-out protection level 2 keeps every debugger out.
    bool core_running() const { return running_ || !port_open(); }
    /// Runs the core for at most `limits` (the owner's slice) as GDB asked; the core stays
    /// halted when GDB did not let it go. A stop for GDB queues its stop reply.
    RunResult run(RunLimits limits);
    /// The board stops the core for GDB for its own reason (shown on GDB's console).
    void halt(const std::string& why);

    /// The debug port is open: read-out protection level 2 is not active.
    bool port_open() const;
    /// GDB ended the board's run (kill, or a connection closed without detach), or the
    /// connection must close (detach, level 2).
    bool kill_requested() const { return kill_requested_; }
    /// The connection is to close once the output is sent (detach, read-out protection
    /// level 2).
    bool closing() const { return closing_; }
    /// A connection that ends without detach leaves the core halted for the next debugger
    /// instead of ending the run; kill then ends only the debugger's session.
    void keep_board_between_debuggers(bool on) { keep_board_ = on; }

    /// One line for the board's report ("GDB: ..."), when set.
    std::function<void(const std::string&)> report;
    /// Told of what the debugger changes in the chip (its writes to memory and registers, its
    /// resets, its coming and going) as it happens, for a record of the run, when set.
    std::function<void(const ExternalInput&)> on_input;

private:
    void tell(ExternalInput input);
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
    std::string reverse(bool step); // bs, bc
    // The history for reverse execution starts again at the present (the debugger connected);
    // the debugger's writes and resets are kept in it (tell()).
    void restart_history();
    std::unique_ptr<History> history_;
    std::string vcont(const std::string& args);
    void kill(); // 'k': GDB closes the connection after it

    /// The core's state for GDB.
    uint32_t register_value(unsigned n) const;
    void set_register_value(unsigned n, uint32_t value);
    std::string stop_reply(int signal, const std::string& extra = "") const;
    // `details` follow the message on GDB's console and in the report (a fault's report).
    void stopped(int signal, const std::string& extra = "", const std::string& message = "",
                 const std::vector<std::string>& details = {});
    // The core halts without a stop reply (GDB does not wait for one).
    void halt_quietly(int signal, const std::string& extra = "");
    bool read_target(uint32_t address, uint32_t size, std::string& bytes);
    bool protected_from_debugger(uint32_t address, uint32_t size) const;
    // Every stop address and watchpoint of the debugger goes, and the comparators are free.
    void forget_debug_stops();
    // Level 2 became active: the debugger's stops go, the core runs, the connection closes.
    void close_port();
    std::string where() const; // the PC, for messages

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
    bool gdb_waits_ = false;    // GDB waits for a stop reply (after continue or step)
    bool stepping_ = false;
    bool step_over_ = false;    ///< the core goes on from a stop address or a watchpoint's access
    int last_signal_ = 5;       ///< of the last stop, for '?'
    std::string last_stop_;     ///< the reply to '?'
    bool kill_requested_ = false;
    bool killed_ = false;       // vKill: GDB has no process until it runs one (vRun)
    bool detached_ = false;
    bool closing_ = false;
    bool keep_board_ = false;
    bool refused_reported_ = false;     ///< level 2, on this connection
    bool port_closed_ = false;          ///< close_port() is done (level 2)
    bool swbreak_ = false; // GDB announced that it understands "swbreak" in stop replies
    /// The comparators in use: breakpoint addresses, and watchpoints as GDB set them.
    std::vector<uint32_t> hardware_breakpoints_;
    struct Watch {
        uint32_t address, length;
        WatchKind kind;
        bool operator==(const Watch&) const = default;
    };
    std::vector<Watch> watchpoints_;
};


/// @}

} // namespace veltra::board
