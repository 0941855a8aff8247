// The board program's GDB port: a TCP listener on 127.0.0.1 that takes one GDB at a time and
// moves its bytes to and from the board's GdbServer.
#pragma once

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
    // Takes a waiting connection, hands GDB's bytes to the server and sends its replies;
    // never blocks on GDB.
    void serve();
    // What to wait on for GDB's next bytes (the listener while nobody is connected).
    int wait_fd() const { return client_ >= 0 ? client_ : listener_; }

    std::function<void(const std::string&)> report;

private:
    void close_client(const std::string& why);
    void send(const std::string& bytes);

    board::GdbServer server_;
    uint16_t port_;
    int listener_ = -1;
    int client_ = -1;
};

} // namespace veltra::cli
