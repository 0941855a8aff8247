// Global objects whose constructors run before main, in their order of definition, and a
// 4 KiB buffer in the zero-initialised data, filled from one of them.
#include <stdint.h>
#include <stdio.h>

#include "log.h"

namespace {

unsigned constructed; // zero-initialised before any constructor runs

// A linear congruential sequence that notes when it was constructed.
class Sequence {
public:
    explicit Sequence(uint32_t seed) : value_(seed), order_(++constructed) {}
    uint32_t next()
    {
        value_ = value_ * 1103515245u + 12345u;
        return value_;
    }
    unsigned order() const { return order_; }

private:
    uint32_t value_;
    unsigned order_;
};

Sequence first(1);
Sequence second(2);
uint8_t buffer[4096];

} // namespace

int main()
{
    log_init();
    printf("constructed %u: first %u, second %u\n", constructed, first.order(), second.order());
    for (auto& b : buffer) b = uint8_t(first.next() >> 24);
    uint32_t sum = 0;
    for (const auto b : buffer) sum += b;
    printf("buffer of %u bytes at %p, sum %lu\n", unsigned(sizeof buffer), static_cast<void*>(buffer),
           static_cast<unsigned long>(sum));
    for (;;) {
    }
}
