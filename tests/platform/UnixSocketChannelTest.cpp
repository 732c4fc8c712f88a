#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/channel/UnixSocketChannel.h"

namespace {

using platform::UnixSocketClient;
using platform::UnixSocketServer;

constexpr uid_t kNobody = 65534;
// Only a safety net against a hang when the code under test is wrong; no test waits for it.
constexpr int kHangGuardMs = 5000;

std::vector<uint8_t> pattern(std::size_t size, uint8_t seed) {
  std::vector<uint8_t> v(size);
  for (std::size_t i = 0; i < size; ++i) v[i] = static_cast<uint8_t>(seed + i * 7 + i / 251);
  return v;
}

// A plain connected socket to `path`, for peers that the channel classes would not make.
int rawConnect(const std::string& path) {
  const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// True when the server closed its end of `fd` (the read sees end of file or a reset).
bool closedByServer(int fd) {
  pollfd p{fd, POLLIN, 0};
  if (::poll(&p, 1, kHangGuardMs) != 1) return false;
  char c;
  const ssize_t n = ::recv(fd, &c, 1, MSG_DONTWAIT);
  return n == 0 || (n < 0 && errno == ECONNRESET);
}

// Every test gets its own directory; the socket lives one level below so that the server
// creates (and checks) its directory itself.
class UnixChannel : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/osmer-channel-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    root_ = tmpl;
    dir_ = root_ + "/run";
    path_ = dir_ + "/piping";
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }

  std::unique_ptr<UnixSocketServer> makeServer() {
    std::string error;
    auto server = UnixSocketServer::create(path_, &error);
    EXPECT_NE(server, nullptr) << error;
    return server;
  }
  std::unique_ptr<UnixSocketClient> makeClient() {
    std::string error;
    auto client = UnixSocketClient::open(path_, &error);
    EXPECT_NE(client, nullptr) << error;
    return client;
  }
  // Server plus an attached client.
  void connectPair() {
    server_ = makeServer();
    ASSERT_NE(server_, nullptr);
    client_ = makeClient();
    ASSERT_NE(client_, nullptr);
    ASSERT_TRUE(server_->tryConnect());
    ASSERT_FALSE(server_->clientGone());
  }
  // A message written on one end is queued at the other before the write returns, so one
  // non-blocking read finds it.
  ssize_t serverRead(uint8_t* buf, std::size_t cap) { return server_->tryRead(buf, cap); }

  std::string root_, dir_, path_;
  std::unique_ptr<UnixSocketServer> server_;
  std::unique_ptr<UnixSocketClient> client_;
};

// The four sizes of the protocol, written back to back before the other side reads anything:
// each read must return exactly one message, whole.
TEST_F(UnixChannel, MessageBoundariesKeptInBothDirections) {
  connectPair();
  const std::size_t sizes[] = {13, 30, 2058, 65006, 30, 13};
  std::vector<std::vector<uint8_t>> msgs;
  for (std::size_t i = 0; i < std::size(sizes); ++i)
    msgs.push_back(pattern(sizes[i], static_cast<uint8_t>(i + 1)));
  std::vector<uint8_t> buf(65006 + 100);

  for (const auto& m : msgs) ASSERT_TRUE(client_->write(m.data(), m.size()));
  for (const auto& m : msgs) {
    ASSERT_EQ(serverRead(buf.data(), buf.size()), static_cast<ssize_t>(m.size()));
    EXPECT_TRUE(std::equal(m.begin(), m.end(), buf.begin())) << "to server, size " << m.size();
  }
  EXPECT_EQ(server_->tryRead(buf.data(), buf.size()), 0);

  for (const auto& m : msgs) ASSERT_TRUE(server_->write(m.data(), m.size())) << m.size();
  for (const auto& m : msgs) {
    ASSERT_EQ(client_->read(buf.data(), buf.size()), static_cast<ssize_t>(m.size()));
    EXPECT_TRUE(std::equal(m.begin(), m.end(), buf.begin())) << "to client, size " << m.size();
  }
}

