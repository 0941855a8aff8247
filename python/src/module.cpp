// veltra_board._board: the board library as a Python extension. The Python package
// (veltra_board/__init__.py) builds the user's API on the Session class bound here.
//
// - A run, a call and a wait for output let other Python threads go on (the GIL is released
//   while the core runs), and stop for Ctrl-C between stretches of the run.
// - A session is used by one thread at a time: a call while another thread runs it is refused.
// - The board's errors become the package's exceptions (veltra_board.errors) with the board's
//   own messages.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <fmt/format.h>

#include "session.h"
#include "veltra/board/elf_image.h"
#include "veltra/board/memory_map.h"
#include "veltra/board/models/gpio_port.h"
#include "veltra/board/register_map.h"
#include "veltra/board/state_file.h"

namespace py = pybind11;
using namespace veltra;
using python::Session;

namespace {

Session& ready(Session& s)
{
    if (s.closed()) throw python::SessionError("the board is closed");
    if (s.busy) throw python::SessionError("the board is busy: another thread is running it");
    return s;
}

// What may still be read of a closed session (a failure report after the test's end).
Session& not_busy(Session& s)
{
    if (s.busy) throw python::SessionError("the board is busy: another thread is running it");
    return s;
}

Session& powered(Session& s)
{
    ready(s);
    if (!s.powered()) throw python::SessionError("the board is not powered on: call power_on() first");
    return s;
}

// Runs f with the GIL released, the session marked busy meanwhile.
template <class F> auto released(Session& s, F&& f)
{
    powered(s);
    s.busy = true;
    struct Idle {
        Session& s;
        ~Idle() { s.busy = false; }
    } idle{s};
    py::gil_scoped_release release;
    return f();
}

// Between stretches of a run: Python's signal handlers run (Ctrl-C raises KeyboardInterrupt,
// which the caller then throws).
bool python_signal_pending()
{
    py::gil_scoped_acquire gil;
    return PyErr_CheckSignals() != 0;
}

py::object error_type(const char* name) { return py::module_::import("veltra_board.errors").attr(name); }

void raise(const char* type, const std::string& message, const py::dict& attributes = {})
{
    py::object error = error_type(type)(message);
    for (auto [key, value] : attributes) py::setattr(error, key, value);
    PyErr_SetObject(error.get_type().ptr(), error.ptr());
}

const char* state_kind(board::StateFileError::Kind kind)
{
    switch (kind) {
    case board::StateFileError::Kind::Foreign: return "foreign";
    case board::StateFileError::Kind::Damaged: return "damaged";
    case board::StateFileError::Kind::Busy: return "busy";
    default: return "unusable";
    }
}

void translate(std::exception_ptr p)
{
    try {
        if (p) std::rethrow_exception(p);
    } catch (const py::builtin_exception&) {
        throw; // pybind11's own, for its translator
    } catch (const py::error_already_set&) {
        throw;
    } catch (const python::CoreFault& e) {
        py::dict a;
        a["kind"] = e.kind;
        a["pc"] = e.pc;
        a["address"] = e.address;
        a["report"] = e.report;
        raise("BoardFault", e.what(), a);
    } catch (const board::FaultError& e) {
        raise("BoardFault", e.what());
    } catch (const board::ImageError& e) {
        raise("ImageError", e.what());
    } catch (const board::StateFileError& e) {
        py::dict a;
        a["kind"] = state_kind(e.kind());
        raise("StateFileError", e.what(), a);
    } catch (const python::SymbolNotFound& e) {
        raise("SymbolNotFound", e.what());
    } catch (const python::SessionError& e) {
        PyErr_SetString(PyExc_RuntimeError, e.what());
    } catch (const std::invalid_argument& e) {
        PyErr_SetString(PyExc_ValueError, e.what());
    } catch (const std::out_of_range& e) {
        PyErr_SetString(PyExc_ValueError, e.what());
    } catch (const std::logic_error& e) {
        PyErr_SetString(PyExc_RuntimeError, e.what());
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception& e) {
        raise("BoardError", e.what());
    }
}

board::Uart::HostFrame::Kind frame_kind(const std::string& error)
{
    using Kind = board::Uart::HostFrame::Kind;
    if (error.empty()) return Kind::Word;
    if (error == "parity") return Kind::BadParity;
    if (error == "framing") return Kind::BadStop;
    if (error == "noise") return Kind::Noisy;
    throw std::invalid_argument(
        fmt::format("error=\"{}\": use \"parity\", \"framing\" or \"noise\" (or None)", error));
}

bool in_memory(uint32_t address, uint64_t size)
{
    namespace mm = board::memory_map;
    const uint64_t end = uint64_t(address) + size;
    return (mm::in_flash(address) && end <= mm::kFlashEnd) || (mm::in_sram(address) && end <= mm::kSramEnd);
}

const char* access_name(board::regmap::Access a)
{
    switch (a) {
    case board::regmap::Access::ReadOnly: return "read-only";
    case board::regmap::Access::WriteOnly: return "write-only";
    default: return "read-write";
    }
}

// The device's register map: per instance its name, base address and registers, each with its
// name, offset, element count, access, reset value, description and fields.
py::list register_map()
{
    py::list instances;
    for (const auto& instance : board::regmap::device().instances) {
        py::list registers;
        for (const auto& reg : instance.block->registers) {
            py::list fields;
            for (const auto& f : reg.fields)
                fields.append(py::make_tuple(std::string(f.name), f.bit, f.width, access_name(board::regmap::plain_access(f.access)),
                                             std::string(f.description)));
            registers.append(py::make_tuple(std::string(reg.name), reg.offset, reg.count,
                                            access_name(reg.access), instance.reset_of(reg),
                                            std::string(reg.description), fields));
        }
        instances.append(py::make_tuple(std::string(instance.name), instance.base,
                                        std::string(instance.block->description), registers));
    }
    return instances;
}

} // namespace

