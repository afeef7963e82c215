// Compressed answers: the content coding a client accepts, and the answer's body in it.
#pragma once

#include <httplib.h>

namespace emulator {

// Whether answers are compressed for the clients that accept it (--no-compression: never).
enum class Compression { Offered, Off };

// Hands the answer's body to the HTTP library as it is to be sent: compressed when the client
// accepts a coding and compression is offered. Every answer goes through here, since the
// library would otherwise compress a JSON or XML body itself, with brotli at its slowest setting.
void Send(const httplib::Request& req, httplib::Response& res, Compression compression);

}  // namespace emulator
