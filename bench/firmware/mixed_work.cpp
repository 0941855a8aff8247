// The mixed workload of the benchmark: one round is what a small firmware's main loop does
// between two interrupts, in a small image built at -O2:
//   - a byte-driven state machine takes framed messages out of a receive buffer, checking each
//     frame's CRC-16 (a table in flash) and dispatching it by type to a handler;
//   - the handlers keep a table of sensor records as a linked list: insert, search by id,
//     sort by value (a recursive merge sort);
//   - a small fixed-point matrix arithmetic step (a 4x4 filter applied to the latest readings);
//   - a report formatted into a buffer on the stack, its CRC taken over the whole buffer;
//   - calls a few levels deep with arguments passed on the stack and locals in stack frames.
// All state lives in .bss or on the stack and is set up by the round itself, so the image
// needs no .data copy; the same object file runs on the board and on QEMU's microbit machine.
#include <stdint.h>

namespace {

// xorshift32: the same pseudo-random sequence on every machine.
struct Random {
    uint32_t state;
    uint32_t next()
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }
};

// ---- CRC-16 (CCITT polynomial 0x1021), table-driven, the table in flash ---------------------------

struct Crc16Table {
    uint16_t entry[256];
};

constexpr Crc16Table make_crc16_table()
{
    Crc16Table t{};
    for (unsigned i = 0; i < 256; ++i) {
        uint16_t c = uint16_t(i << 8);
        for (int k = 0; k < 8; ++k) c = uint16_t((c & 0x8000u) ? (c << 1) ^ 0x1021u : c << 1);
        t.entry[i] = c;
    }
    return t;
}

constexpr Crc16Table kCrc16 = make_crc16_table();

inline uint16_t crc16_byte(uint16_t crc, uint8_t byte)
{
    return uint16_t((crc << 8) ^ kCrc16.entry[uint8_t((crc >> 8) ^ byte)]);
}

__attribute__((noinline)) uint16_t crc16(const uint8_t* data, uint32_t size)
{
    uint16_t crc = 0xFFFF;
    for (uint32_t i = 0; i < size; ++i) crc = crc16_byte(crc, data[i]);
    return crc;
}

// ---- the sensor records: a linked list in a fixed pool ----------------------------------------------

struct Record {
    Record* next;
    uint16_t id;
    int16_t value;
    uint32_t updates;
};

constexpr int kRecords = 40;
Record pool[kRecords];

struct Table {
    Record* head;
    int used;
    uint32_t misses;
};

Table records;

Record* find_record(uint16_t id)
{
    for (Record* r = records.head; r; r = r->next)
        if (r->id == id) return r;
    return nullptr;
}

// Two sorted lists into one, by value (stable: the first list wins ties).
Record* merge(Record* a, Record* b)
{
    Record head{};
    Record* tail = &head;
    while (a && b) {
        if (a->value <= b->value) {
            tail->next = a;
            a = a->next;
        } else {
            tail->next = b;
            b = b->next;
        }
        tail = tail->next;
    }
    tail->next = a ? a : b;
    return head.next;
}

__attribute__((noinline)) Record* sort_by_value(Record* list)
{
    if (!list || !list->next) return list;
    Record* slow = list;
    for (Record* fast = list->next; fast && fast->next; fast = fast->next->next) slow = slow->next;
    Record* second = slow->next;
    slow->next = nullptr;
    return merge(sort_by_value(list), sort_by_value(second));
}

// ---- matrix arithmetic: a 4x4 filter in Q8 fixed point ----------------------------------------------

struct Matrix {
    int32_t m[4][4];
};

Matrix filter;
int32_t readings[4];

__attribute__((noinline)) void multiply(const Matrix& a, const Matrix& b, Matrix& out)
{
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            int32_t sum = 0;
            for (int k = 0; k < 4; ++k) sum += a.m[i][k] * b.m[k][j];
            out.m[i][j] = sum >> 8;
        }
}

__attribute__((noinline)) void apply_filter(const Matrix& f, const int32_t* in, int32_t* out)
{
    for (int i = 0; i < 4; ++i) {
        int32_t sum = 0;
        for (int k = 0; k < 4; ++k) sum += f.m[i][k] * in[k];
        out[i] = sum >> 8;
    }
}

// ---- the message handlers ---------------------------------------------------------------------------

enum MessageType : uint8_t { kReading = 1, kQuery = 2, kFilter = 3, kSort = 4 };

