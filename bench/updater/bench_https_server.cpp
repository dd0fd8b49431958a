// A small HTTPS server for the download benchmark: one thread, one
// connection at a time, the file served from memory, so that its own cost
// stays well below the client's and can be read from /proc/<pid>/schedstat.
//   bench_https_server CERT KEY FILE PORT_FILE
// Routes: /big.bin (with Content-Length), /nolength/big.bin (HTTP/1.0,
// the body ends when the connection closes); anything else is 404.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Largest request head accepted: read_path gives up once the collected head passes this without a
// blank line.
constexpr std::size_t kMaxHead = 16 * 1024;
// SSL_write takes an int length, so large bodies are written in pieces of at most 1 MiB.
constexpr std::size_t kWriteSize = 1 << 20;

// Returns the whole file, or an empty vector when it cannot be opened or fully read; main treats
// empty as failure, so an empty file is refused as well.
std::vector<char> read_file(const char* path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  std::vector<char> data(in ? static_cast<std::size_t>(in.tellg()) : 0);
  in.seekg(0);
  in.read(data.data(), static_cast<std::streamsize>(data.size()));
  return in ? data : std::vector<char>{};
}

bool write_all(SSL* ssl, const char* data, std::size_t size) {
  while (size > 0) {
    int chunk = static_cast<int>(size < kWriteSize ? size : kWriteSize);
    // The pointer and the remaining size move by what SSL_write reports, so a short write is
    // carried on by the next pass.
    int n = SSL_write(ssl, data, chunk);
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// The request's path, or empty when no complete head arrived.
std::string read_path(SSL* ssl) {
  std::string head;
  char buf[4096];
  while (head.find("\r\n\r\n") == std::string::npos) {
    // Checked before each read, so the head can pass kMaxHead by up to one 4096-byte read before
    // it is refused.
    if (head.size() > kMaxHead) return {};
    int n = SSL_read(ssl, buf, sizeof buf);
    if (n <= 0) return {};
    head.append(buf, static_cast<std::size_t>(n));
  }
  // Only the request line is parsed: "GET /big.bin HTTP/1.1" yields "/big.bin". Any other method
  // yields empty, and serve closes without answering. A query stays in the path, so "/big.bin?x"
  // gets 404.
  std::string_view line(head);
  line = line.substr(0, line.find("\r\n"));
  if (!line.starts_with("GET ")) return {};
  line.remove_prefix(4);
  return std::string(line.substr(0, line.find(' ')));
}

void serve(SSL* ssl, const std::vector<char>& body) {
  std::string path = read_path(ssl);
  if (path.empty()) return;
  std::string head;
  bool send_body = true;
  if (path == "/big.bin") {
    head = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n";
  } else if (path == "/nolength/big.bin") {
    // Without a Content-Length, the client finds the body's end only at the shutdown and close
    // that main performs after serve returns.
    head = "HTTP/1.0 200 OK\r\nContent-Type: application/octet-stream\r\nConnection: close\r\n\r\n";
  } else {
    head = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    send_body = false;
  }
  if (!write_all(ssl, head.data(), head.size())) return;
  if (send_body) write_all(ssl, body.data(), body.size());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: %s CERT KEY FILE PORT_FILE\n", argv[0]);
    return 2;
  }
  // Ignored so that a client leaving mid-body makes SSL_write fail instead of ending the process.
  std::signal(SIGPIPE, SIG_IGN);
  const std::vector<char> body = read_file(argv[3]);
  if (body.empty()) {
    std::fprintf(stderr, "cannot read %s\n", argv[3]);
    return 1;
  }
  SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
  if (!ctx || SSL_CTX_use_certificate_chain_file(ctx, argv[1]) != 1 ||
      SSL_CTX_use_PrivateKey_file(ctx, argv[2], SSL_FILETYPE_PEM) != 1) {
    ERR_print_errors_fp(stderr);
    return 1;
  }

  int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int one = 1;
  setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  // The port stays zero from the zeroed address, so the kernel picks one; getsockname then reads
  // back which.
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  if (bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      listen(listener, 16) != 0 ||
      getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    std::perror("listen");
    return 1;
  }
  {
    // Written under a temporary name and then renamed, so a reader polling PORT_FILE sees either
    // no file or a complete line.
    std::string tmp = std::string(argv[4]) + ".tmp";
    std::ofstream(tmp) << ntohs(addr.sin_port) << "\n";
    std::rename(tmp.c_str(), argv[4]);
  }

  for (;;) {
    int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    // A failed accept is retried; the loop has no exit, so the server runs until it is killed.
    if (fd < 0) continue;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    SSL* ssl = SSL_new(ctx);
    SSL_set_fd(ssl, fd);
    if (SSL_accept(ssl) == 1) {
      serve(ssl, body);
      SSL_shutdown(ssl);
    }
    SSL_free(ssl);
    close(fd);
  }
}
