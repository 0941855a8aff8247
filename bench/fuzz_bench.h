// The bench's measurements of coverage and fuzzing: the cost of counting coverage, the
// fuzzer's executions per second, and the runs it needs to find a planted fault.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

// Million instructions per second of the mixed workload for `seconds` of wall time, with or
// without a Coverage counting its blocks; the best of three.
double mixed_mips(const std::string& firmware_dir, bool with_coverage, double seconds);

// Inputs per second of one fuzzing process on the area-0 image (with area 1 beside it): one
// command byte each, a budget of 1 ms. Empty when veltra-fuzz is not built.
std::optional<double> fuzz_inputs_per_second(const std::string& firmware_dir, double seconds);

// The input in which veltra-fuzz (seed 1, at most 300,000 runs) finds the planted fault of
// the magic_parser image; empty when it does not, or the fuzzer is not built.
std::optional<uint64_t> runs_to_planted_fault(const std::string& bin_dir, const std::string& firmware_dir);
