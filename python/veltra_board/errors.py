"""The board's errors as Python exceptions, with the board's own messages."""


class BoardError(Exception):
    """Something the board refused or failed at (the base of the board's own errors)."""


class BoardFault(BoardError):
    """The core faulted (a bad address, an instruction the Cortex-M0 does not have, a lockup),
    is stuck in an endless loop (a fault handler's), or a call did not return.

    ``report`` holds the board's report up to the fault, with the last bus accesses before it;
    ``kind`` is "invalid-instruction", "lockup", "stuck" or "call", or for a fault
    the core took as HardFault and never left, the fault's: "bus-error", "unaligned",
    "undefined", "invalid-state", "exception-return", "breakpoint", "supervisor" or "vector";
    ``pc`` and ``address`` are the faulting instruction and what it accessed (else where the core
    was).
    """

    def __init__(self, message, report="", kind="", pc=0, address=0):
        super().__init__(message)
        self.report = report
        self.kind = kind
        self.pc = pc
        self.address = address


class ExpectTimeout(BoardError, TimeoutError):
    """The output a UART was expected to send did not come within the timeout (virtual time).

    ``pattern`` is what was waited for, ``output`` what the UART sent meanwhile (unread),
    ``time_ps`` the virtual time the wait ended at.
    """

    def __init__(self, message, pattern=None, output=b"", time_ps=0):
        super().__init__(message)
        self.pattern = pattern
        self.output = output
        self.time_ps = time_ps

    def __str__(self):
        return self.args[0]


class ImageError(BoardError, ValueError):
    """An image the board cannot load (not a file, not an Arm executable, outside flash and
    SRAM, overlapping another image)."""


class StateFileError(BoardError):
    """A state file the board refuses or cannot save. ``kind`` is "foreign" (not a board state
    file: never written over), "damaged", "unusable" (permissions, missing folder, full disk)
    or "busy" (another board holds it)."""

    def __init__(self, message, kind=""):
        super().__init__(message)
        self.kind = kind


class SymbolNotFound(BoardError, KeyError):
    """A symbol the loaded images do not have."""

    def __str__(self):
        return self.args[0]
