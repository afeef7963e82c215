// nb-emulator: serves the Nimbrel API (REST and XML-RPC) from an in-memory account on loopback.
#include <fcntl.h>
#include <fmt/format.h>
#include <malloc.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

#include "service.h"
#include "tls.h"

namespace emulator {
namespace {

// Printed as it stands by --help, to standard output. Its defaults and ranges are plain text, so a
// change in Settings or ParseArgs has to be repeated here by hand.
constexpr const char* kUsage = R"(Usage: nb-emulator [OPTIONS]

Serves the Nimbrel API from an in-memory account: REST at /rest/v3 and /rest/v3.1,
XML-RPC at /xmlrpc/v3.1, control endpoints under /_emulator. Prints one line
"listening on URL" when ready; stops on SIGINT or SIGTERM.

  --host ADDR             loopback address to listen on (default 127.0.0.1)
  --port N                port; 0 picks a free one (default 0)
  --seed FILE             account to serve (default: the seed built into the program)
  --save FILE             write the account to FILE when stopping
  --servers N             add N generated servers (for load tests)
  --provision-delay SEC   seconds a new server provisions, a reload or capture runs (default 5)
  --tls                   serve HTTPS with a self-signed certificate for 127.0.0.1/localhost
  --cert-out FILE         with --tls: write that certificate (PEM) to FILE for clients to trust
  --cert FILE --key FILE  with --tls: use this certificate and key instead
  --no-compression        answer in plain text even to clients that accept gzip or brotli
  --latency-ms N          fault: add N milliseconds to every API answer
  --error-rate R          fault: share (0..1) of API requests answered with status 500
  --html-rate R           fault: share answered with an HTML error page
  --malformed-rate R      fault: share whose answer body is broken
  --truncate-rate R       fault: share whose answer body is cut in half
  --drop-rate R           fault: share whose connection closes before the body
  --bare-single           fault: REST answers a one-element list as the bare element

Users of the built-in seed: REST takes the user name and API key by basic authentication,
XML-RPC in its authenticate header; "corvane nb config" takes the API key, or the portal
password to fetch (or create) one.
  demo      API key 5f0e1b7c0a3d4e9f8b2c6d1a7e3f9b0c4d8a2e6f1b5c9d3a7e0f4b8c2d6a1e5f
            portal password Demo-Portal-2024!
  keyless   no API key; portal password Keyless-Portal-2024!
  ops       API key a9c3e7f1b5d8024c6e0a4f8b2d6c1e5a9f3b7d0c4e8a2f6b1d5c9e3a7f0b4d8c
            portal password Ops-Portal-2024!
)";

// What the command line asks for, filled by ParseArgs; the initial values are the defaults that
// the usage text states. An empty string means the option was not given: Main then uses the
// built-in seed, saves nothing, or generates a certificate.
struct Settings {
  std::string host = "127.0.0.1";
  int port = 0;
  std::string seedFile;
  std::string saveFile;
  std::int64_t servers = 0;
  int provisionDelay = 5;
  bool tls = false;
  std::string certOut, certFile, keyFile;
  Compression compression = Compression::Offered;
  Faults faults;
};

// Reads a whole argument as a number, both limits included. std::from_chars stops at the first
// character that does not fit and still reports success, so the end pointer is compared too: "80x"
// parses as 80 but is refused. It also takes no leading blank or plus sign, and a number too large
// for T comes back as an error.
template <typename T>
std::expected<T, std::string> Number(std::string_view flag, std::string_view text, T low, T high) {
  T value{};
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || value < low || value > high) {
    return std::unexpected(fmt::format("{} needs a number from {} to {}, not '{}'", flag, low, high, text));
  }
  return value;
}

bool IsLoopback(const std::string& host) { return host == "localhost" || host == "::1" || host.starts_with("127."); }

