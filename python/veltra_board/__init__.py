"""The Veltra virtual board from Python.

The board is the kit's own library (the C++ chip model that runs the real Thumb images), bound
for Python: nothing of the board is re-implemented here. ::

    import veltra_board

    with veltra_board.Board("build/firmware/area0_image.elf",
                            "build/firmware/area1_image.elf") as board:
        board.power_on()
        board.uart1.expect(b"0x8000000 area !")
        board.uart1.write(b"\\x55")
        board.uart1.expect(b"0x8010000 area !")

Virtual time is kept exactly, as an integer of picoseconds (``time_ps``), and shown as a float
of seconds (``time``). Durations are given in seconds (``max_time=0.01``) or exactly in
picoseconds (``max_time_ps=10**10``). While the core runs, other Python threads go on (the GIL
is released) and Ctrl-C stops the run.
"""

import enum
import fractions
import math
import operator
import os
import re
from typing import NamedTuple, Optional

from . import _board
from .errors import (BoardError, BoardFault, ExpectTimeout, ImageError, StateFileError,
                     SymbolNotFound)

__all__ = [
    "Board", "BoardError", "BoardFault", "BusAccess", "ExpectTimeout", "Image", "ImageError", "PinChange",
    "PowerCut", "RunResult", "StateFileError", "StopReason", "Symbol", "SymbolNotFound",
    "PS_PER_SECOND",
]

PS_PER_SECOND = 10**12

FLASH_BASE = _board.FLASH_BASE
SRAM_BASE = _board.SRAM_BASE


def _seconds(ps):
    return ps / PS_PER_SECOND


def _duration_ps(name, seconds, ps):
    """A duration given in seconds or exactly in picoseconds, as picoseconds (None: none)."""
    if seconds is not None and ps is not None:
        raise TypeError(f"give {name} or {name}_ps, not both")
    if ps is not None:
        value = operator.index(ps)
    elif seconds is None:
        return None
    else:
        if isinstance(seconds, float) and not math.isfinite(seconds):
            raise ValueError(f"{name}={seconds}: a duration is a finite number of seconds")
        value = round(fractions.Fraction(seconds) * PS_PER_SECOND)
    if value <= 0:
        raise ValueError(f"{name}: a duration above zero, not {seconds if ps is None else ps}")
    return value


def _word(value, what):
    """A 32-bit register value from a Python int (negative ones in two's complement)."""
    value = operator.index(value)
    if not -(1 << 31) <= value < (1 << 32):
        raise ValueError(f"{what} {value:#x} does not fit in 32 bits")
    return value & 0xFFFFFFFF


class StopReason(enum.Enum):
    """Why a run returned."""
    UNTIL = "until"                          # the PC reached the address asked for
    TIME_LIMIT = "time-limit"                # max_time has passed
    INSTRUCTION_LIMIT = "instruction-limit"  # max_instructions were executed
    SLEEPING = "sleeping"                    # the core sleeps and nothing can wake it
    REQUESTED = "requested"                  # a model of the board asked for a stop
    WATCHPOINT = "watchpoint"
    STEP = "step"


class RunResult(NamedTuple):
    reason: StopReason
    instructions: int  # executed by this run
    pc: int
    time_ps: int       # virtual time at the end of the run

    @property
    def time(self):
        return _seconds(self.time_ps)


class PowerCut(NamedTuple):
    time_ps: int
    operations: int    # flash write and erase operations started since the last power-on
    interrupted: str   # what the flash controller was doing

    @property
    def time(self):
        return _seconds(self.time_ps)


class PinChange(NamedTuple):
    time_ps: int
    pin: str           # "PB0"
    level: int         # the pad's new level, 0 or 1

    @property
    def time(self):
        return _seconds(self.time_ps)


class BusAccess(NamedTuple):
    op: str            # "read" or "write"
    address: int
    width: int         # bytes
    value: int
    pc: int
    time_ps: int
    register: str      # "UART1.STS", as build/veltra.svd names it
    clock_off: bool    # the block's clock was off (or it was held in reset)
    repeat: int        # a polling loop jumped over: the access happened this many times...
    period_ps: int     # ...this far apart

    @property
    def time(self):
        return _seconds(self.time_ps)