// A read with a smaller buffer takes the first part of one message; the next read starts at the
// next message (the tool reads 30 bytes for the 13-byte frame answer).
TEST_F(UnixChannel, ReadCutsAtCapWithoutSpillingIntoTheNextMessage) {
  connectPair();
  const auto big = pattern(2058, 3), small = pattern(13, 9);
  ASSERT_TRUE(server_->write(big.data(), big.size()));
  ASSERT_TRUE(server_->write(small.data(), small.size()));
  uint8_t buf[30];
  ASSERT_EQ(client_->read(buf, sizeof buf), 30);
  EXPECT_TRUE(std::equal(buf, buf + 30, big.begin()));
  ASSERT_EQ(client_->read(buf, sizeof buf), 13);
  EXPECT_TRUE(std::equal(buf, buf + 13, small.begin()));

  ASSERT_TRUE(client_->write(big.data(), big.size()));
  ASSERT_TRUE(client_->write(small.data(), small.size()));
  ASSERT_EQ(serverRead(buf, sizeof buf), 30);
  ASSERT_EQ(serverRead(buf, sizeof buf), 13);
  EXPECT_TRUE(std::equal(buf, buf + 13, small.begin()));
}

TEST_F(UnixChannel, IdleServerReturnsAtOnce) {
  server_ = makeServer();
  ASSERT_NE(server_, nullptr);
  uint8_t buf[30];
  EXPECT_FALSE(server_->tryConnect());  // nobody there yet
  EXPECT_EQ(server_->tryRead(buf, sizeof buf), -1);
  EXPECT_FALSE(server_->write(buf, sizeof buf));
  EXPECT_FALSE(server_->clientGone());

  client_ = makeClient();
  ASSERT_TRUE(server_->tryConnect());
  for (int i = 0; i < 3; ++i) EXPECT_EQ(server_->tryRead(buf, sizeof buf), 0);
  EXPECT_TRUE(server_->tryConnect());  // stays true once attached
}

// The plugin keeps writing keep-alives while the tool is busy; a full buffer must fail the write,
// never block the plugin's thread, and leave what was queued intact.
TEST_F(UnixChannel, WriteFailsInsteadOfBlockingWhenTheClientDoesNotRead) {
  connectPair();
  const auto bulk = pattern(65006, 4);
  int written = 0;
  while (written < 1000 && server_->write(bulk.data(), bulk.size())) ++written;
  EXPECT_GE(written, 1);
  EXPECT_LT(written, 1000);
  std::vector<uint8_t> buf(65006);
  ASSERT_EQ(client_->read(buf.data(), buf.size()), 65006);
  EXPECT_EQ(buf, bulk);
}

// KeepAlives written while the tool is idle fill the socket until the plugin's writes fail; the
// tool throws them away before its next request, so the answer to it has room again.
TEST_F(UnixChannel, DiscardPendingEmptiesAFullQueueWithoutWaiting) {
  connectPair();
  std::vector<uint8_t> keepAlive(30, 0);
  keepAlive[0] = 11;
  std::size_t queued = 0;
  while (queued < 100000 && server_->write(keepAlive.data(), keepAlive.size())) ++queued;
  ASSERT_LT(queued, 100000u) << "the queue never filled";
  const std::vector<uint8_t> answer(13, 1);
  EXPECT_FALSE(server_->write(answer.data(), answer.size()));

  EXPECT_EQ(client_->discardPending(), queued);
  EXPECT_EQ(client_->discardPending(), 0u);
  ASSERT_TRUE(server_->write(answer.data(), answer.size()));
  std::vector<uint8_t> buf(30, 0);
  ASSERT_EQ(client_->read(buf.data(), buf.size()), 13);
  EXPECT_EQ(buf[0], 1);
}

// The tool's wait for an answer goes in slices: nothing there is a false after the slice, a
// message or a server gone is a true at once (the read then does not block).
TEST_F(UnixChannel, WaitReadableSaysWhenAReadWouldNotBlock) {
  connectPair();
  EXPECT_FALSE(client_->waitReadable(0));
  EXPECT_FALSE(client_->waitReadable(20));
  const std::vector<uint8_t> answer(13, 5);
  ASSERT_TRUE(server_->write(answer.data(), answer.size()));
  EXPECT_TRUE(client_->waitReadable(0));
  EXPECT_TRUE(client_->waitReadable(1000));  // still there: waiting does not take it
  uint8_t buf[30];
  ASSERT_EQ(client_->read(buf, sizeof buf), 13);
  EXPECT_FALSE(client_->waitReadable(0));
  server_.reset();
  EXPECT_TRUE(client_->waitReadable(1000));
  EXPECT_EQ(client_->read(buf, sizeof buf), -1);
}