// Goes through the arguments once and stops at the first error. An option given twice keeps its
// last value. Checks that involve several options wait until after the loop, so the order of the
// options does not matter. With --help the process exits from in here.
std::expected<Settings, std::string> ParseArgs(int argc, char** argv) {
  Settings s;
  for (int i = 1; i < argc; ++i) {
    const std::string_view flag = argv[i];
    // Takes the next argument and moves `i` past it, so that the loop does not read it as an
    // option. The argument is taken whatever it looks like: "--save --tls" names a file "--tls"
    // and leaves TLS off.
    auto value = [&]() -> std::expected<std::string, std::string> {
      if (i + 1 >= argc) return std::unexpected(fmt::format("{} needs a value", flag));
      return std::string(argv[++i]);
    };
    std::expected<std::string, std::string> v;
    // Stores the share only once it has parsed, so a refused value leaves the default in place.
    auto rate = [&](double& into) -> std::expected<void, std::string> {
      v = value();
      if (!v) return std::unexpected(v.error());
      auto r = Number<double>(flag, *v, 0.0, 1.0);
      if (!r) return std::unexpected(r.error());
      into = *r;
      return {};
    };
    // Starts out as success, so options that take no share pass the check at the end of the loop
    // untouched.
    std::expected<void, std::string> ok;
    if (flag == "--help" || flag == "-h") {
      std::fputs(kUsage, stdout);
      std::exit(0);
    } else if (flag == "--tls") {
      s.tls = true;
    } else if (flag == "--no-compression") {
      s.compression = Compression::Off;
    } else if (flag == "--bare-single") {
      s.faults.bareSingle = true;
    } else if (flag == "--error-rate") {
      ok = rate(s.faults.errorRate);
    } else if (flag == "--html-rate") {
      ok = rate(s.faults.htmlRate);
    } else if (flag == "--malformed-rate") {
      ok = rate(s.faults.malformedRate);
    } else if (flag == "--truncate-rate") {
      ok = rate(s.faults.truncateRate);
    } else if (flag == "--drop-rate") {
      ok = rate(s.faults.dropRate);
    } else if (flag == "--host" || flag == "--seed" || flag == "--save" || flag == "--cert-out" || flag == "--cert" ||
               flag == "--key" || flag == "--port" || flag == "--servers" || flag == "--provision-delay" ||
               flag == "--latency-ms") {
      v = value();
      if (!v) return std::unexpected(v.error());
      if (flag == "--host") s.host = *v;
      if (flag == "--seed") s.seedFile = *v;
      if (flag == "--save") s.saveFile = *v;
      if (flag == "--cert-out") s.certOut = *v;
      if (flag == "--cert") s.certFile = *v;
      if (flag == "--key") s.keyFile = *v;
      // Starts as a valid 0, so that the text options, which set none of the numbers below, pass
      // the error check.
      std::expected<std::int64_t, std::string> n = 0;
      if (flag == "--port") n = Number<std::int64_t>(flag, *v, 0, 65535);
      if (flag == "--servers") n = Number<std::int64_t>(flag, *v, 0, 1000000);
      if (flag == "--provision-delay") n = Number<std::int64_t>(flag, *v, 0, 86400);
      if (flag == "--latency-ms") n = Number<std::int64_t>(flag, *v, 0, 600000);
      if (!n) return std::unexpected(n.error());
      // The upper limits checked above (65535, 86400 and 600000) fit in an int, so these casts
      // lose nothing.
      if (flag == "--port") s.port = static_cast<int>(*n);
      if (flag == "--servers") s.servers = *n;
      if (flag == "--provision-delay") s.provisionDelay = static_cast<int>(*n);
      if (flag == "--latency-ms") s.faults.latencyMs = static_cast<int>(*n);
    } else {
      return std::unexpected(fmt::format("unknown option '{}' (see --help)", flag));
    }
    if (!ok) return std::unexpected(ok.error());
  }
  if (!IsLoopback(s.host)) return std::unexpected(fmt::format("--host must be a loopback address, not '{}'", s.host));
  // The two tests differ exactly when one of the files is given without the other.
  if (s.certFile.empty() != s.keyFile.empty()) return std::unexpected(std::string("--cert and --key go together"));
  // The key file needs no test of its own: after the check above, a key always comes with a
  // certificate.
  if (!s.tls && (!s.certOut.empty() || !s.certFile.empty())) {
    return std::unexpected(std::string("--cert-out, --cert and --key need --tls"));
  }
  return s;
}

