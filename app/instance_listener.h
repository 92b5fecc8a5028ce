// The running instance's end of the instance channel without Qt, for a command-line process
// that stays (`tessary watch`): a Unix socket at the instance's path, mode 0600 inside the
// private runtime folder, that accepts connections only from processes of the same user
// (SO_PEERCRED). Its own thread accepts each connection and reads one request line within a
// deadline; the request is handled on the main queue, which also writes the one reply line.
// Lines are framed and read as app/instance_request.h says.
//
// Threading: construct and destroy on the main thread; the listener owns one thread of its
// own. Every descriptor has one owner and is closed on every path.
#pragma once

#include <filesystem>
#include <memory>
#include <thread>

#include "app/instance_request.h"
#include "app/main_queue.h"
#include "base/file_descriptor.h"

namespace tessary {

class InstanceListener {
 public:
  // Listens at socketPath, replacing a socket file left there (the caller holds the instance
  // lock, so no one listens behind it), and starts accepting. Throws std::system_error.
  InstanceListener(std::filesystem::path socketPath,
                   std::shared_ptr<InstanceRequestHandling> handler,
                   std::shared_ptr<MainQueue> queue);
  // Stops accepting, joins the thread and removes the socket file. A request still waiting in
  // the main queue is answered if the queue runs it, else its connection is closed unanswered
  // when the queue drops the task.
  ~InstanceListener();
  InstanceListener(const InstanceListener&) = delete;
  InstanceListener& operator=(const InstanceListener&) = delete;

 private:
  void acceptLoop();
  void serve(FileDescriptor connection);

  std::filesystem::path socketPath_;
  std::shared_ptr<InstanceRequestHandling> handler_;
  std::shared_ptr<MainQueue> queue_;
  FileDescriptor listening_;
  FileDescriptor stop_;  // eventfd: readable once the listener is told to stop
  std::thread thread_;
};

}  // namespace tessary
