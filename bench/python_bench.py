"""The Python module's speed against the C++ library, on the CRC-32 workload of veltra-bench.

    python_bench.py BUILD_DIR      (make bench runs it as BUILD_DIR/bin/veltra-python-bench)

Each turn calls bench_crc32_run(2000) on a new board, warmed by a call of one round: once
through veltra_board (the call made from Python, the GIL released around the run), once from
C++ (veltra-bench-crc). The turns alternate, fifteen times; the ratio of the module's speed to
the library's is the median of the turns' own ratios, with their range (the machine is shared
and its speed swings between turns).
"""

import os
import statistics
import subprocess
import sys
import time

ROUNDS = 2000
TURNS = 15
GOAL = 0.98  # the module within 2% of the library


def main(build):
    sys.path.insert(0, os.path.join(build, "python"))
    import veltra_board

    image = os.path.join(build, "firmware", "bench_crc32.elf")
    reference = os.path.join(build, "bin", "veltra-bench-crc")

    def python_turn():
        with veltra_board.Board(image) as board:
            board.power_on()
            board.call("bench_crc32_run", 1, max_instructions=10**11)
            before = board.instructions
            start = time.perf_counter()
            board.call("bench_crc32_run", ROUNDS, max_instructions=10**11)
            took = time.perf_counter() - start
            return took, board.instructions - before

    def cpp_turn():
        out = subprocess.run([reference, str(ROUNDS)], check=True, capture_output=True, text=True).stdout
        seconds, instructions = out.split()
        return float(seconds), int(instructions)

    ratios, python_best, cpp_best, instructions = [], None, None, 0
    for _ in range(TURNS):
        py_s, py_n = python_turn()
        cpp_s, cpp_n = cpp_turn()
        if py_n != cpp_n:
            sys.exit(f"python_bench: the module ran {py_n} instructions, the library {cpp_n}")
        instructions = py_n
        ratios.append(cpp_s / py_s)
        python_best = py_s if python_best is None else min(python_best, py_s)
        cpp_best = cpp_s if cpp_best is None else min(cpp_best, cpp_s)

    def row(what, value, goal="", met=True):
        print(f"  {what:<44} {value:<34} {goal:<22} {'met' if met else 'NOT MET'}")

    ratio = statistics.median(ratios)
    row("python: CRC-32 loop through veltra_board", f"{instructions / python_best / 1e6:.0f} M instructions/s")
    row("python: same loop from C++ (the library)", f"{instructions / cpp_best / 1e6:.0f} M instructions/s")
    row("python: module / library, median of turns",
        f"{ratio:.3f}x ({min(ratios):.3f}x to {max(ratios):.3f}x)", f">= {GOAL:.2f}x", ratio >= GOAL)


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    main(sys.argv[1])