class Symbol(NamedTuple):
    name: str
    address: int       # for functions, with the Thumb bit cleared
    size: int
    function: bool


class Image(NamedTuple):
    name: str          # the file it came from
    base: int          # its lowest load address: its vector table
    symbols: dict      # name -> Symbol


class Board:
    """One virtual board: the images in its flash, a state file or the factory state.

    ``images`` are ELF files (paths) or raw binaries as ``(path, address)``. With ``state``,
    main flash and the option bytes come from that file (unless ``factory``) and go back to it
    when the board closes (unless ``save`` is false); the file is held meanwhile, so a second
    board on it is refused. Without ``state``, the board is new, in its factory state, and
    nothing is saved.

    Use it as a context manager, or call ``close()``.
    """

    def __init__(self, *images, state=None, factory=False, save=True):
        sources = []
        for image in images:
            if isinstance(image, tuple):
                path, address = image
                sources.append((os.fspath(path), operator.index(address)))
            else:
                sources.append((os.fspath(image), None))
        self._session = _board.Session(sources, None if state is None else os.fspath(state),
                                       bool(factory), bool(save))
        self._uarts = {n: Uart(self._session, n) for n in range(1, 6)}
        self.uart1 = self._uarts[1]
        self.pins = Pins(self._session)
        self.reg = Registers(self._session)
        self.trace = Trace(self._session)

    # ---- life ----
    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
        return False

    def close(self):
        """Finishes the waveforms and saves the state file (if any). Idempotent."""
        self._session.close()

    @property
    def closed(self):
        return self._session.closed

    # ---- power and reset ----
    def power_on(self):
        """Power applied: every model to its power-on state, then the boot logic starts the
        image the option bytes select."""
        self._session.power_on()

    def reset(self):
        """A system reset through the reset pin."""
        self._session.reset()

    def power_cut(self):
        """Power fails and comes back at once: RAM, the registers and the core are lost; main
        flash and the option bytes keep what the cut left (an operation in progress is torn)."""
        return PowerCut(*self._session.power_cut())

    # ---- running ----
    def run(self, until=None, max_time=None, *, max_time_ps=None, max_instructions=None):
        """Runs the core until the PC reaches ``until`` (a symbol or an address), ``max_time``
        seconds of virtual time have passed, or ``max_instructions`` are executed. With none of
        them it runs until the core sleeps with nothing to wake it (or Ctrl-C). A core fault or
        a core stuck in an endless loop raises BoardFault."""
        address = None
        if until is not None:
            address = self.address_of(until) if isinstance(until, str) else _word(until, "address")
        limit = _duration_ps("max_time", max_time, max_time_ps) or 0
        count = 0
        if max_instructions is not None:
            count = operator.index(max_instructions)
            if count <= 0:
                raise ValueError(f"max_instructions: above zero, not {count}")
        reason, instructions, pc = self._session.run(address, limit, count)
        return RunResult(StopReason(reason), instructions, pc, self._session.time_ps)

    def call(self, function, *args, max_instructions=20_000_000):
        """Calls a function of the loaded images by name (AAPCS: r0-r3, the rest on the
        stack) and returns r0. Raises BoardFault when the call faults, sticks, sleeps with
        nothing to wake it, or does not return within max_instructions.

        The image goes on afterwards where it was, as after a debugger's call: the core's
        registers are saved and put back. If the core is inside an exception handler, the
        handler first runs on until it returns."""
        words = [_word(a, "argument") for a in args]
        return self._session.call(function, words, operator.index(max_instructions))

    # ---- time and the core ----
    @property
    def time_ps(self):
        """Virtual time since the board was made, in picoseconds (exact)."""
        return self._session.time_ps

    @property
    def time(self):
        """Virtual time since the board was made, in seconds."""
        return _seconds(self._session.time_ps)

    @property
    def instructions(self):
        return self._session.instructions

    @property
    def pc(self):
        return self._session.pc

    @property
    def sp(self):
        """The core's stack pointer (the one in use)."""
        return self._session.sp

    @property
    def boot_address(self):
        """The base of the image the boot logic started at the last reset."""
        return self._session.boot_address

    @property
    def reset_count(self):
        """Resets since the board was made, power-ons included."""
        return self._session.reset_count

    @property
    def sleeping(self):
        return self._session.sleeping

    # ---- the outside world ----
    def uart(self, number):
        """UART1 to UART5, as the host sees them (uart1 is the board's console)."""
        if number not in self._uarts:
            raise ValueError(f"UART{number}: the chip has UART1 to UART5")
        return self._uarts[number]

    def pin(self, name):
        """A pin by name ("PA0"), as the outside world sees it."""
        return self.pins[name]

    # ---- memory and symbols ----
    def read32(self, address):
        """A word of flash or SRAM (through the side door), or a register (a bus read, with
        its side effects, as a debugger makes it)."""
        return self._session.read32(_word(address, "address"))

    def write32(self, address, value):
        """A word into flash or SRAM (through the side door, without the flash controller's
        rules), or a register (a bus write)."""
        self._session.write32(_word(address, "address"), _word(value, "value"))

    def read_memory(self, address, size):
        """Bytes of flash or SRAM."""
        return self._session.read_memory(_word(address, "address"), operator.index(size))

    def write_memory(self, address, data):
        """Bytes into flash or SRAM (through the side door)."""
        self._session.write_memory(_word(address, "address"), bytes(data))

    @property
    def images(self):
        """The loaded images, in the order given, each with its own symbols."""
        return [Image(name, base, {s[0]: Symbol(*s) for s in symbols})
                for name, base, symbols in self._session.images()]

    @property
    def symbols(self):
        """The loaded images' symbols by name; where two images have a name (both boot-swap
        images have a main), the later image's, as address_of and call find them."""
        return {s[0]: Symbol(*s) for s in self._session.symbols()}

    def address_of(self, symbol):
        return self._session.address_of(symbol)

    def describe(self, address):
        """"0x08000124 <main+0x10>"."""
        return self._session.describe(_word(address, "address"))

    # ---- waveforms and the report ----
    def vcd(self, path):
        """Writes a waveform (Value Change Dump) of every pin that changes and of UART1's TX
        line to ``path``, from now until the returned Waveform (or the board) is closed."""
        return Waveform(self._session, os.fspath(path))

    def note(self, text):
        """A line of your own in the board's report."""
        self._session.note(str(text))

    @property
    def report(self):
        """The board's report: resets, power cuts, sleeps, what the host sent, faults."""
        return self._session.report()

    def report_text(self):
        return "".join(line + "\n" for line in self._session.report())