PYBIND11_MODULE(_board, m)
{
    m.doc() = "The Veltra virtual board library, bound for Python (use the veltra_board package).";
    py::register_exception_translator(&translate);
    m.def("register_map", &register_map);
    m.attr("FLASH_BASE") = board::memory_map::kFlashBase;
    m.attr("FLASH_SIZE") = board::memory_map::kFlashSize;
    m.attr("SRAM_BASE") = board::memory_map::kSramBase;
    m.attr("SRAM_SIZE") = board::memory_map::kSramSize;

    py::class_<Session>(m, "Session")
        .def(py::init([](const std::vector<std::pair<std::string, std::optional<uint32_t>>>& images,
                         std::optional<std::string> state, bool factory, bool save) {
                 python::SessionOptions o;
                 for (const auto& [path, address] : images) o.images.push_back({path, address});
                 o.state = std::move(state);
                 o.factory = factory;
                 o.save = save;
                 return std::make_unique<Session>(o);
             }),
             py::arg("images"), py::arg("state"), py::arg("factory"), py::arg("save"))
        .def("close", [](Session& s) {
            if (s.closed()) return;
            ready(s).close();
        })
        .def_property_readonly("closed", &Session::closed)

        // ---- power and reset ----
        .def("power_on", [](Session& s) { ready(s).power_on(); })
        .def_property_readonly("powered", [](Session& s) { return ready(s).powered(); })
        .def("reset", [](Session& s) { powered(s).reset(); })
        .def("power_cut", [](Session& s) {
            const board::PowerCut cut = powered(s).power_cut();
            return py::make_tuple(cut.time_ps, cut.operations, cut.interrupted);
        })

        // ---- running ----
        .def("run",
             [](Session& s, std::optional<uint32_t> until, uint64_t max_time_ps, uint64_t max_instructions) {
                 const python::RunOutcome r = released(s, [&] {
                     return s.run({until, max_time_ps, max_instructions}, python_signal_pending);
                 });
                 if (r.reason == "interrupted") throw py::error_already_set();
                 return py::make_tuple(r.reason, r.instructions, r.pc);
             })
        .def("call",
             [](Session& s, const std::string& function, const std::vector<uint32_t>& args,
                uint64_t max_instructions) {
                 return released(s, [&] { return s.call(function, args, max_instructions); });
             })
        .def("wait_output",
             [](Session& s, int uart, py::bytes literal, uint64_t deadline_ps) {
                 const std::string text = literal;
                 const python::WaitResult r = released(
                     s, [&] { return s.wait_output(uart, text, deadline_ps, python_signal_pending); });
                 switch (r) {
                 case python::WaitResult::Met: return "met";
                 case python::WaitResult::Deadline: return "deadline";
                 case python::WaitResult::Asleep: return "asleep";
                 default: throw py::error_already_set();
                 }
             })
        .def("sleep_description", [](Session& s) { return ready(s).sleep_description(); })
        .def_property_readonly("time_ps", [](Session& s) { return ready(s).chip().now_ps(); })
        .def_property_readonly("instructions", [](Session& s) { return ready(s).chip().instructions(); })
        .def_property_readonly("pc", [](Session& s) { return ready(s).chip().pc(); })
        .def_property_readonly("sp", [](Session& s) { return ready(s).chip().reg(board::CoreRegister::SP); })
        .def_property_readonly("boot_address", [](Session& s) { return ready(s).chip().boot_address(); })
        .def_property_readonly("reset_count", [](Session& s) { return ready(s).chip().reset_count(); })
        .def_property_readonly("sleeping", [](Session& s) { return ready(s).chip().sleeping(); })

        // ---- UARTs ----
        .def("uart_send",
             [](Session& s, int uart, py::bytes data, const std::string& error) {
                 ready(s).uart(uart).send(data, frame_kind(error));
             })
        .def("uart_break", [](Session& s, int uart, unsigned bits) {
            if (bits == 0) throw std::invalid_argument("a break lasts at least one bit time");
            ready(s).uart(uart).send_break(bits);
        })
        .def("uart_unread", [](Session& s, int uart) { return py::bytes(ready(s).uart(uart).unread()); })
        .def("uart_take",
             [](Session& s, int uart, size_t count) { return py::bytes(ready(s).uart(uart).take(count)); })
        .def("uart_tail", [](Session& s, int uart) { return py::bytes(not_busy(s).uart(uart).tail()); })
        .def("uart_dropped", [](Session& s, int uart) { return ready(s).uart(uart).dropped(); })

        // ---- pins ----
        .def("drive_pin",
             [](Session& s, const std::string& name, std::optional<bool> level) { ready(s).drive_pin(name, level); })
        .def("pin_level",
             [](Session& s, const std::string& name) {
                 const auto [port, pin] = ready(s).pin(name);
                 return int(s.chip().gpio(port).level(pin));
             })
        .def("pin_history",
             [](Session& s) {
                 py::list out;
                 std::vector<board::PinChange> all;
                 for (char port : {'A', 'B', 'C', 'D'}) {
                     const auto& changes = ready(s).chip().gpio(port).changes();
                     all.insert(all.end(), changes.begin(), changes.end());
                 }
                 std::stable_sort(all.begin(), all.end(), [](const auto& a, const auto& b) {
                     return a.time_ps < b.time_ps;
                 });
                 for (const auto& c : all)
                     out.append(py::make_tuple(c.time_ps, fmt::format("P{}{}", c.port, c.pin), int(c.high)));
                 return out;
             })
        .def("clear_pin_history",
             [](Session& s) {
                 for (char port : {'A', 'B', 'C', 'D'}) ready(s).chip().gpio(port).clear_changes();
             })

        // ---- memory and registers ----
        .def("read32", [](Session& s, uint32_t address) { return ready(s).read32(address); })
        .def("write32", [](Session& s, uint32_t address, uint32_t value) { ready(s).write32(address, value); })
        .def("read_memory",
             [](Session& s, uint32_t address, uint64_t size) {
                 ready(s);
                 if (!in_memory(address, size))
                     throw std::out_of_range(fmt::format("{:#010x}+{} is not in flash or SRAM", address, size));
                 std::string bytes(size, '\0');
                 s.chip().read_memory(address, bytes.data(), bytes.size());
                 return py::bytes(bytes);
             })
        .def("write_memory",
             [](Session& s, uint32_t address, py::bytes data) {
                 const std::string bytes = data;
                 ready(s).chip().write_memory(address, bytes.data(), bytes.size());
             })
        .def("bus_read",
             [](Session& s, uint32_t address, unsigned width) { return ready(s).chip().bus_read(address, width); })
        .def("bus_write", [](Session& s, uint32_t address, uint32_t value,
                             unsigned width) { ready(s).chip().bus_write(address, value, width); })

        // ---- symbols ----
        .def("address_of", [](Session& s, const std::string& name) { return ready(s).address_of(name); })
        .def("describe", [](Session& s, uint32_t address) { return ready(s).chip().describe(address); })
        .def("images",
             [](Session& s) {
                 py::list out;
                 for (const auto& image : ready(s).chip().images()) {
                     py::list symbols;
                     for (const auto& sym : image.symbols())
                         symbols.append(py::make_tuple(sym.name, sym.address, sym.size, sym.is_function));
                     out.append(py::make_tuple(image.name(), image.base_address(), symbols));
                 }
                 return out;
             })
        .def("symbols",
             [](Session& s) {
                 py::list out;
                 for (const auto& image : ready(s).chip().images())
                     for (const auto& sym : image.symbols())
                         out.append(py::make_tuple(sym.name, sym.address, sym.size, sym.is_function));
                 return out;
             })

        // ---- trace ----
        .def("trace_full", [](Session& s) { ready(s).chip().trace().keep_full(); })
        .def("trace_ring", [](Session& s, size_t n) {
            if (n == 0) throw std::invalid_argument("a trace ring keeps at least one access");
            ready(s).chip().trace().keep_ring(n);
        })
        .def("trace_stream",
             [](Session& s, const std::string& path) {
                 board::Chip& chip = ready(s).chip();
                 chip.trace().stream_to(path, [&chip](uint32_t a) { return chip.bus().name_of(a); });
             })
        .def("trace_clear", [](Session& s) { ready(s).chip().trace().clear(); })
        .def("trace_mode",
             [](Session& s) {
                 switch (ready(s).chip().trace().mode()) {
                 case board::Trace::Mode::Off: return "off";
                 case board::Trace::Mode::Ring: return "ring";
                 case board::Trace::Mode::Full: return "full";
                 default: return "stream";
                 }
             })
        .def("trace_accesses",
             [](Session& s) {
                 py::list out;
                 for (const auto& a : ready(s).chip().trace().recent())
                     out.append(py::make_tuple(a.is_read() ? "read" : "write", a.address, a.width, a.value,
                                               a.pc, a.time_ps, s.chip().bus().name_of(a.address),
                                               a.clock_off, a.repeat, a.period_ps));
                 return out;
             })

        // ---- waveforms and report ----
        .def("start_vcd", [](Session& s, const std::string& path) { return ready(s).start_vcd(path); })
        .def("finish_vcd", [](Session& s, int number) { ready(s).finish_vcd(number); })
        .def("note", [](Session& s, const std::string& line) { ready(s).note(line); })
        .def("report", [](Session& s) { return not_busy(s).report_lines(); });
}
