// The plugin's poll runs the server end of the channel every 10 ms; it must not allocate. This
// binary counts every operator new so that a poll-path call that allocates is caught.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>
#include <string>

#include "fakes/CountingNew.h"
#include "platform/channel/UnixSocketChannel.h"

namespace {

using platform::UnixSocketClient;
using platform::UnixSocketServer;

// Returns a connected descriptor that the caller must close, or -1 with nothing left open. The
// zeroed address and the copy limit of one byte less than the field keep the path terminated.
int rawConnect(const std::string& path) {
  const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
  if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) return fd;
  if (fd >= 0) ::close(fd);
  return -1;
}

TEST(ChannelPollPath, ServerCallsDoNotAllocate) {
  char tmpl[] = "/tmp/osmer-channel-alloc-XXXXXX";
  ASSERT_NE(::mkdtemp(tmpl), nullptr);
  const std::string root = tmpl, path = root + "/run/piping";
  std::string error;
  auto server = UnixSocketServer::create(path, &error);
  ASSERT_NE(server, nullptr) << error;
  static uint8_t buf[65006];
  std::memset(buf, 0x5A, sizeof buf);

  long before = static_cast<long>(fakes::AllocationCount());
  // With nobody attached a read gives -1; 0 is kept for an attached client that has sent nothing.
  EXPECT_FALSE(server->tryConnect());
  EXPECT_EQ(server->tryRead(buf, sizeof buf), -1);
  EXPECT_EQ(static_cast<long>(fakes::AllocationCount()) - before, 0) << "waiting for a client";

  auto client = UnixSocketClient::open(path, &error);
  ASSERT_NE(client, nullptr) << error;
  // Queued behind `client`, so the server's first accept takes `client` and this one is left to be
  // turned away inside the counted calls.
  const int extra = rawConnect(path);  // refused inside the poll
  ASSERT_GE(extra, 0);
  ASSERT_TRUE(client->write(buf, 30));

  // Results go into locals and are checked only after the count is taken, so the assertions
  // themselves cannot add to it.
  before = static_cast<long>(fakes::AllocationCount());
  const bool attached = server->tryConnect();
  const ssize_t got = server->tryRead(buf, sizeof buf);
  const ssize_t idle = server->tryRead(buf, sizeof buf);
  const bool wroteBulk = server->write(buf, sizeof buf);
  const bool wroteShort = server->write(buf, 13);
  const long served = static_cast<long>(fakes::AllocationCount()) - before;
  EXPECT_TRUE(attached);
  EXPECT_EQ(got, 30);
  EXPECT_EQ(idle, 0);
  EXPECT_TRUE(wroteBulk);
  EXPECT_TRUE(wroteShort);
  EXPECT_EQ(served, 0) << "attaching, refusing, reading and writing";

  client.reset();
  before = static_cast<long>(fakes::AllocationCount());
  // The client left with two messages unread. Reading until the result is no longer positive lets
  // the server meet the end of the connection before clientGone() is asked.
  while (server->tryRead(buf, sizeof buf) > 0) {
  }
  const bool gone = server->clientGone();
  const long ending = static_cast<long>(fakes::AllocationCount()) - before;
  EXPECT_TRUE(gone);
  EXPECT_EQ(ending, 0) << "noticing the client gone";

  ::close(extra);
  // The server goes first, while the directory holding its socket still exists.
  server.reset();
  std::error_code ec;
  std::filesystem::remove_all(root, ec);
}

}  // namespace