class Uart:
    """The host's end of a UART's line. Received bytes wait until read (``read()``) or
    matched (``expect()``); a byte counts as received when its frame starts on the line."""

    def __init__(self, session, number):
        self._session = session
        self.number = number

    def write(self, data, *, error=None):
        """Sends bytes to the UART at its line rate, from now on. ``error`` puts each of them
        on the line with a wrong parity bit ("parity"), a low stop bit ("framing") or through
        noise ("noise")."""
        if isinstance(data, str):
            raise TypeError("the line carries bytes: write(b'...') or write(text.encode())")
        self._session.uart_send(self.number, bytes(data), error or "")

    def send_break(self, bits=13):
        """The line held low for ``bits`` bit times, then one stop bit."""
        self._session.uart_break(self.number, operator.index(bits))

    def read(self, size=-1):
        """Takes the bytes received and not read yet (at most ``size``). Does not run the
        board."""
        size = operator.index(size)
        if size < 0:
            size = len(self._session.uart_unread(self.number))
        return self._session.uart_take(self.number, size)

    @property
    def pending(self):
        """The bytes received and not read yet, left in place."""
        return self._session.uart_unread(self.number)

    @property
    def tail(self):
        """The latest bytes received (up to 1 KiB), read or not."""
        return self._session.uart_tail(self.number)

    @property
    def dropped(self):
        """Bytes dropped unread (more than 1 MiB waited)."""
        return self._session.uart_dropped(self.number)

    def expect(self, pattern, timeout=5.0, *, timeout_ps=None):
        """Runs the board until the unread output holds ``pattern`` and returns the match
        (an ``re.Match`` over the unread bytes); the bytes up to the match's end are taken.
        ``pattern`` is bytes or text (found as they are) or a compiled bytes regular
        expression. Raises ExpectTimeout when ``timeout`` seconds of virtual time pass first.
        """
        if isinstance(pattern, re.Pattern):
            if isinstance(pattern.pattern, str):
                raise TypeError("the output is bytes: compile the pattern from bytes, "
                                "re.compile(rb'...')")
            regex, literal = pattern, b""
        else:
            literal = pattern.encode() if isinstance(pattern, str) else bytes(pattern)
            if not literal:
                raise ValueError("expect an empty pattern? give the bytes to wait for")
            regex = re.compile(re.escape(literal))
        wait_ps = _duration_ps("timeout", None if timeout_ps is not None else timeout, timeout_ps)
        deadline = self._session.time_ps + wait_ps
        while True:
            unread = self._session.uart_unread(self.number)
            match = regex.search(unread)
            if match:
                self._session.uart_take(self.number, match.end())
                self._session.note(f'seen {_shown(match.group(0))} on UART{self.number}'
                                   if self.number != 1 else f'seen {_shown(match.group(0))}')
                return match
            # A literal stops the core only once it has come; a regular expression at every
            # byte, to be tried here.
            result = self._session.wait_output(self.number, literal, deadline)
            if result == "met":
                continue
            message = (f"{_shown(literal) if literal else 're ' + _shown(pattern.pattern)} "
                       f"not seen on UART{self.number} within {wait_ps / 1e9:.3f} ms")
            if result == "asleep":
                message += (f" (the core sleeps in {self._session.sleep_description()} and "
                            "nothing can wake it)")
            self._session.note(message)
            output = self._session.uart_unread(self.number)
            if output:
                message += f"; it sent {output[-200:]!r}" + (" (its last 200 bytes)" if len(output) > 200 else "")
            else:
                message += "; it sent nothing"
            raise ExpectTimeout(message, pattern=pattern, output=output, time_ps=self._session.time_ps)


