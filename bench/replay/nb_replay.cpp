// nb-replay: answers every HTTP request on loopback with one captured answer body, so that a
// client can be measured without the cost of a server building its answer.
//
//   nb-replay FILE CONTENT-TYPE [PORT]
//
// Prints "listening on http://127.0.0.1:PORT" when ready; serves HTTP/1.1 with keep-alive,
// any method and path (a request body is read and dropped); stops on SIGINT or SIGTERM.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <string_view>
#include <thread>

namespace {

// Sends all of `data`; false when the peer has gone.
bool SendAll(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

bool HasToken(std::string_view head, std::string_view name, std::string_view token) {
  // Header names and the token compared without regard to case, as HTTP does.
  std::string lower(head);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const auto at = lower.find("\r\n" + std::string(name) + ":");
  if (at == std::string::npos) return false;
  const auto end = lower.find("\r\n", at + 2);
  return lower.substr(at, end - at).find(token) != std::string::npos;
}

std::size_t ContentLength(std::string_view head) {
  std::string lower(head);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const auto at = lower.find("\r\ncontent-length:");
  if (at == std::string::npos) return 0;
  std::size_t pos = at + 17;
  while (pos < lower.size() && lower[pos] == ' ') ++pos;
  std::size_t length = 0;
  std::from_chars(lower.data() + pos, lower.data() + lower.size(), length);
  return length;
}

// Serves one connection until the client closes it or asks to.
void Serve(int fd, const std::string& headers, const std::string& body) {
  std::string pending;
  char buffer[65536];
  while (true) {
    std::size_t end;
    while ((end = pending.find("\r\n\r\n")) == std::string::npos) {
      const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        ::close(fd);
        return;
      }
      pending.append(buffer, static_cast<std::size_t>(n));
    }
    const std::string head = pending.substr(0, end + 2);
    std::size_t rest = ContentLength(head);
    pending.erase(0, end + 4);
    const std::size_t taken = std::min(rest, pending.size());
    pending.erase(0, taken);
    rest -= taken;
    while (rest > 0) {
      const ssize_t n = ::recv(fd, buffer, std::min(rest, sizeof buffer), 0);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        ::close(fd);
        return;
      }
      rest -= static_cast<std::size_t>(n);
    }
    const bool close = HasToken(head, "connection", "close");
    if (!SendAll(fd, headers) || !SendAll(fd, close ? "Connection: close\r\n\r\n" : "\r\n") || !SendAll(fd, body) ||
        close) {
      ::close(fd);
      return;
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || argc > 4) {
    std::fprintf(stderr, "usage: nb-replay FILE CONTENT-TYPE [PORT]\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "nb-replay: cannot read %s\n", argv[1]);
    return 1;
  }
  const std::string body{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  const std::string headers = "HTTP/1.1 200 OK\r\nContent-Type: " + std::string(argv[2]) +
                              "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n";
  int port = 0;
  if (argc == 4) {
    const std::string_view text = argv[3];
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), port);
    if (ec != std::errc() || end != text.data() + text.size() || port < 0 || port > 65535) {
      std::fprintf(stderr, "nb-replay: the port must be a number from 0 to 65535, not '%s'\n", argv[3]);
      return 2;
    }
  }

  const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int yes = 1;
  setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener, 64) != 0 || ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    std::fprintf(stderr, "nb-replay: cannot listen on 127.0.0.1 port %d: %s\n", port, std::strerror(errno));
    return 1;
  }
  std::printf("listening on http://127.0.0.1:%d\n", ntohs(address.sin_port));
  std::fflush(stdout);
  signal(SIGPIPE, SIG_IGN);
  while (true) {
    const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      // Ends without running destructors: connections may still be reading the answer.
      std::fprintf(stderr, "nb-replay: %s\n", std::strerror(errno));
      std::fflush(stderr);
      _exit(1);
    }
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    std::thread(Serve, fd, std::cref(headers), std::cref(body)).detach();
  }
}