struct Counters {
    uint32_t frames;
    uint32_t bad_crc;
    uint32_t unknown;
    uint32_t overruns;
    uint32_t digest;
};

Counters counters;

// A reading: id (2 bytes), value (2 bytes); kept in the record of that id, a new record when
// there is room.
__attribute__((noinline)) void on_reading(const uint8_t* payload, uint32_t length, uint32_t sequence)
{
    if (length < 4) return;
    const uint16_t id = uint16_t(payload[0] | payload[1] << 8);
    const int16_t value = int16_t(payload[2] | payload[3] << 8);
    Record* r = find_record(id);
    if (!r) {
        if (records.used == kRecords) {
            ++records.misses;
            return;
        }
        r = &pool[records.used++];
        r->id = id;
        r->updates = 0;
        r->next = records.head;
        records.head = r;
    }
    r->value = value;
    r->updates += 1 + (sequence & 1u);
    readings[sequence & 3u] = value;
}

// A query: up to four ids, answered with the sum of the values found.
__attribute__((noinline)) uint32_t on_query(const uint8_t* payload, uint32_t length)
{
    uint32_t answer = 0;
    for (uint32_t i = 0; i + 1 < length && i < 8; i += 2) {
        const Record* r = find_record(uint16_t(payload[i] | payload[i + 1] << 8));
        answer = answer * 3 + (r ? uint32_t(int32_t(r->value)) + r->updates : 0x55u);
    }
    return answer;
}

// A filter step: the payload's bytes nudge the filter, which is squared and applied.
__attribute__((noinline)) uint32_t on_filter(const uint8_t* payload, uint32_t length)
{
    Matrix squared;
    int32_t out[4];
    for (uint32_t i = 0; i < length && i < 16; ++i) filter.m[i >> 2][i & 3] += int8_t(payload[i]) >> 3;
    multiply(filter, filter, squared);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) filter.m[i][j] = (filter.m[i][j] * 3 + squared.m[i][j]) >> 2;
    apply_filter(filter, readings, out);
    return uint32_t(out[0] ^ out[1] ^ out[2] ^ out[3]);
}

// A sort: the records sorted by value, then walked to check the order.
__attribute__((noinline)) uint32_t on_sort()
{
    records.head = sort_by_value(records.head);
    uint32_t check = 0;
    int16_t last = INT16_MIN;
    for (const Record* r = records.head; r; r = r->next) {
        check = check * 31u + uint16_t(r->value) + (r->value < last ? 0x10000u : 0u);
        last = r->value;
    }
    return check;
}

// More arguments than registers: the last ones travel on the stack.
__attribute__((noinline)) void dispatch(uint8_t type, const uint8_t* payload, uint32_t length,
                                        uint32_t sequence, Counters& c, uint32_t salt)
{
    uint32_t result = 0;
    switch (type) {
    case kReading:
        on_reading(payload, length, sequence);
        result = sequence;
        break;
    case kQuery:
        result = on_query(payload, length);
        break;
    case kFilter:
        result = on_filter(payload, length);
        break;
    case kSort:
        result = on_sort();
        break;
    default:
        ++c.unknown;
        return;
    }
    ++c.frames;
    c.digest = (c.digest ^ result) * 0x01000193u + salt;
}

// ---- the receive side: frames in a buffer, taken apart byte by byte ----------------------------------

// A frame: 0x7E, length (0-16), type, payload, CRC-16 of length, type and payload (high byte
// first). Bytes between frames are noise the parser skips.
constexpr uint8_t kSync = 0x7E;
constexpr uint32_t kMaxPayload = 16;
constexpr uint32_t kReceiveBytes = 512;
uint8_t receive[kReceiveBytes];

enum class State : uint8_t { Hunt, Length, Type, Payload, CrcHigh, CrcLow };

struct Parser {
    State state;
    uint8_t length;
    uint8_t type;
    uint8_t got;
    uint16_t crc;
    uint16_t received_crc;
    uint32_t sequence;
    uint8_t payload[kMaxPayload];
};