def _shown(data):
    """Bytes as the report shows them."""
    text = data.decode("latin-1")
    if all(c.isprintable() or c in "\r\n\t" for c in text):
        return '"' + text.replace("\\", "\\\\").replace("\r", "\\r").replace("\n", "\\n").replace("\t", "\\t") + '"'
    return repr(data)


class Pin:
    """A pin as the outside world sees it: the level on its pad, and a level driven onto it."""

    def __init__(self, session, name):
        self._session = session
        self.name = name

    def drive(self, level):
        """Drives the pin high (1) or low (0) from outside, or lets go of it (None); a pin in
        input mode reads it."""
        if level is not None and level not in (0, 1):
            raise ValueError(f"{self.name}: drive it 1, 0 or None (let go), not {level!r}")
        self._session.drive_pin(self.name, None if level is None else bool(level))

    def release(self):
        self.drive(None)

    @property
    def level(self):
        """The pad's level now, 0 or 1."""
        return self._session.pin_level(self.name)

    def history(self):
        """This pin's level changes (see Pins.history)."""
        return [PinChange(*c) for c in self._session.pin_history() if c[1] == self.name]

    def __repr__(self):
        return f"<Pin {self.name} level {self.level}>"


class Pins:
    """Every pin of the chip, by name: ``board.pins["PB0"]``."""

    def __init__(self, session):
        self._session = session

    def __getitem__(self, name):
        name = str(name).upper()
        self._session.pin_level(name)  # a pin the chip lacks is refused now
        return Pin(self._session, name)

    def history(self):
        """Every change of a pad's level, in time order: the latest ones (at least 65,536 per
        port), resets included."""
        return [PinChange(*c) for c in self._session.pin_history()]

    def clear_history(self):
        self._session.clear_pin_history()


class Trace:
    """The bus trace: every access to the peripherals, the option bytes and the system control
    space. The board keeps the last 64 (for a fault's report) until asked for more."""

    def __init__(self, session):
        self._session = session

    def record(self):
        """Keeps every access from now on (memory grows with the run)."""
        self._session.trace_full()

    def ring(self, size=64):
        """Keeps the last ``size`` accesses."""
        self._session.trace_ring(operator.index(size))

    def stream(self, path):
        """Writes every access to ``path``, one line each, with its block and register."""
        self._session.trace_stream(os.fspath(path))

    def clear(self):
        self._session.trace_clear()

    @property
    def mode(self):
        return self._session.trace_mode()

    def accesses(self):
        """The kept accesses, oldest first."""
        return [BusAccess(*a) for a in self._session.trace_accesses()]


