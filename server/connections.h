#pragma once
// How connections are served: each on a thread of its own (started as needed), so that slow clients hold
// threads nobody else waits for; the request head must arrive within a deadline; an answer given before
// the body was read ends the connection.
#include <cstddef>
#include <memory>
#include <string>

namespace httplib {
class Server;
}

namespace zf::server {

struct ConnectionLimits {
    int headSeconds = 3;  // the request line and every header, from the connection or the first byte on
    int readSeconds = 60; // each read of a body
    int writeSeconds = 60;
    int keepAliveSeconds = 5;
    std::size_t requestsPerConnection = 100;
    std::size_t threadsAtStart = 32;
    std::size_t maxThreads = 1024;
};

// A plain server, or with both files a TLS server; binds with SO_REUSEADDR only, so that a second process
// on the same address fails while a restart right after a stop still binds.
std::unique_ptr<httplib::Server> makeServer(const std::string& certFile, const std::string& keyFile,
                                            const ConnectionLimits& limits);

// Binds (port 0: any free port) and listens; the port, or -1.
int bindServer(httplib::Server& server, const std::string& host, int port);

// Called by the pre-routing step: the head is complete, the body may take its time.
void headReceived();
// The answer goes out without the body having been read: the connection ends after it.
void closeAfterAnswer();

} // namespace zf::server
