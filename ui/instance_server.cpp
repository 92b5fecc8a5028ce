// InstanceServer. Each connection gets a deadline, a cap on the bytes it may send and
// exactly one answer; anything malformed is answered with an error reply and closed.
#include "ui/instance_server.h"

#include <sys/socket.h>
#include <unistd.h>

#include <QLocalSocket>
#include <QPointer>
#include <QTimer>

namespace tessary {
namespace {

constexpr int kConnectionDeadlineMilliseconds = 10'000;

void reply(QLocalSocket* socket, const InstanceResponse& response) {
  const std::string line = formatInstanceResponse(response);
  socket->write(line.data(), static_cast<qint64>(line.size()));
  socket->disconnectFromServer();
}

// Reads until the first "\n", then answers once; further bytes are ignored.
void serveConnection(QLocalSocket* socket, InstanceRequestHandling& handler) {
  auto* deadline = new QTimer(socket);
  deadline->setSingleShot(true);
  QObject::connect(deadline, &QTimer::timeout, socket, &QLocalSocket::abort);
  deadline->start(kConnectionDeadlineMilliseconds);
  QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
  QObject::connect(socket, &QLocalSocket::readyRead, socket, [socket, deadline, &handler] {
    if (!deadline->isActive()) return;
    const qint64 end = socket->peek(static_cast<qint64>(kMaxInstanceLineBytes) + 1).indexOf('\n');
    if (end < 0) {
      if (socket->bytesAvailable() > static_cast<qint64>(kMaxInstanceLineBytes)) {
        deadline->stop();
        reply(socket, {false, "request too long"});
      }
      return;
    }
    deadline->stop();
    const QByteArray line = socket->read(end);
    const std::optional<InstanceRequest> request = parseInstanceRequest(
        std::string_view(line.constData(), static_cast<std::size_t>(line.size())));
    // A handler may run a nested event loop (a dialog), in which the peer can go away and
    // the socket be deleted.
    const QPointer<QLocalSocket> guard(socket);
    const InstanceResponse response =
        request ? handler.handle(*request) : InstanceResponse{false, "invalid request"};
    if (guard) reply(guard, response);
  });
}

}  // namespace

bool peerIsUser(qintptr descriptor, uid_t uid) {
  ucred credentials{};
  socklen_t length = sizeof(credentials);
  if (::getsockopt(static_cast<int>(descriptor), SOL_SOCKET, SO_PEERCRED, &credentials,
                   &length) != 0 ||
      length != sizeof(credentials)) {
    return false;
  }
  return credentials.uid == uid;
}

InstanceServer::InstanceServer(std::filesystem::path socketPath,
                               InstanceRequestHandling& handler, QObject* parent)
    : QObject(parent), socketPath_(std::move(socketPath)), handler_(handler) {
  server_.setSocketOptions(QLocalServer::UserAccessOption);
  connect(&server_, &QLocalServer::newConnection, this, &InstanceServer::acceptConnections);
}

InstanceServer::~InstanceServer() = default;

bool InstanceServer::listen() {
  const QString path = QString::fromStdString(socketPath_.string());
  QLocalServer::removeServer(path);
  return server_.listen(path);
}

void InstanceServer::acceptConnections() {
  while (QLocalSocket* socket = server_.nextPendingConnection()) {
    if (!peerIsUser(socket->socketDescriptor(), ::getuid())) {
      socket->abort();
      socket->deleteLater();
      continue;
    }
    serveConnection(socket, handler_);
  }
}

}  // namespace tessary
