// nb-relay: a loopback TCP relay that stands for a wide-area link between a client and a
// server on this machine. Each direction is delayed by half a round trip and limited to a
// bandwidth (a byte leaves once the bytes before it have gone through the link, and arrives
// half a round trip later), and a new connection carries nothing for one round trip, as
// TCP's handshake does.
//
//   nb-relay --to PORT [--port N] [--rtt-ms MS] [--mbit RATE]
//
// Defaults: a free port, 50 ms, 100 Mbit/s. Prints "listening on 127.0.0.1:PORT" when ready,
// then "open N" when it accepts connection N and "closed N: S sent, R received" (bytes the
// client sent and received) once both directions have ended. Stops on SIGINT or SIGTERM.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Link {
  std::chrono::nanoseconds roundTrip{};
  double bytesPerSecond = 0;
};

struct Settings {
  int to = 0;
  int port = 0;
  Link link{std::chrono::milliseconds(50), 100e6 / 8};
};

// Bytes read from one side that are on their way to the other; a piece without bytes is the
// end of the direction.
struct Piece {
  Clock::time_point arrives;
  std::string bytes;
  bool end = false;
};

// One direction of a connection: a reader puts what arrives on the link, a writer hands each
// piece to the other side when it has crossed.
class Direction {
 public:
  Direction(int from, int to, const Link& link, Clock::time_point firstByte)
      : from_(from), to_(to), link_(link), linkFree_(firstByte) {}

  void Read() {
    std::vector<char> buffer(kPiece);
    while (true) {
      const ssize_t n = ::recv(from_, buffer.data(), buffer.size(), 0);
      if (n < 0 && errno == EINTR) continue;
      const auto now = Clock::now();
      std::unique_lock lock(mutex_);
      if (n <= 0) {
        queue_.push_back({std::max(now, linkFree_) + link_.roundTrip / 2, {}, true});
        changed_.notify_all();
        return;
      }
      // The link sends one byte after another at its rate; a piece then takes half a round
      // trip to arrive.
      const auto start = std::max(now, linkFree_);
      linkFree_ = start + std::chrono::duration_cast<Clock::duration>(
                              std::chrono::duration<double>(static_cast<double>(n) / link_.bytesPerSecond));
      queue_.push_back({linkFree_ + link_.roundTrip / 2, std::string(buffer.data(), static_cast<std::size_t>(n))});
      queued_ += static_cast<std::size_t>(n);
      changed_.notify_all();
      // A side that sends faster than the link carries waits, as it would for TCP's window.
      changed_.wait(lock, [&] { return queued_ < kQueueLimit; });
    }
  }

  void Write() {
    bool open = true;
    while (true) {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [&] { return !queue_.empty(); });
      const auto arrives = queue_.front().arrives;
      changed_.wait_until(lock, arrives, [] { return false; });
      Piece piece = std::move(queue_.front());
      queue_.pop_front();
      queued_ -= piece.bytes.size();
      changed_.notify_all();
      lock.unlock();
      if (piece.end) {
        ::shutdown(to_, SHUT_WR);
        return;
      }
      // Once the other side has gone, what still arrives is dropped.
      if (open && SendAll(piece.bytes)) {
        delivered_ += piece.bytes.size();
      } else {
        open = false;
      }
    }
  }

  std::uint64_t Delivered() const { return delivered_; }

 private:
  static constexpr std::size_t kPiece = 16 * 1024;
  static constexpr std::size_t kQueueLimit = 8 * 1024 * 1024;

  bool SendAll(std::string_view data) const {
    while (!data.empty()) {
      const ssize_t n = ::send(to_, data.data(), data.size(), MSG_NOSIGNAL);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
  }

  const int from_;
  const int to_;
  const Link link_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Piece> queue_;
  std::size_t queued_ = 0;
  Clock::time_point linkFree_;
  std::uint64_t delivered_ = 0;  // written only by the writer, read after it has ended
};

std::mutex outputMutex;

void Say(const std::string& line) {
  std::lock_guard lock(outputMutex);
  std::fputs(line.c_str(), stdout);
  std::fflush(stdout);
}

int ConnectTo(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

void Relay(int client, int number, const Settings& settings) {
  const auto accepted = Clock::now();
  Say("open " + std::to_string(number) + "\n");
  const int server = ConnectTo(settings.to);
  std::uint64_t sent = 0, received = 0;
  if (server >= 0) {
    for (const int fd : {client, server}) {
      const int yes = 1;
      ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    }
    // The client's first bytes wait a round trip: the handshake it would make on the link.
    Direction up(client, server, settings.link, accepted + settings.link.roundTrip);
    Direction down(server, client, settings.link, accepted);
    std::thread threads[] = {std::thread(&Direction::Read, &up), std::thread(&Direction::Write, &up),
                             std::thread(&Direction::Read, &down), std::thread(&Direction::Write, &down)};
    for (auto& thread : threads) thread.join();
    sent = up.Delivered();
    received = down.Delivered();
    ::close(server);
  }
  ::close(client);
  Say("closed " + std::to_string(number) + ": " + std::to_string(sent) + " sent, " + std::to_string(received) +
      " received\n");
}

std::optional<double> Number(std::string_view text, double low) {
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value < low) return std::nullopt;
  return value;
}

std::optional<Settings> ParseArgs(int argc, char** argv) {
  Settings settings;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string_view flag = argv[i];
    const auto value = Number(argv[i + 1], flag == "--mbit" ? 0.001 : 0);
    if (!value) return std::nullopt;
    if (flag == "--to" && *value >= 1 && *value <= 65535) {
      settings.to = static_cast<int>(*value);
    } else if (flag == "--port" && *value <= 65535) {
      settings.port = static_cast<int>(*value);
    } else if (flag == "--rtt-ms") {
      settings.link.roundTrip =
          std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double, std::milli>(*value));
    } else if (flag == "--mbit") {
      settings.link.bytesPerSecond = *value * 1e6 / 8;
    } else {
      return std::nullopt;
    }
  }
  if (argc % 2 == 0 || settings.to == 0) return std::nullopt;
  return settings;
}

}  // namespace

int main(int argc, char** argv) {
  const auto settings = ParseArgs(argc, argv);
  if (!settings) {
    std::fputs("usage: nb-relay --to PORT [--port N] [--rtt-ms MS] [--mbit RATE]\n", stderr);
    return 2;
  }
  const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int yes = 1;
  ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(settings->port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener, 64) != 0 || ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    std::fprintf(stderr, "nb-relay: cannot listen on 127.0.0.1 port %d\n", settings->port);
    return 1;
  }
  Say("listening on 127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "\n");
  for (int number = 1;; ++number) {
    const int client = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      std::perror("nb-relay: accept");
      return 1;
    }
    std::thread(Relay, client, number, *settings).detach();
  }
}