__attribute__((noinline)) void parse(Parser& p, const uint8_t* bytes, uint32_t size, uint32_t salt)
{
    for (uint32_t i = 0; i < size; ++i) {
        const uint8_t b = bytes[i];
        switch (p.state) {
        case State::Hunt:
            if (b == kSync) p.state = State::Length;
            break;
        case State::Length:
            if (b > kMaxPayload) {
                ++counters.overruns;
                p.state = b == kSync ? State::Length : State::Hunt;
                break;
            }
            p.length = b;
            p.got = 0;
            p.crc = crc16_byte(0xFFFF, b);
            p.state = State::Type;
            break;
        case State::Type:
            p.type = b;
            p.crc = crc16_byte(p.crc, b);
            p.state = p.length ? State::Payload : State::CrcHigh;
            break;
        case State::Payload:
            p.payload[p.got++] = b;
            p.crc = crc16_byte(p.crc, b);
            if (p.got == p.length) p.state = State::CrcHigh;
            break;
        case State::CrcHigh:
            p.received_crc = uint16_t(b << 8);
            p.state = State::CrcLow;
            break;
        case State::CrcLow:
            p.received_crc |= b;
            p.state = State::Hunt;
            if (p.received_crc != p.crc) {
                ++counters.bad_crc;
                break;
            }
            dispatch(p.type, p.payload, p.length, p.sequence++, counters, salt);
            break;
        }
    }
}

// Fills the receive buffer with frames of every type, noise between some, and now and then a
// corrupted byte; returns the bytes written.
__attribute__((noinline)) uint32_t make_traffic(Random& rng, uint8_t* out, uint32_t capacity)
{
    uint32_t n = 0;
    while (n + 3 + kMaxPayload + 2 + 2 <= capacity) {
        const uint32_t r = rng.next();
        if ((r & 7u) == 0) out[n++] = uint8_t(r >> 8); // noise
        const uint8_t type = uint8_t(1 + (r >> 16) % 5); // 5: unknown
        uint8_t length = type == kReading ? 4 : type == kSort ? 0 : uint8_t((r >> 20) % (kMaxPayload + 1));
        const uint32_t start = n;
        out[n++] = kSync;
        out[n++] = length;
        out[n++] = type;
        for (uint8_t i = 0; i < length; ++i) {
            uint8_t v = uint8_t(rng.next() >> 3);
            if (type == kReading && i == 1) v &= 0x01; // ids 0-511: records repeat
            if (type == kQuery && (i & 1)) v &= 0x01;
            out[n++] = v;
        }
        const uint16_t crc = crc16(out + start + 1, uint32_t(length) + 2);
        out[n++] = uint8_t(crc >> 8);
        out[n++] = uint8_t(crc);
        if ((r & 0x3Fu) == 1) out[start + 3 + (r >> 26) % (length + 2u)] ^= 0x10; // a bit error
    }
    return n;
}

// ---- the report: hex text in a buffer on the stack -----------------------------------------------------

__attribute__((noinline)) char* put_hex(char* at, uint32_t value, int digits)
{
    static const char kDigits[] = "0123456789abcdef";
    for (int i = digits - 1; i >= 0; --i) at[i] = kDigits[value & 0xFu], value >>= 4;
    return at + digits;
}

__attribute__((noinline)) uint32_t report(const Counters& c)
{
    char line[96];
    char* at = line;
    const uint32_t fields[] = {c.frames, c.bad_crc, c.unknown, c.overruns, c.digest,
                               uint32_t(records.used), records.misses};
    for (uint32_t f : fields) {
        *at++ = ' ';
        at = put_hex(at, f, 8);
    }
    for (const Record* r = records.head; r && at < line + sizeof line - 5; r = r->next) {
        *at++ = ',';
        at = put_hex(at, uint16_t(r->value), 4);
    }
    return crc16(reinterpret_cast<const uint8_t*>(line), uint32_t(at - line));
}

} // namespace

extern "C" {

// Runs `rounds` rounds from a fixed start (the records, the filter and the counters cleared);
// returns a digest of everything computed, the same on every machine.
__attribute__((noinline)) uint32_t bench_mixed_run(uint32_t rounds)
{
    Random rng{0x2545F491u};
    records = {};
    counters = {};
    for (int i = 0; i < 4; ++i) {
        readings[i] = 0;
        for (int j = 0; j < 4; ++j) filter.m[i][j] = i == j ? 192 : 16;
    }
    Parser parser{};
    uint32_t digest = 0;
    for (uint32_t round = 0; round < rounds; ++round) {
        if (records.used == kRecords) records = {}; // the table is full: start it again
        const uint32_t size = make_traffic(rng, receive, kReceiveBytes);
        parse(parser, receive, size, round);
        digest = digest * 0x01000193u ^ report(counters) ^ crc16(receive, size);
    }
    return digest;
}

} // extern "C"