std::expected<json, std::string> LoadSeed(const std::string& file) {
  std::string text;
  if (file.empty()) {
    text = SeedText();
  } else {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::unexpected(fmt::format("cannot read the seed file {}", file));
    std::ostringstream buffer;
    buffer << in.rdbuf();
    text = buffer.str();
  }
  // With exceptions turned off, broken text gives a discarded value instead of a throw. Valid JSON
  // of another kind, such as a list, is refused with the same message.
  json seed = json::parse(text, nullptr, false);
  if (seed.is_discarded() || !seed.is_object())
    return std::unexpected(fmt::format("the seed {} is not a JSON object", file.empty() ? "built in" : file));
  return seed;
}

// Writes the account next to the target first, then renames, so a failed write leaves the old file.
std::expected<void, std::string> Save(const json& state, const std::string& path) {
  // Beside the target, hence on the same file system, where rename replaces the old file in one
  // step.
  const std::string temporary = path + ".tmp";
  // Mode 0600 gives a newly created file to its owner alone, and the rename carries that mode over
  // to the target. A leftover temporary file is emptied and used again.
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return std::unexpected(fmt::format("cannot write {}", temporary));
  // Text that is not valid UTF-8 gets replacement characters; the default handler would throw and
  // lose the whole save.
  const std::string text = state.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
  std::size_t written = 0;
  // One write may take only part of the text, so the loop goes on from where the last one ended.
  // An error just leaves it early; the length check below notices.
  while (written < text.size()) {
    const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
    if (n <= 0) break;
    written += static_cast<std::size_t>(n);
  }
  // Closed before any test, so the descriptor is released on failure too. Closing can itself
  // report a write error that was held back.
  const bool closed = ::close(fd) == 0;
  // The order matters: rename runs only if the text was written in full and the file closed well,
  // so an incomplete file never replaces the target.
  if (written != text.size() || !closed || std::rename(temporary.c_str(), path.c_str()) != 0) {
    std::remove(temporary.c_str());
    return std::unexpected(fmt::format("cannot write {}", path));
  }
  return {};
}

