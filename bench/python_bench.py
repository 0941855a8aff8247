"""The Python module's speed against the C++ library, on the CRC-32 workload of veltra-bench.

    python_bench.py BUILD_DIR      (make bench runs it as BUILD_DIR/bin/veltra-python-bench)

Each turn calls bench_crc32_run(2000) on a new board, warmed by a call of one round, in a
process of its own: once through veltra_board (the call made from Python, the GIL released
around the run), once from C++ (veltra-bench-crc). The turns alternate, fifteen times; the
ratio of the module's speed to the library's is the median of the turns' own ratios, with
their range (the machine is shared and its speed swings between turns); each speed is the
median of its turns.

Exit status: 0 when the module is within 2% of the library, 1 when it is not, 2 when the
measurement could not be made (the two ran different instruction counts, the reference
program failed).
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
    image = os.path.join(build, "firmware", "bench_crc32.elf")
    reference = os.path.join(build, "bin", "veltra-bench-crc")

    # Both sides start a process of their own for each turn, so that neither runs warmer.
    python_turn_code = (
        "import sys, time, veltra_board\n"
        "with veltra_board.Board(sys.argv[1]) as board:\n"
        "    board.power_on()\n"
        "    board.call('bench_crc32_run', 1, max_instructions=10**11)\n"
        "    before = board.instructions\n"
        "    start = time.perf_counter()\n"
        "    board.call('bench_crc32_run', int(sys.argv[2]), max_instructions=10**11)\n"
        "    took = time.perf_counter() - start\n"
        "    print(f'{took:.9f} {board.instructions - before}')\n")

    def measured(command, env=None):
        out = subprocess.run(command, check=True, capture_output=True, text=True, env=env).stdout
        seconds, instructions = out.split()
        return float(seconds), int(instructions)

    def python_turn():
        env = dict(os.environ, PYTHONPATH=os.path.join(build, "python"))
        return measured([sys.executable, "-c", python_turn_code, image, str(ROUNDS)], env)

    def cpp_turn():
        return measured([reference, str(ROUNDS)])

    ratios, python_s, cpp_s, instructions = [], [], [], 0
    for _ in range(TURNS):
        try:
            py_took, py_n = python_turn()
            cpp_took, cpp_n = cpp_turn()
        except (OSError, subprocess.CalledProcessError) as e:
            print(f"python_bench: {e}{': ' + e.stderr if getattr(e, 'stderr', None) else ''}",
                  file=sys.stderr)
            return 2
        if py_n != cpp_n:
            print(f"python_bench: the module ran {py_n} instructions, the library {cpp_n}",
                  file=sys.stderr)
            return 2
        instructions = py_n
        ratios.append(cpp_took / py_took)
        python_s.append(py_took)
        cpp_s.append(cpp_took)

    def row(what, value, goal="", met=True):
        verdict = "" if not goal else "met" if met else "NOT MET"
        print(f"  {what:<50} {value:<44} {goal:<12} {verdict}".rstrip())

    ratio = statistics.median(ratios)
    row("python: CRC-32 loop through veltra_board",
        f"{instructions / statistics.median(python_s) / 1e6:.0f} M instructions/s")
    row("python: same loop from C++ (the library)",
        f"{instructions / statistics.median(cpp_s) / 1e6:.0f} M instructions/s")
    row("python: module / library, median of turns",
        f"{ratio:.3f}x ({min(ratios):.3f}x to {max(ratios):.3f}x)", f">= {GOAL:.2f}x", ratio >= GOAL)
    return 0 if ratio >= GOAL else 1


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    sys.exit(main(sys.argv[1]))