// A first client holds the only place; later ones are closed at once while the server goes on
// serving the first. Both orders: the second arriving before and after the first is accepted.
TEST_F(UnixChannel, SecondClientRefused) {
  server_ = makeServer();
  ASSERT_NE(server_, nullptr);
  client_ = makeClient();
  const int early = rawConnect(path_);  // queued before the server accepted anyone
  ASSERT_GE(early, 0);
  ASSERT_TRUE(server_->tryConnect());
  const int late = rawConnect(path_);
  ASSERT_GE(late, 0);
  uint8_t buf[30] = {42};
  EXPECT_EQ(server_->tryRead(buf, sizeof buf), 0);
  EXPECT_TRUE(closedByServer(early));
  EXPECT_TRUE(closedByServer(late));
  ::close(early);
  ::close(late);

  // The first client is still the one served.
  ASSERT_TRUE(client_->write(buf, sizeof buf));
  ASSERT_EQ(serverRead(buf, sizeof buf), 30);
  EXPECT_EQ(buf[0], 42);
  ASSERT_TRUE(server_->write(buf, 13));
  EXPECT_EQ(client_->read(buf, sizeof buf), 13);
  EXPECT_FALSE(server_->clientGone());
}

// A peer running under another user id must never be attached, however early it comes. The
// child drops to another uid before it connects, so the kernel records that uid as its
// credentials; the directories and the socket are opened up to it only for this test.
TEST_F(UnixChannel, PeerOfAnotherUserRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run a peer under another user id";
  server_ = makeServer();
  ASSERT_NE(server_, nullptr);
  ASSERT_EQ(::chmod(root_.c_str(), 0711), 0);
  ASSERT_EQ(::chmod(dir_.c_str(), 0711), 0);
  ASSERT_EQ(::chmod(path_.c_str(), 0666), 0);

  int sync[2];
  ASSERT_EQ(::pipe(sync), 0);
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::close(sync[0]);
    ::alarm(10);  // never outlive a broken test
    if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) _exit(2);
    const int fd = rawConnect(path_);
    if (fd < 0) _exit(3);
    const char ok = 'c';
    if (::write(sync[1], &ok, 1) != 1) _exit(4);
    _exit(closedByServer(fd) ? 0 : 5);
  }
  ::close(sync[1]);
  char got = 0;
  const ssize_t n = ::read(sync[0], &got, 1);  // the child's connection is queued now
  ::close(sync[0]);

  bool attached = false;
  for (int i = 0; i < 3; ++i) attached = attached || server_->tryConnect();
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_EQ(n, 1) << "the child could not connect, exit status " << WEXITSTATUS(status);
  EXPECT_FALSE(attached);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the foreign peer was not closed";
  EXPECT_FALSE(server_->clientGone());

  // The server keeps waiting for a proper client.
  client_ = makeClient();
  EXPECT_TRUE(server_->tryConnect());
}

// A client refuses a server of another user at its path (a socket someone else put there).
TEST_F(UnixChannel, ClientRefusesServerOfAnotherUser) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run a server under another user id";
  ASSERT_EQ(::chmod(root_.c_str(), 0777), 0);
  int sync[2], done[2];
  ASSERT_EQ(::pipe(sync), 0);
  ASSERT_EQ(::pipe(done), 0);
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::close(sync[0]);
    ::close(done[1]);
    ::alarm(10);
    if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) _exit(2);
    std::string error;
    auto server = UnixSocketServer::create(path_, &error);
    if (!server) _exit(3);
    ::chmod(dir_.c_str(), 0711);
    ::chmod(path_.c_str(), 0666);
    const char ok = 's';
    if (::write(sync[1], &ok, 1) != 1) _exit(4);
    char c;
    (void)::read(done[0], &c, 1);  // hold the server until the parent has tried
    _exit(0);
  }
  ::close(sync[1]);
  ::close(done[0]);
  char got = 0;
  const ssize_t n = ::read(sync[0], &got, 1);
  ::close(sync[0]);
  std::string error;
  auto client = n == 1 ? UnixSocketClient::open(path_, &error) : nullptr;
  ::close(done[1]);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_EQ(n, 1) << "the child could not serve, exit status " << WEXITSTATUS(status);
  EXPECT_EQ(client, nullptr);
  EXPECT_FALSE(error.empty());
}

// A second server must not take over a live path, and its look at the path (a connection that
// it closes at once) must not take the first server's client place.
TEST_F(UnixChannel, SecondServerOnTheSamePathRefused) {
  server_ = makeServer();
  ASSERT_NE(server_, nullptr);
  for (int attached = 0; attached < 2; ++attached) {
    if (attached) {
      client_ = makeClient();
      ASSERT_TRUE(server_->tryConnect());
    }
    std::string error;
    EXPECT_EQ(UnixSocketServer::create(path_, &error), nullptr);
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(std::filesystem::exists(path_)) << "the refused server removed the socket";
    uint8_t buf[30];
    EXPECT_EQ(server_->tryConnect(), attached == 1);
    EXPECT_EQ(server_->tryRead(buf, sizeof buf), attached ? 0 : -1);
    EXPECT_FALSE(server_->clientGone());
  }
  // The probe left the first server usable: the real client is the one attached.
  const auto m = pattern(30, 1);
  ASSERT_TRUE(client_->write(m.data(), m.size()));
  uint8_t buf[30];
  EXPECT_EQ(serverRead(buf, sizeof buf), 30);
}