class Waveform:
    """A waveform being written (see Board.vcd)."""

    def __init__(self, session, path):
        self._session = session
        self.path = path
        self._number = session.start_vcd(path)

    def close(self):
        if self._number is not None:
            number, self._number = self._number, None
            self._session.finish_vcd(number)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
        return False


# ---- registers by name ---------------------------------------------------------------------

class _Field(NamedTuple):
    name: str
    bit: int
    width: int
    access: str
    description: str


class _Register(NamedTuple):
    instance: str
    name: str
    address: int
    count: int
    access: str
    reset: int
    description: str
    fields: dict


_register_map = None


def _registers():
    """Instances by name, each a dict of its registers by name (from the register map that
    build/veltra.svd is written from)."""
    global _register_map
    if _register_map is None:
        _register_map = {}
        for name, base, _description, registers in _board.register_map():
            _register_map[name] = {
                r[0]: _Register(name, r[0], base + r[1], r[2], r[3], r[4], r[5],
                                {f[0]: _Field(*f) for f in r[6]})
                for r in registers}
    return _register_map


class RegisterValue(int):
    """A register's value as read, with its fields by name: ``board.reg.UART1.STS.TXDE``."""

    def __new__(cls, value, register):
        self = super().__new__(cls, value)
        self._register = register
        return self

    def __getattr__(self, name):
        field = self._register.fields.get(name)
        if field is None:
            raise AttributeError(f"{self._register.instance}.{self._register.name} has no field "
                                 f"{name} (fields: {', '.join(self._register.fields) or 'none'})")
        return (int(self) >> field.bit) & ((1 << field.width) - 1)

    def __dir__(self):
        return list(self._register.fields)

    def __repr__(self):
        return f"{self._register.instance}.{self._register.name}={int(self):#010x}"


class RegisterArray:
    """An array register (SCB.SHP, NVIC.IPR): elements by index."""

    def __init__(self, session, register):
        self._session = session
        self._register = register

    def _address(self, index):
        index = operator.index(index)
        if not 0 <= index < self._register.count:
            raise IndexError(f"{self._register.instance}.{self._register.name}[{index}]: it has "
                             f"{self._register.count} elements")
        return self._register.address + 4 * index

    def __len__(self):
        return self._register.count

    def __getitem__(self, index):
        return RegisterValue(self._session.bus_read(self._address(index), 4), self._register)

    def __setitem__(self, index, value):
        self._session.bus_write(self._address(index), _word(value, "value"), 4)


class RegisterBlock:
    """One instance's registers by name: reading one is a bus read, assigning one a bus write,
    as the core would make them (with their side effects: reading UART1.DAT takes the word)."""

    def __init__(self, session, name, registers):
        object.__setattr__(self, "_session", session)
        object.__setattr__(self, "_name", name)
        object.__setattr__(self, "_registers", registers)

    def _register(self, name):
        register = self._registers.get(name)
        if register is None:
            raise AttributeError(f"{self._name} has no register {name} (registers: "
                                 f"{', '.join(self._registers)})")
        return register

    def __getattr__(self, name):
        register = self._register(name)
        if register.count > 1:
            return RegisterArray(self._session, register)
        return RegisterValue(self._session.bus_read(register.address, 4), register)

    def __setattr__(self, name, value):
        register = self._register(name)
        if register.count > 1:
            raise AttributeError(f"{self._name}.{name} is an array: assign its elements, "
                                 f"{self._name}.{name}[0] = ...")
        self._session.bus_write(register.address, _word(value, "value"), 4)

    def address(self, name):
        """The address of a register."""
        return self._register(name).address

    def info(self, name):
        """A register's description: address, reset value, access and fields."""
        return self._register(name)

    def __dir__(self):
        return list(self._registers)

    def __repr__(self):
        return f"<registers of {self._name}>"


class Registers:
    """Every register of the device by instance and name: ``board.reg.UART1.STS``."""

    def __init__(self, session):
        self._session = session

    def __getattr__(self, name):
        registers = _registers().get(name)
        if registers is None:
            raise AttributeError(f"the device has no block {name} (blocks: "
                                 f"{', '.join(_registers())})")
        return RegisterBlock(self._session, name, registers)

    def __dir__(self):
        return list(_registers())
