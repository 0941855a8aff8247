"""The module's behaviour beyond the examples: faults, expect's timeout in virtual time, and
other Python threads running while the board computes."""

import struct
import threading
import time

import pytest

import veltra_board
from veltra_board import BoardFault, ExpectTimeout, StopReason

US, MS = 10**6, 10**9  # picoseconds


def faulting_image(folder):
    """A raw image: reads RCC.CTRL, then loads from 0x60000000, where nothing is."""
    code = [
        0x4802,  # 0x10 ldr r0, [pc, #8]  -> 0x40021000
        0x6801,  # 0x12 ldr r1, [r0]      RCC.CTRL
        0x4802,  # 0x14 ldr r0, [pc, #8]  -> 0x60000000
        0x6801,  # 0x16 ldr r1, [r0]      nothing there
        0xE7FE,  # 0x18 b .               HardFault_Handler
        0xBF00,  # 0x1A nop
    ]
    image = struct.pack("<4I", 0x20001000, 0x08000011, 0x08000019, 0x08000019)
    image += struct.pack(f"<{len(code)}H", *code) + struct.pack("<2I", 0x40021000, 0x60000000)
    path = folder / "fault.bin"
    path.write_bytes(image)
    return (path, 0x08000000)


def test_fault_is_a_board_fault_with_its_report(new_board, tmp_path):
    board = new_board(faulting_image(tmp_path))
    with pytest.raises(BoardFault) as fault:
        board.run(max_time=0.001)
    e = fault.value
    # The load raised HardFault, whose handler loops: the kind, pc and address are the fault's.
    assert str(e) == ("core stuck in 0x08000018 after a HardFault: "
                      "load of 4 bytes at unmapped address 0x60000000 (pc 0x08000016)")
    assert (e.kind, e.pc, e.address) == ("bus-error", 0x08000016, 0x60000000)
    # The report: the power-on, the fault, and the bus accesses before it, named.
    assert "power-on: boot logic starts the image at 0x08000000" in e.report
    assert str(e) in e.report
    assert "RCC.CTRL" in e.report
    assert e.report == board.report_text()


def test_call_that_faults_is_a_board_fault(new_board):
    board = new_board("drivers.elf")
    with pytest.raises(BoardFault, match=r"bench_udiv.*HardFault") as fault:
        board.call("bench_udiv", 10, 2, max_instructions=10_000)
    assert fault.value.kind == "call"
    # The next call starts afresh.
    assert board.call("bench_weighted_sum", 1, 1, 1, 1, 1, 1) == 21


@pytest.mark.parametrize("image, sleeps", [
    ("area0_image.elf", False),  # polls UART1 for its command byte
    ("irq_echo.elf", True),     # sleeps in WFI until a byte arrives
])
def test_expect_times_out_in_virtual_time(new_board, image, sleeps):
    board = new_board(image)
    board.uart1.expect(b"\r\n")  # the banner
    start = board.time_ps
    with pytest.raises(ExpectTimeout) as timeout:
        board.uart1.expect(b"never", timeout=0.25)
    # At the timeout's instant (the instruction that was running then completes), however
    # the core spent the time.
    deadline = start + 250 * MS
    assert deadline <= board.time_ps < deadline + US
    assert timeout.value.time_ps == board.time_ps
    assert '"never" not seen on UART1 within 250.000 ms' in str(timeout.value)
    assert ("nothing can wake it" in str(timeout.value)) == sleeps
    assert isinstance(timeout.value, TimeoutError)
    # A timeout in picoseconds, and the board goes on afterwards.
    start = board.time_ps
    with pytest.raises(ExpectTimeout):
        board.uart1.expect(b"never", timeout_ps=7)
    assert start + 7 <= board.time_ps < start + US


def test_other_threads_run_while_the_board_computes(new_board):
    # Firmware-like work without end (the LED demo's pauses are jumped over, not computed).
    board = new_board("bench_mixed.elf")
    ticks = []
    started, stop = threading.Event(), threading.Event()

    def count():
        started.set()
        while not stop.is_set():
            ticks.append(time.monotonic())

    worker = threading.Thread(target=count)
    worker.start()
    started.wait()
    try:
        begin = time.monotonic()
        result = board.run(max_time=1.0)
        end = time.monotonic()
    finally:
        stop.set()
        worker.join()
    assert result.reason == StopReason.TIME_LIMIT
    assert 10**12 <= board.time_ps < 10**12 + US
    # With the GIL held through the run the worker would have stood still; it ran all along.
    middle = [t for t in ticks if begin + (end - begin) * 0.1 < t < end - (end - begin) * 0.1]
    assert len(middle) > 100, f"{len(middle)} ticks in a run of {end - begin:.3f} s"


def test_a_board_in_use_by_another_thread_is_refused(new_board):
    board = new_board("bench_mixed.elf")  # computes all along
    errors = []
    running = threading.Event()

    def poke():
        running.wait()
        while not errors:
            try:
                board.read32(0x20000000)
            except RuntimeError as e:
                errors.append(str(e))

    worker = threading.Thread(target=poke)
    worker.start()
    running.set()
    board.run(max_time=1.0)
    errors.append("done")
    worker.join()
    assert "another thread is running it" in errors[0]
