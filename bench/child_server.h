#pragma once
// A server run in a child process, so a benchmark's CPU and memory figures hold only the code under
// test. The child serves until the parent closes its end of a pipe (or ends).
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

namespace kestrova::bench {

struct ChildServer {
  pid_t pid = -1;
  int keep_alive_fd = -1;
  int port = 0;  // 0 when the server did not start
};

// `start` runs in the child and returns the port it serves on (0 on failure); `stop` runs there
// once the parent lets go.
inline ChildServer start_child_server(const std::function<int()>& start, const std::function<void()>& stop) {
  ChildServer server;
  int to_parent[2], from_parent[2];
  if (pipe(to_parent) != 0 || pipe(from_parent) != 0) return server;
  server.pid = fork();
  if (server.pid < 0) return server;
  if (server.pid == 0) {
    close(to_parent[0]);
    close(from_parent[1]);
    int port = start();
    if (write(to_parent[1], &port, sizeof port) != sizeof port) _exit(1);
    char c;
    while (read(from_parent[0], &c, 1) > 0) {
    }
    stop();
    _exit(0);
  }
  close(to_parent[1]);
  close(from_parent[0]);
  if (read(to_parent[0], &server.port, sizeof server.port) != sizeof server.port) server.port = 0;
  close(to_parent[0]);
  server.keep_alive_fd = from_parent[1];
  return server;
}

inline void stop_child_server(ChildServer& server) {
  if (server.keep_alive_fd >= 0) close(server.keep_alive_fd);
  if (server.pid > 0) waitpid(server.pid, nullptr, 0);
  server = {};
}

}  // namespace kestrova::bench
