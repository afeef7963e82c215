// A secret sent over plain http:// travels unencrypted, readable by anyone on
// the network between this machine and the host: the user is told, once.
#pragma once

#include <string_view>

namespace api::session {

struct Session;

// Whether the host is this machine: "localhost" or a name below it, an
// address of 127.0.0.0/8 (in any form the resolver reads), or ::1.
bool IsLoopback(std::string_view host);

// Before a call: when it sends a secret (the API key, a portal password or a
// login token) over plain http:// to a host that is not this machine, or
// through a proxy that is not, writes one warning naming the host (never the
// secret) to the diagnostic log; once per session and host.
void WarnOfCleartext(Session& sess, std::string_view method);

}  // namespace api::session
