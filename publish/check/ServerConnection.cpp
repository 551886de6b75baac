/*
 * Opens a TCP connection, wrapped in TLS through OpenSSL when asked, and sends and receives over
 * whichever is in use. Open resolves the host, connects to the first address that accepts, and for
 * TLS builds a context and session that verify the server's certificate against the system's or a
 * given CA file and against the host name or IP address. SendAll and Receive use SSL calls when
 * tls_ is set and plain socket calls otherwise, so Open must have succeeded before either is
 * called.
 */
#include "publish/check/ServerConnection.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// Set as both receive and send timeout, so a stalled server ends a read or write instead of
// blocking it.
constexpr int kTimeoutSeconds = 30;

struct AddressList {
  addrinfo* first = nullptr;
  ~AddressList() {
    if (first != nullptr) ::freeaddrinfo(first);
  }
};

bool IsIpAddress(const std::string& host) {
  // 16 bytes hold either an IPv4 or an IPv6 address.
  unsigned char address[16];
  return ::inet_pton(AF_INET, host.c_str(), address) == 1 || ::inet_pton(AF_INET6, host.c_str(), address) == 1;
}

std::string OpenSslError() {
  // Only the earliest queued OpenSSL error is reported.
  unsigned long code = ::ERR_get_error();
  if (code == 0) return "no detail";
  char text[256];
  ::ERR_error_string_n(code, text, sizeof text);
  return text;
}

}  // namespace

struct ServerConnection::Tls {
  SSL_CTX* context = nullptr;
  SSL* ssl = nullptr;
  ~Tls() {
    if (ssl != nullptr) ::SSL_free(ssl);
    if (context != nullptr) ::SSL_CTX_free(context);
  }
};

ServerConnection::ServerConnection() = default;

ServerConnection::~ServerConnection() {
  // The TLS session is freed before the socket it uses is closed.
  tls_.reset();
  if (fd_ >= 0) ::close(fd_);
}

bool ServerConnection::Open(const std::string& host, const std::string& port, bool tls, const std::string& caFile,
                            std::string& error) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  AddressList found;
  const std::string bare =
      host.size() > 2 && host.front() == '[' && host.back() == ']' ? host.substr(1, host.size() - 2) : host;
  if (::getaddrinfo(bare.c_str(), port.c_str(), &hints, &found.first) != 0) {
    error = "cannot resolve " + host;
    return false;
  }
  int lastError = 0;
  // Stops at the first address that connects; lastError keeps the errno of the last failed setup
  // or connect.
  for (addrinfo* a = found.first; a != nullptr && fd_ < 0; a = a->ai_next) {
    int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
    if (fd < 0) continue;
    timeval timeout{kTimeoutSeconds, 0};
    if (::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout) == 0 &&
        ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout) == 0 &&
        ::connect(fd, a->ai_addr, a->ai_addrlen) == 0) {
      fd_ = fd;
    } else {
      lastError = errno;
      ::close(fd);
    }
  }
  if (fd_ < 0) {
    error = std::string("cannot connect (") + std::strerror(lastError) + ")";
    return false;
  }
  if (!tls) return true;

  tls_.reset(new Tls);
  tls_->context = ::SSL_CTX_new(::TLS_client_method());
  if (tls_->context == nullptr) {
    error = "no TLS: " + OpenSslError();
    return false;
  }
  ::SSL_CTX_set_min_proto_version(tls_->context, TLS1_2_VERSION);
  // An empty caFile means the system's default trust store; otherwise only the certificates in
  // that file vouch for the server.
  const bool trusted = caFile.empty() ? ::SSL_CTX_set_default_verify_paths(tls_->context) == 1
                                      : ::SSL_CTX_load_verify_locations(tls_->context, caFile.c_str(), nullptr) == 1;
  if (!trusted) {
    error = (caFile.empty() ? std::string("the system's trust store cannot be read: ")
                            : "no certificates in " + caFile + ": ") +
            OpenSslError();
    return false;
  }
  ::SSL_CTX_set_verify(tls_->context, SSL_VERIFY_PEER, nullptr);
  tls_->ssl = ::SSL_new(tls_->context);
  if (tls_->ssl == nullptr || ::SSL_set_fd(tls_->ssl, fd_) != 1) {
    error = "no TLS: " + OpenSslError();
    return false;
  }
  // The certificate must name the host asked for: by name (sent as SNI too) or by address.
  X509_VERIFY_PARAM* check = ::SSL_get0_param(tls_->ssl);
  ::X509_VERIFY_PARAM_set_hostflags(check, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
  // An IP literal is matched against the certificate's address entries; a name is sent as SNI and
  // matched against its names, with partial wildcards such as w*.example refused.
  const bool named = IsIpAddress(bare) ? ::X509_VERIFY_PARAM_set1_ip_asc(check, bare.c_str()) == 1
                                       : ::SSL_set_tlsext_host_name(tls_->ssl, bare.c_str()) == 1 &&
                                             ::X509_VERIFY_PARAM_set1_host(check, bare.c_str(), 0) == 1;
  if (!named) {
    error = "no TLS for " + host + ": " + OpenSslError();
    return false;
  }
  if (::SSL_connect(tls_->ssl) != 1) {
    // A verify result other than OK tells a refused certificate apart from other handshake
    // failures.
    long verdict = ::SSL_get_verify_result(tls_->ssl);
    error = verdict != X509_V_OK
                ? std::string("its certificate is refused: ") + ::X509_verify_cert_error_string(verdict)
                : "no TLS connection: " + OpenSslError();
    return false;
  }
  return true;
}

bool ServerConnection::SendAll(const std::string& data) {
  std::size_t done = 0;
  while (done < data.size()) {
    // Writes may be partial, so the loop resumes from `done`; MSG_NOSIGNAL keeps a closed peer
    // from raising SIGPIPE on the plain socket.
    long sent = tls_ ? ::SSL_write(tls_->ssl, data.data() + done, static_cast<int>(data.size() - done))
                     : ::send(fd_, data.data() + done, data.size() - done, MSG_NOSIGNAL);
    if (sent <= 0) return false;
    done += static_cast<std::size_t>(sent);
  }
  return true;
}

long ServerConnection::Receive(char* buffer, std::size_t size, std::string& error) {
  if (!tls_) {
    ssize_t got = ::recv(fd_, buffer, size, 0);
    if (got < 0) error = std::strerror(errno);
    return got;
  }
  // 0 means a clean end (TLS close_notify, or end of stream without TLS); -1 with `error` set
  // means failure, and a TLS stream that ends without close_notify counts as -1, not 0.
  int got = ::SSL_read(tls_->ssl, buffer, static_cast<int>(size));
  if (got > 0) return got;
  switch (::SSL_get_error(tls_->ssl, got)) {
    case SSL_ERROR_ZERO_RETURN:
      return 0;
    case SSL_ERROR_SYSCALL:
      if (errno == 0) {
        error = "the connection ended without TLS's close";
        return -1;
      }
      error = std::strerror(errno);
      return -1;
    default:
      error = "TLS: " + OpenSslError();
      return -1;
  }
}
