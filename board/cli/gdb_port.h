// The board program's GDB port: a TCP listener on 127.0.0.1 that takes one GDB at a time and
// moves its bytes to and from the board's GdbServer. A second debugger that connects while one
// is attached is answered with an error saying so (GDB shows "Remote failure reply: E.the
// board's debug port is in use...") and closed; the attached one goes on undisturbed.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "veltra/board/gdb_server.h"

namespace veltra::cli {

class GdbPort {
public:
    // Listens on 127.0.0.1:port (0: a free port, see port()). Throws std::runtime_error when
    // it cannot.
    GdbPort(board::Chip& chip, uint16_t port);
    ~GdbPort();
    GdbPort(const GdbPort&) = delete;
    GdbPort& operator=(const GdbPort&) = delete;

    uint16_t port() const { return port_; }
    board::GdbServer& server() { return server_; }
    // A debugger that leaves without detach (or kills the program) leaves the core halted for
    // the next one instead of ending the board's run (--gdb-keep).
    void keep_board_between_debuggers(bool on) { server_.keep_board_between_debuggers(on); }
    // Takes a waiting connection, hands GDB's bytes to the server and sends its replies;
    // never blocks on GDB.
    void serve();
    // What to wait on for GDB's next bytes and for connections: the attached debugger, the
    // listener, and debuggers being turned away.
    std::vector<int> wait_fds() const;

    std::function<void(const std::string&)> report;

private:
    // A connection being closed: a debugger turned away waits for the answer to its first
    // packet; then (and for a connection the board ends) the board's side is shut down and
    // what the debugger still sends is read and dropped until it closes too, so that closing
    // never resets the connection under a reply GDB has not read yet.
    struct Closing {
        int fd;
        bool answered; // the answer is sent (or none is due): only draining is left
        std::string received;
        std::chrono::steady_clock::time_point deadline;
    };
    void accept_connections();
    void serve_closing();
    // The client's connection ends: `lingering` when the board ends it (its replies are out).
    void close_client(const std::string& why, bool lingering = false);
    void send(const std::string& bytes);

    board::GdbServer server_;
    uint16_t port_;
    int listener_ = -1;
    int client_ = -1;
    std::vector<Closing> closing_;
};

} // namespace veltra::cli
