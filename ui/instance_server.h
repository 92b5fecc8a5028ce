// The running instance's end of the instance channel: a QLocalServer on the per-user socket
// that accepts connections only from processes of the same user (checked with SO_PEERCRED),
// reads one request line from each, hands it to the request handler and writes back one
// reply line. Main thread.
#pragma once

#include <filesystem>

#include <QLocalServer>
#include <QObject>

#include "app/instance_request.h"

namespace tessary {

class InstanceServer final : public QObject {
 public:
  // The handler must outlive the server.
  InstanceServer(std::filesystem::path socketPath, InstanceRequestHandling& handler,
                 QObject* parent = nullptr);
  ~InstanceServer() override;

  // Starts listening, replacing a socket file that no one listens behind any more (the
  // caller has found no running instance). False when listening failed.
  bool listen();

 private:
  void acceptConnections();

  std::filesystem::path socketPath_;
  InstanceRequestHandling& handler_;
  QLocalServer server_;
};

// Whether the connected peer of a Unix socket descriptor runs as uid. Pure apart from the
// getsockopt call.
bool peerIsUser(qintptr descriptor, uid_t uid);

}  // namespace tessary
