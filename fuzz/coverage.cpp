// Coverage for libFuzzer from code built by g++: g++ cannot emit the edge
// counters libFuzzer reads (and clang 14 cannot compile the tree, whose error
// values use std::expected), so every function entry bumps a counter keyed by
// the function and its call site (-finstrument-functions), and the counters
// are handed to libFuzzer as one module. Comparisons are traced by g++'s own
// -fsanitize-coverage=trace-cmp, which libFuzzer reads directly; g++ also traces
// floating-point comparisons, which libFuzzer has no hooks for, so those are
// accepted and dropped here.
#include <cstddef>
#include <cstdint>

extern "C" void __sanitizer_cov_8bit_counters_init(std::uint8_t* begin, std::uint8_t* end);

namespace {

constexpr std::size_t kCounters = std::size_t{1} << 16;
alignas(64) std::uint8_t counters[kCounters];

__attribute__((constructor, no_instrument_function)) void Register() {
  __sanitizer_cov_8bit_counters_init(counters, counters + kCounters);
}

}  // namespace

extern "C" __attribute__((no_instrument_function)) void __cyg_profile_func_enter(void* function, void* site) {
  const auto key =
      reinterpret_cast<std::uintptr_t>(function) * 0x9E3779B97F4A7C15u ^ reinterpret_cast<std::uintptr_t>(site);
  ++counters[(key ^ (key >> 29)) & (kCounters - 1)];
}

extern "C" __attribute__((no_instrument_function)) void __cyg_profile_func_exit(void*, void*) {}

extern "C" __attribute__((no_instrument_function)) void __sanitizer_cov_trace_cmpf(float, float) {}
extern "C" __attribute__((no_instrument_function)) void __sanitizer_cov_trace_cmpd(double, double) {}
