/// \file
/// A model's state as plain data, in one place: each model with state beyond its registers
/// declares a struct of it (UartState, TimerState...) and inherits it through WithState, so
/// that the model's code names its members as before and a snapshot copies the whole struct
/// at once. Nothing of a model's state may live outside that struct and its registers.
///
/// For a file each struct lists its members once, in fields(); a compile-time check holds the
/// list against the struct's members, so a member added later cannot be left out of the file:
/// ```
///   struct UartState {
///       std::optional<uint16_t> held_;
///       uint64_t line_free_ps_ = 0;
///       auto fields() { return std::tie(held_, line_free_ps_); }
///       bool operator==(const UartState&) const = default;
///   };
///   class Uart : public WithState<RegisterBlock, UartState> { ... };
/// ```
/// \ingroup board_chip
#pragma once

#include <any>
#include <array>
#include <cstdint>
#include <cstring>
#include <deque>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace veltra::board {

/// \addtogroup board_chip
/// @{

/// A saved state that cannot be read back (a damaged or truncated file, another layout).
class StateError : public std::runtime_error {
public:
    /// An error with this message.
    explicit StateError(const std::string& what) : std::runtime_error(what) {}
};

/// The members of a state struct listed by fields(), as a tuple of references.
template <class T>
concept HasFields = requires(T& t) { t.fields(); };

/// @cond
namespace state_detail {
struct AnyField {
    template <class T>
    operator T&() const; // never defined: only counts initialisers
};
// The number of members of an aggregate: the most initialisers it accepts.
template <class T, class... A>
constexpr size_t count_members()
{
    if constexpr (requires { T{A{}..., AnyField{}}; }) return count_members<T, A..., AnyField>();
    else return sizeof...(A);
}
template <class T> struct IsOptional : std::false_type {};
template <class T> struct IsOptional<std::optional<T>> : std::true_type {};
template <class T> struct IsSequence : std::false_type {};
template <class T> struct IsSequence<std::vector<T>> : std::true_type {};
template <class T> struct IsSequence<std::deque<T>> : std::true_type {};
template <class T> struct IsArray : std::false_type {};
template <class T, size_t N> struct IsArray<std::array<T, N>> : std::true_type {};
template <class T> struct IsMap : std::false_type {};
template <class K, class V> struct IsMap<std::map<K, V>> : std::true_type {};
template <class T> struct IsTuple : std::false_type {};
template <class... T> struct IsTuple<std::tuple<T...>> : std::true_type {};
template <class T> struct IsPair : std::false_type {};
template <class A, class B> struct IsPair<std::pair<A, B>> : std::true_type {};
} // namespace state_detail
/// @endcond

/// fields() names every member of T (checked where T is written or read). A class with private
/// members (not an aggregate) lists its own and is taken at its word.
template <class T>
constexpr bool lists_every_member()
{
    if constexpr (std::is_aggregate_v<T>)
        return std::tuple_size_v<decltype(std::declval<T&>().fields())> == state_detail::count_members<T>();
    else
        return true;
}

/// Writes states into bytes: numbers little-endian as the host holds them, containers with
/// their length first, structs member by member (fields()).
class StateWriter {
public:
    /// Appends to out.
    explicit StateWriter(std::vector<uint8_t>& out) : out_(out) {}
    /// Writes one value.
    template <class T>
    void put(const T& v)
    {
        using namespace state_detail;
        if constexpr (std::is_same_v<T, bool>) {
            bytes(uint8_t(v));
        } else if constexpr (std::is_arithmetic_v<T> || std::is_enum_v<T>) {
            bytes(v);
        } else if constexpr (std::is_same_v<T, std::string>) {
            put(uint64_t(v.size()));
            out_.insert(out_.end(), v.begin(), v.end());
        } else if constexpr (IsOptional<T>::value) {
            put(v.has_value());
            if (v) put(*v);
        } else if constexpr (IsSequence<T>::value || IsMap<T>::value) {
            put(uint64_t(v.size()));
            for (const auto& e : v) put(e);
        } else if constexpr (IsArray<T>::value) {
            for (const auto& e : v) put(e);
        } else if constexpr (IsPair<T>::value) {
            put(v.first);
            put(v.second);
        } else if constexpr (IsTuple<T>::value) {
            std::apply([this](const auto&... f) { (put(f), ...); }, v);
        } else if constexpr (HasFields<T>) {
            static_assert(lists_every_member<T>(), "fields() must name every member of the state");
            std::apply([this](auto&... f) { (put(f), ...); }, const_cast<T&>(v).fields());
        } else {
            static_assert(std::is_trivially_copyable_v<T> && !std::is_pointer_v<T>,
                          "a state member needs fields() or plain bytes");
            bytes(v);
        }
    }

private:
    template <class T>
    void bytes(const T& v)
    {
        const auto* p = reinterpret_cast<const uint8_t*>(&v);
        out_.insert(out_.end(), p, p + sizeof v);
    }
    std::vector<uint8_t>& out_;
};

