#pragma once

#include <cstddef>
#include <memory>
#include <string>

// One connection to a download server: plain TCP for "http://", TLS over it for "https://",
// its certificate checked against the system's trust store (or the certificates of
// `caFile`) and the host it was asked for. Time-outs of 30 s on every send and receive.
class ServerConnection {
 public:
  ServerConnection();
  ~ServerConnection();
  ServerConnection(const ServerConnection&) = delete;
  ServerConnection& operator=(const ServerConnection&) = delete;

  // False with the reason (the host unknown, no connection, a certificate refused...).
  bool Open(const std::string& host, const std::string& port, bool tls, const std::string& caFile, std::string& error);
  bool SendAll(const std::string& data);
  // The next bytes: their count, 0 when the server closed the connection, -1 on an error
  // (`error` says which).
  long Receive(char* buffer, std::size_t size, std::string& error);

 private:
  struct Tls;
  int fd_ = -1;
  std::unique_ptr<Tls> tls_;
};