// A socket file left behind by a server that died is replaced; anything else at the path is left
// alone and refused.
TEST_F(UnixChannel, StaleSocketReplacedOtherFilesRefused) {
  ASSERT_EQ(::mkdir(dir_.c_str(), 0700), 0);
  {
    const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path_.c_str(), sizeof addr.sun_path - 1);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ::close(fd);  // the file stays, nobody listens
  }
  ASSERT_TRUE(std::filesystem::is_socket(path_));
  connectPair();
  server_.reset();
  EXPECT_FALSE(std::filesystem::exists(path_)) << "the server leaves its socket file behind";

  for (const bool asDirectory : {false, true}) {
    if (asDirectory) {
      ASSERT_EQ(::mkdir(path_.c_str(), 0700), 0);
    } else {
      const int fd = ::open(path_.c_str(), O_CREAT | O_WRONLY, 0600);
      ASSERT_GE(fd, 0);
      ::close(fd);
    }
    std::string error;
    EXPECT_EQ(UnixSocketServer::create(path_, &error), nullptr);
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(std::filesystem::exists(path_)) << "a non-socket file was removed";
    std::filesystem::remove(path_);
  }
}

TEST_F(UnixChannel, DirectoryCreatedPrivate) {
  const mode_t old = ::umask(0);  // even a permissive umask gives 0700
  server_ = makeServer();
  ::umask(old);
  ASSERT_NE(server_, nullptr);
  struct stat st {};
  ASSERT_EQ(::lstat(dir_.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 07777, 0700u);
  EXPECT_EQ(st.st_uid, ::geteuid());
  ASSERT_EQ(::lstat(path_.c_str(), &st), 0);
  EXPECT_TRUE(S_ISSOCK(st.st_mode));
  EXPECT_EQ(st.st_mode & 0077, 0u) << "the socket file is open to others";
}

TEST_F(UnixChannel, UnsuitableDirectoryRefused) {
  struct Case {
    const char* name;
    bool needsRoot;
    std::function<void(const std::string& dir)> make;
  };
  const Case cases[] = {
      {"owned by another user", true,
       [](const std::string& d) {
         ASSERT_EQ(::mkdir(d.c_str(), 0700), 0);
         ASSERT_EQ(::chown(d.c_str(), kNobody, kNobody), 0);
       }},
      {"a regular file", false,
       [](const std::string& d) {
         const int fd = ::open(d.c_str(), O_CREAT | O_WRONLY, 0600);
         ASSERT_GE(fd, 0);
         ::close(fd);
       }},
      {"a symlink to a directory", false,
       [this](const std::string& d) {
         ASSERT_EQ(::mkdir((root_ + "/real").c_str(), 0700), 0);
         ASSERT_EQ(::symlink((root_ + "/real").c_str(), d.c_str()), 0);
       }},
      {"missing with a missing parent", false, [](const std::string&) {}},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.needsRoot && ::geteuid() != 0) continue;
    const std::string base = root_ + "/d" + std::to_string(n++);
    const std::string dir = std::strncmp(c.name, "missing", 7) == 0 ? base + "/d" : base;
    c.make(dir);
    std::string error;
    EXPECT_EQ(UnixSocketServer::create(dir + "/piping", &error), nullptr);
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(std::filesystem::exists(dir + "/piping"));
  }
}

TEST_F(UnixChannel, OpenAndCreateFailCleanly) {
  std::string error;
  EXPECT_EQ(UnixSocketClient::open(path_, &error), nullptr);  // nobody serves it
  EXPECT_FALSE(error.empty());
  error.clear();
  EXPECT_EQ(UnixSocketServer::create(root_ + "/" + std::string(120, 'x'), &error), nullptr);
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(UnixSocketServer::create("", nullptr), nullptr);  // no error text wanted
}