/// Reads what StateWriter wrote; throws StateError when the bytes run out or a length is out
/// of bounds.
class StateReader {
public:
    /// Reads [data, data + size).
    StateReader(const uint8_t* data, size_t size) : p_(data), end_(data + size) {}
    /// Reads one value into v.
    template <class T>
    void get(T& v)
    {
        using namespace state_detail;
        if constexpr (std::is_same_v<T, bool>) {
            uint8_t b = 0;
            bytes(b);
            v = b != 0;
        } else if constexpr (std::is_arithmetic_v<T> || std::is_enum_v<T>) {
            bytes(v);
        } else if constexpr (std::is_same_v<T, std::string>) {
            const size_t n = length(1);
            v.assign(reinterpret_cast<const char*>(p_), n);
            p_ += n;
        } else if constexpr (IsOptional<T>::value) {
            bool has = false;
            get(has);
            v.reset();
            if (has) get(v.emplace());
        } else if constexpr (IsSequence<T>::value) {
            const size_t n = length(1);
            v.clear();
            for (size_t i = 0; i < n; ++i) get(v.emplace_back());
        } else if constexpr (IsMap<T>::value) {
            const size_t n = length(1);
            v.clear();
            for (size_t i = 0; i < n; ++i) {
                std::pair<typename T::key_type, typename T::mapped_type> e;
                get(e);
                v.insert(std::move(e));
            }
        } else if constexpr (IsArray<T>::value) {
            for (auto& e : v) get(e);
        } else if constexpr (IsPair<T>::value) {
            get(v.first);
            get(v.second);
        } else if constexpr (IsTuple<T>::value) {
            std::apply([this](auto&... f) { (get(f), ...); }, v);
        } else if constexpr (HasFields<T>) {
            static_assert(lists_every_member<T>(), "fields() must name every member of the state");
            std::apply([this](auto&... f) { (get(f), ...); }, v.fields());
        } else {
            static_assert(std::is_trivially_copyable_v<T> && !std::is_pointer_v<T>,
                          "a state member needs fields() or plain bytes");
            bytes(v);
        }
    }
    /// Bytes not read yet.
    size_t remaining() const { return size_t(end_ - p_); }

private:
    template <class T>
    void bytes(T& v)
    {
        if (remaining() < sizeof v) throw StateError("saved state ends too early");
        std::memcpy(&v, p_, sizeof v);
        p_ += sizeof v;
    }
    // A container's length, which cannot exceed what is left (each element at least `least`
    // bytes): a damaged length never allocates more than the file holds.
    size_t length(size_t least)
    {
        uint64_t n = 0;
        bytes(n);
        if (n > remaining() / least) throw StateError("saved state holds a length beyond its end");
        return size_t(n);
    }
    const uint8_t* p_;
    const uint8_t* end_;
};

/// A model's state as saved: its registers' values and a copy of its state struct.
struct SavedModel {
    std::vector<uint32_t> registers; ///< every register's stored value, by word
    std::any state;                  ///< the model's state struct (see WithState), or empty
};

/// A model class Base with its state in struct State (see the header, model_state.h): the
/// model's code sees State's members as its own, and the snapshot hooks of Peripheral copy,
/// write, read and compare the struct as a whole, after Base's part.
template <class Base, class State>
class WithState : public Base, protected State {
public:
    using Base::Base;

    /// Base's part, then a copy of the whole state struct.
    void save_state(SavedModel& out) const override
    {
        Base::save_state(out);
        out.state = static_cast<const State&>(*this);
    }
    /// Puts back what save_state() copied.
    void restore_state(const SavedModel& in) override
    {
        Base::restore_state(in);
        static_cast<State&>(*this) = std::any_cast<const State&>(in.state);
    }
    /// The saved state struct into bytes.
    void write_state(const SavedModel& saved, StateWriter& out) const override
    {
        Base::write_state(saved, out);
        out.put(std::any_cast<const State&>(saved.state));
    }
    /// The state struct back from bytes.
    void read_state(SavedModel& saved, StateReader& in) const override
    {
        Base::read_state(saved, in);
        State s = static_cast<const State&>(*this); // members fields() does not list keep theirs
        in.get(s);
        saved.state = std::move(s);
    }
    /// Both saved states hold the same.
    bool same_state(const SavedModel& a, const SavedModel& b) const override
    {
        return Base::same_state(a, b) &&
               std::any_cast<const State&>(a.state) == std::any_cast<const State&>(b.state);
    }

protected:
    /// The model's state struct itself.
    State& state() { return *this; }
};

/// @}

} // namespace veltra::board
