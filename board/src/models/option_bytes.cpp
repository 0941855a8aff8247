#include "veltra/board/models/option_bytes.h"

namespace veltra::board {

namespace {

constexpr const char* kWordNames[OptionBytes::kWords] = {
    "RDP1",  "RESERVED0",  "USER1", "RESERVED1",  "USER2", "RESERVED2",  "USER3",
    "RESERVED3", "USER4", "RESERVED4", "USER5", "RESERVED5", "USER6", "RESERVED6",
    "Data0", "RESERVED7",  "Data1", "RESERVED8",  "WRP0",  "RESERVED9",  "WRP1",
    "RESERVED10", "WRP2", "RESERVED11", "WRP3", "RESERVED12", "RDP2", "RESERVED13",
};

bool is_value_word(uint32_t offset) { return offset % 8 == 0; }

} // namespace

OptionBytes::OptionBytes() { restore_factory_state(); }

const char* OptionBytes::word_name(uint32_t offset) { return kWordNames[(offset / 4) % kWords]; }

void OptionBytes::program_word(uint32_t offset, uint32_t v)
{
    uint32_t& word = words_[(offset / 4) % kWords];
    const uint32_t old = word;
    word &= v;
    if (!is_value_word(offset)) return;
    // The controller writes the complement byte itself, from the value byte it leaves.
    const uint32_t byte = word & 0xFFu;
    const uint32_t complement = byte != (old & 0xFFu) ? (~byte & 0xFFu) << 8 : old & 0xFF00u;
    word = (word & 0xFFFF00FFu) | complement;
}

void OptionBytes::erase() { words_.fill(0xFFFFFFFF); }

OptionBytes::Loaded OptionBytes::loaded(Entry e) const
{
    const uint32_t word = peek(offset_of(e));
    const uint8_t byte = word & 0xFFu;
    const uint8_t complement = (word >> 8) & 0xFFu;
    if ((word & 0xFFFFu) == 0xFFFFu) return {0xFF, false};
    if (complement == uint8_t(~byte)) return {byte, false};
    return {0xFF, true};
}

std::array<uint32_t, OptionBytes::kWords> OptionBytes::words() const { return words_; }

void OptionBytes::set_words(const std::array<uint32_t, kWords>& words) { words_ = words; }

void OptionBytes::restore_factory_state()
{
    erase();
    words_[offset_of(Rdp1) / 4] = kFactoryRdp1;
}

} // namespace veltra::board