// Returns 2 for bad arguments, 1 when setting up or saving fails, and 0 after an orderly stop.
int Main(int argc, char** argv) {
  // Large answers (a listing of many servers) are made in buffers of their own that go back to
  // the system when they are freed, rather than in the heap, where they would stay.
  mallopt(M_MMAP_THRESHOLD, 4 << 20);
  auto settings = ParseArgs(argc, argv);
  if (!settings) {
    std::fprintf(stderr, "nb-emulator: %s\n", settings.error().c_str());
    return 2;
  }
  auto seed = LoadSeed(settings->seedFile);
  if (!seed) {
    std::fprintf(stderr, "nb-emulator: %s\n", seed.error().c_str());
    return 1;
  }
  std::unique_ptr<httplib::Server> server;
  if (settings->tls) {
    if (!settings->certFile.empty()) {
      server = std::make_unique<httplib::SSLServer>(settings->certFile.c_str(), settings->keyFile.c_str());
    } else {
      auto certificate = MakeSelfSignedCertificate();
      if (!certificate) {
        std::fprintf(stderr, "nb-emulator: %s\n", certificate.error().c_str());
        return 1;
      }
      // Written before the "listening on" line appears, so a client that waits for that line finds
      // the file ready.
      if (!settings->certOut.empty()) {
        if (auto written = WriteCertificatePem(*certificate, settings->certOut); !written) {
          std::fprintf(stderr, "nb-emulator: %s\n", written.error().c_str());
          return 1;
        }
      }
      server = std::make_unique<httplib::SSLServer>(certificate->cert.get(), certificate->key.get());
    }
  } else {
    server = std::make_unique<httplib::Server>();
  }
  // The constructors report no error themselves; an HTTPS server whose certificate or key could
  // not be loaded shows it only here.
  if (!server->is_valid()) {
    std::fprintf(stderr, "nb-emulator: cannot set up the server (certificate or key unusable)\n");
    return 1;
  }
  // The library owns the pool and deletes it. A worker stays with its connection while that is
  // kept alive, so with 16 busy connections further ones wait their turn.
  server->new_task_queue = [] { return new httplib::ThreadPool(16); };
  server->set_keep_alive_max_count(10000);
  server->set_tcp_nodelay(true);
  // 16 MiB, or 16777216 bytes; the library refuses a larger request body.
  server->set_payload_max_length(16 * 1024 * 1024);
  // The HTTP library's default lets a second server bind a port that one
  // already listens on, and the kernel then shares the requests between the
  // two. Only the reuse of a port left in TIME_WAIT is allowed here.
  server->set_socket_options([](socket_t sock) {
    const int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  });

  // Brings both ways of binding to one form, the port or -1: --port 8080 gives 8080 if it could be
  // bound, while port 0 gives whichever port the system picked.
  const int port = settings->port == 0 ? server->bind_to_any_port(settings->host)
                                       : (server->bind_to_port(settings->host, settings->port) ? settings->port : -1);
  if (port <= 0) {
    std::fprintf(stderr,
                 "nb-emulator: cannot listen on %s port %d: the port is in use (by another emulator?) or not "
                 "permitted. Stop the other program, or choose another port with --port (0 picks a free one).\n",
                 settings->host.c_str(), settings->port);
    return 1;
  }
  // The account is built once the port is ours: a busy port fails at once,
  // before a large account has been generated.
  Account account(Recipe{std::move(*seed), settings->provisionDelay, settings->servers});
  Service service(account, settings->faults);

  Mount(*server, service, settings->compression);

  // SIGINT and SIGTERM stop the server; they are taken by one thread, never by the workers.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  // Threads inherit the mask of the thread that starts them, so this has to come before the
  // stopping thread and the workers exist. From here on a stop signal stays pending until sigwait
  // takes it; before this point it ends the process at once, with nothing saved.
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  // Writing to a connection the client has closed then fails with an error instead of ending the
  // process.
  signal(SIGPIPE, SIG_IGN);

  // An IPv6 address needs brackets in a URL to set its colons apart from the port: ::1 is shown as
  // [::1].
  const std::string shownHost =
      settings->host.find(':') != std::string::npos ? "[" + settings->host + "]" : settings->host;
  std::printf("listening on %s://%s:%d\n", settings->tls ? "https" : "http", shownHost.c_str(), port);
  // Output into a pipe is buffered, so without the flush a program waiting for this line would not
  // see it while the server runs.
  std::fflush(stdout);

  std::atomic<bool> stopping = false;
  std::atomic<bool> ended = false;
  std::thread stopper([&] {
    int signal = 0;
    sigwait(&stopSignals, &signal);
    stopping = true;
    // The server ignores a stop before it runs: a signal that came right after "listening on"
    // waits until the server runs (or has ended), so that it is not lost.
    while (!server->is_running() && !ended) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    server->stop();
  });
  // Blocks until the server stops, normally through the stopping thread.
  server->listen_after_bind();
  // Releases the stopping thread from its wait if the server never came to run; otherwise the join
  // below would hang.
  ended = true;
  // When the server ended on its own, wake the stopping thread so that it can be joined.
  if (!stopping) pthread_kill(stopper.native_handle(), SIGTERM);
  // The SIGTERM sent above does not end the process, as it is blocked in that thread and taken by
  // sigwait. The join must come before Main returns, because the thread uses its local variables
  // by reference.
  stopper.join();

  // Runs once the server has ended, so the saved account includes the changes made by the last
  // requests.
  if (!settings->saveFile.empty()) {
    if (auto saved = Save(account.Snapshot(), settings->saveFile); !saved) {
      std::fprintf(stderr, "nb-emulator: %s\n", saved.error().c_str());
      return 1;
    }
  }
  return 0;
}

}  // namespace
}  // namespace emulator

int main(int argc, char** argv) { return emulator::Main(argc, argv); }