// The tool wrote Finish and went away while keep-alives were still unread in its queue: Finish
// must still be read, and only then does the server see the client gone. Writes to the vanished
// client fail without a SIGPIPE taking the process down.
TEST_F(UnixChannel, ClientGoneOnlyAfterItsLastMessage) {
  struct Case {
    const char* name;
    bool unreadAnswers;
    bool writeFirst;  // a keep-alive goes out before the next poll reads
  };
  const Case cases[] = {
      {"nothing unread", false, false},
      {"unread keep-alives, read first", true, false},
      {"unread keep-alives, write first", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    connectPair();
    uint8_t buf[30] = {};
    if (c.unreadAnswers) {
      for (int i = 0; i < 3; ++i) ASSERT_TRUE(server_->write(buf, sizeof buf));
    }
    const auto finish = pattern(30, 9);
    ASSERT_TRUE(client_->write(finish.data(), finish.size()));
    client_.reset();

    if (c.writeFirst) {
      EXPECT_FALSE(server_->write(buf, sizeof buf));
    }
    ASSERT_EQ(serverRead(buf, sizeof buf), 30);
    EXPECT_TRUE(std::equal(finish.begin(), finish.end(), buf));
    EXPECT_FALSE(server_->clientGone());
    EXPECT_FALSE(server_->write(buf, sizeof buf));  // peer gone: fails, no signal
    EXPECT_EQ(serverRead(buf, sizeof buf), -1);
    EXPECT_TRUE(server_->clientGone());
    EXPECT_EQ(server_->tryRead(buf, sizeof buf), -1);
    EXPECT_FALSE(server_->write(buf, sizeof buf));
    EXPECT_FALSE(server_->tryConnect());
    server_.reset();
  }
}

// A tool that wrote its messages and went away before the server's first poll accepted it is
// still the client: its messages are read (a Finish ends the dialog) and only then is it gone.
// A connection that went away without writing anything (another server's look at the path) is
// not.
TEST_F(UnixChannel, ClientThatLeftBeforeTheFirstPollIsServedItsMessages) {
  server_ = makeServer();
  ASSERT_NE(server_, nullptr);
  const int probe = rawConnect(path_);
  ASSERT_GE(probe, 0);
  ::close(probe);
  client_ = makeClient();
  const auto finish = pattern(30, 8);
  ASSERT_TRUE(client_->write(finish.data(), finish.size()));
  client_.reset();

  uint8_t buf[30] = {};
  EXPECT_TRUE(server_->tryConnect());
  ASSERT_EQ(serverRead(buf, sizeof buf), 30);
  EXPECT_TRUE(std::equal(finish.begin(), finish.end(), buf));
  EXPECT_EQ(serverRead(buf, sizeof buf), -1);
  EXPECT_TRUE(server_->clientGone());
}

TEST_F(UnixChannel, ClientSeesTheServerGo) {
  connectPair();
  server_.reset();
  uint8_t buf[30] = {};
  EXPECT_EQ(client_->read(buf, sizeof buf), -1);
  EXPECT_FALSE(client_->write(buf, sizeof buf));  // no SIGPIPE either
}

class DefaultPath : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"OSMER_PIPE", "XDG_RUNTIME_DIR"}) {
      const char* v = std::getenv(name);
      saved_.push_back(v ? std::optional<std::string>(v) : std::nullopt);
    }
  }
  void TearDown() override {
    const char* names[] = {"OSMER_PIPE", "XDG_RUNTIME_DIR"};
    for (int i = 0; i < 2; ++i) set(names[i], saved_[i] ? saved_[i]->c_str() : nullptr);
  }
  static void set(const char* name, const char* value) {
    if (value) {
      ::setenv(name, value, 1);
    } else {
      ::unsetenv(name);
    }
  }
  std::vector<std::optional<std::string>> saved_;
};

TEST_F(DefaultPath, EnvironmentCases) {
  const std::string fallback = "/tmp/piping-" + std::to_string(::geteuid()) + "/piping";
  struct Case {
    const char* pipe;
    const char* runtime;
    std::string expected;
  };
  const Case cases[] = {
      {"/tmp/t1/sock", "/run/user/7", "/tmp/t1/sock"},
      {nullptr, "/run/user/7", "/run/user/7/piping"},
      {nullptr, nullptr, fallback},
      {"", "", fallback},  // set but empty counts as not set
  };
  for (const Case& c : cases) {
    set("OSMER_PIPE", c.pipe);
    set("XDG_RUNTIME_DIR", c.runtime);
    EXPECT_EQ(platform::DefaultChannelPath(), c.expected)
        << "OSMER_PIPE=" << (c.pipe ? c.pipe : "(unset)")
        << " XDG_RUNTIME_DIR=" << (c.runtime ? c.runtime : "(unset)");
  }
}

}  // namespace
