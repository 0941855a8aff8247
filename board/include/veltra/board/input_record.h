/// \file
/// A run's inputs from outside the chip, each with its instant (the instruction count and the
/// virtual time), in a file that repeats the run without the host: UART1's host frames (bytes,
/// breaks, bytes with parity, framing or noise errors), pin drives, a debugger's writes to
/// memory and registers, its resets and its coming and going, and the power cuts the run made.
///
/// The chip is deterministic, so the same board, the same images and the same inputs at the
/// same instants give the same run to the instruction. The file holds all three: the board as
/// it was at the start (main flash and the option bytes), a check of the images it was recorded
/// with (each one's name, extent and a hash of its bytes and addresses) and the inputs.
/// ```
///   veltra input record 1
///   image area0_image.elf 0x08000000 0x08001f40 6c1e0a55d3f1b2a9
///   setting max-time-ps 2000000000000
///   flash 0x08000000 0020002011010008...      (every page of main flash that is not erased)
///   option-bytes a55aff00... protection 0
///   at 120532 1540000000 stop
///   at 120532 1540000000 uart word:55
///   at 120532 1540000000 note host sends 0x55
///   at 301877 3870000000 pin A 0 1
///   at 455100 5000000000 end 0
/// ```
/// One line per entry, text only, so that the file can be read, diffed and attached to a bug
/// report. The owner of the run (the board program) writes the settings and notes it needs to
/// repeat its own report, and where its runs stopped: a run is the same whatever its stops,
/// but a trace's run-length entries of a polling loop end where a run does. apply() gives the
/// chip's inputs again.
/// \ingroup board_files
#pragma once

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "veltra/board/elf_image.h"
#include "veltra/board/models/uart.h"

namespace veltra::board {

class Chip;

/// \addtogroup board_files
/// @{

/// An instant of a run: the chip's point between two instructions.
struct Instant {
    uint64_t instructions = 0; ///< instructions executed by then
    uint64_t time_ps = 0;      ///< virtual time then
    bool operator==(const Instant&) const = default; ///< the same point
    /// Earlier in the run (instructions first: time may stand while the core halts).
    bool operator<(const Instant& o) const
    {
        return instructions != o.instructions ? instructions < o.instructions : time_ps < o.time_ps;
    }
};

/// The chip's instant now.
Instant instant_of(const Chip& chip);

/// One input from outside, or an entry for the run's owner, at its instant.
struct ExternalInput {
    /// What came.
    enum class Kind {
        Uart,          ///< frames the host sent to UART1 (`frames`)
        Pin,           ///< a pin driven from outside (`port`, `pin`, `level`; none: let go)
        DebuggerOn,    ///< a debugger connected (the chip knows one is there)
        DebuggerOff,   ///< it left
        Memory,        ///< a debugger wrote `bytes` at `address` (SRAM or flash, as the cells)
        Bus,           ///< a debugger wrote `value` of `width` bytes at `address` on the bus
        Register,      ///< a debugger wrote `value` to the core register `address` (a CoreRegister)
        Reset,         ///< a debugger reset the chip (the reset pin)
        PowerCut,      ///< the run cut the power here (repeated by its settings; a check)
        PowerOn,       ///< the owner powered the chip on (the lines before it came before)
        Stop,          ///< the owner's run stopped here (a debugger's halt, a text seen)
        LongRuns,      ///< from here the owner ran the chip in long stretches
        Note,          ///< a line of the owner's report (`text`)
        End,           ///< the run ended here with the exit code `value`
    };
    Instant at;                        ///< when
    Kind kind = Kind::Note;            ///< what
    std::vector<UartHostFrame> frames; ///< Uart
    char port = 'A';                   ///< Pin
    unsigned pin = 0;                  ///< Pin
    std::optional<bool> level;         ///< Pin: high or low; none: let go
    uint32_t address = 0;              ///< Memory, Bus, Register
    std::vector<uint8_t> bytes;        ///< Memory
    unsigned width = 4;                ///< Bus
    uint32_t value = 0;                ///< Bus, Register, End
    std::string text;                  ///< Note
    bool operator==(const ExternalInput&) const = default; ///< the same entry
};

/// Gives the chip an input again as it first came (a Note, End or PowerCut does nothing).
void apply(Chip& chip, const ExternalInput& input);

/// One image a record was made with.
struct ImageCheck {
    std::string name;   ///< the file's name, without its folder
    uint32_t begin = 0; ///< its lowest address
    uint32_t end = 0;   ///< one past its highest
    uint64_t hash = 0;  ///< of every segment's address and bytes
    bool operator==(const ImageCheck&) const = default; ///< the same image at the same place
};

/// The check of one image.
ImageCheck check_of(const Image& image);

/// A record that cannot be read, or does not belong to the images it is replayed with; the
/// message says why.
class InputRecordError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// What a record file holds (see the header, input_record.h).
struct InputRecord {
    static constexpr unsigned kVersion = 1; ///< the format written

    std::vector<ImageCheck> images;                           ///< the images, in command-line order
    std::vector<std::pair<std::string, std::string>> settings; ///< the owner's, by name
    std::vector<uint8_t> flash;                               ///< main flash at the start
    std::vector<uint32_t> option_words;                       ///< the option bytes at the start
    bool protection_in_force = false;                         ///< read-out protection loaded then
    std::vector<ExternalInput> inputs;                        ///< in the order they came

    /// The board as it is now (before power-on): main flash and the option bytes.
    void take_board(Chip& chip);
    /// Puts that board into the chip.
    void give_board(Chip& chip) const;
    /// The setting of this name, if the record has one.
    std::optional<std::string> setting(const std::string& name) const;
    /// Refuses (InputRecordError, with the reason) images other than those recorded.
    void check_images(const std::vector<ImageCheck>& given) const;

    /// The header (version, images, settings, board), then the inputs so far; append() writes
    /// each later one, so that a run that ends by a signal or a crash keeps what came.
    void write_header(std::ostream& out) const;
    /// One input line.
    static void append(std::ostream& out, const ExternalInput& input);
    /// Reads a record; InputRecordError names the line that is wrong.
    static InputRecord read(std::istream& in, const std::string& name);
};

/// @}

} // namespace veltra::board
