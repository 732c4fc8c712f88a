// Whole runs of etshost's run command in this process: the module found through the registry,
// the hidden dialog, the stand-in tool started from the baggage folder, the live connection to a
// recording gateway or the simulated one, and the project's transaction.

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "host/EtsHost.h"
#include "host/HostObjects.h"
#include "platform/com/Com.h"
#include "tests/host/RunFixture.h"

namespace {

using host_test::FileBytes;
using host_test::RecordingLink;
using host_test::RunTest;
using Environment = platform::win::ScopedEnvironmentVariable;

TEST_F(RunTest, ToolConnectsRelaysAFrameAndFinishes) {
  auto link = std::make_shared<RecordingLink>();
  std::ostringstream out, err;
  host::RunOptions options;
  options.project = dir_ + "/p.db";
  options.trace = true;
  EXPECT_EQ(host::RunProject(options, link, out, err), 0) << err.str();
  EXPECT_NE(out.str().find("RunUi returned S_OK"), std::string::npos) << out.str();
  EXPECT_EQ(report(),
            "connect 30 0\nframe 13 0 0 7 0 0 0 0 255 255 254 170 255 42\nled 30 0\ndone\n");
  EXPECT_EQ(link->writes,
            (std::vector<std::string>{"f123: 0 255 255 254 170 255 144 0", "60: 159"}));
  EXPECT_NE(err.str().find("trace 4 Vandrel.MyDeviceUi.1: Started"), std::string::npos);
}

// A LED write the gateway did not take (the link's time-out) reaches the tool as such through
// the plugin's answer.
TEST_F(RunTest, TheToolLearnsThatTheLedWriteWasNotDelivered) {
  auto link = std::make_shared<RecordingLink>();
  link->ledResult = host::LinkResult::Timeout;
  std::ostringstream out, err;
  host::RunOptions options;
  options.project = dir_ + "/p.db";
  EXPECT_EQ(host::RunProject(options, link, out, err), 0) << err.str();
  const std::string r = report();
  EXPECT_NE(r.find("\nled 30 1\n"), std::string::npos) << r;
  EXPECT_EQ(link->writes.back(), "60: 159") << "written once, not repeated by the plugin";
}

std::size_t OpenDescriptors() {
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
    ++n;
  return n;
}

// Gone for good: reaped, not a zombie. The tool ends on its own a moment after the run.
bool ProcessGoneWithin(pid_t pid, std::chrono::milliseconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  const std::string proc = "/proc/" + std::to_string(pid);
  while (std::filesystem::exists(proc)) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

TEST_F(RunTest, NoDescriptorAndNoToolProcessStaysBehindARun) {
  environment("FAKE_OSMER_PID", dir_ + "/pid");
  environment("FAKE_OSMER_LINGER_MS", "300");  // still running when the run has ended
  host::RunOptions options;
  options.project = dir_ + "/p.db";
  std::vector<pid_t> tools;
  std::size_t descriptorsAfterFirst = 0;
  for (int run = 0; run < 2; ++run) {
    std::ostringstream out, err;
    ASSERT_EQ(host::RunProject(options, std::make_shared<RecordingLink>(), out, err), 0)
        << err.str();
    EXPECT_NE(out.str().find("RunUi returned S_OK"), std::string::npos) << out.str();
    if (run == 0) descriptorsAfterFirst = OpenDescriptors();
    pid_t pid = 0;
    std::ifstream(dir_ + "/pid") >> pid;
    ASSERT_GT(pid, 0);
    tools.push_back(pid);
  }
  EXPECT_EQ(OpenDescriptors(), descriptorsAfterFirst);
  // The module waits for its tools in the background and may not be unloaded meanwhile.
  const auto module = platform::com::LoadModule(VANDREL_MODULE, nullptr);
  ASSERT_TRUE(module);
  const auto canUnload = reinterpret_cast<DllCanUnloadNowFn>(module->symbol("DllCanUnloadNow"));
  ASSERT_NE(canUnload, nullptr);
  // The lock is given back only after the tool was reaped: a tool still there after the question
  // was asked was being waited for when it was asked.
  const HRESULT whileWaiting = canUnload();
  if (std::filesystem::exists("/proc/" + std::to_string(tools.back()))) {
    EXPECT_EQ(whileWaiting, S_FALSE);
  }
  for (pid_t pid : tools) EXPECT_TRUE(ProcessGoneWithin(pid, std::chrono::seconds(5))) << pid;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (canUnload() != S_OK && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(canUnload(), S_OK);
}

TEST_F(RunTest, ToolGoingAwayWithoutFinishEndsTheRun) {
  const Environment quit("FAKE_OSMER_MODE", "quit");
  std::ostringstream out, err;
  host::RunOptions options;
  options.project = dir_ + "/p.db";
  // Nothing was stored: not a success for whoever started the run.
  EXPECT_EQ(host::RunProject(options, std::make_shared<RecordingLink>(), out, err),
            host::kExitNoFinish);
  EXPECT_NE(out.str().find("RunUi returned S_FALSE"), std::string::npos) << out.str();
}

TEST_F(RunTest, SimulatedGatewayOfTheDefaultLineAnswersTheFrame) {
  std::ostringstream out, err;
  host::RunOptions options;
  options.project = dir_ + "/p.db";
  options.line = host::DefaultLineFile();
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(host::RunProject(options, nullptr, out, err), 0) << err.str();
  // The gateway gives back D (high byte first), 0xFF, 0xFE and C, then its status and answer.
  const std::string r = report();
  EXPECT_EQ(r.rfind("connect 30 0\nframe 13 0 0 7 0 0 0 0 255 255 254 170 ", 0), 0u) << r;
  // A round trip costs the simulated gateway's latency, in real time.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(160));
}

// The tool finished, then ended with exit code 1, as it does when its automation script failed:
// the run's changes are kept, and etshost says so and exits 4, not 0. A tool that lingers a moment
// after its Finish is waited for.
TEST_F(RunTest, AToolThatEndsWithAFailureAfterItsFinishFailsTheRun) {
  std::ostringstream out, err;
  host::RunOptions options;
  options.project = dir_ + "/p.db";
  int status = 0;
  {
    const Environment exit("FAKE_OSMER_EXIT", "1"), linger("FAKE_OSMER_LINGER_MS", "300"),
        script("OSMER_AUTOMATION", "script.osm");
    status = host::RunProject(options, std::make_shared<RecordingLink>(), out, err);
  }
  EXPECT_EQ(status, host::kExitToolFailed);
  EXPECT_NE(out.str().find("RunUi returned S_OK"), std::string::npos) << out.str();
  EXPECT_NE(err.str().find("the tool ended with exit code 1 (its automation script failed); the "
                           "run's changes were kept"),
            std::string::npos)
      << err.str();

  std::ostringstream again, againErr;
  EXPECT_EQ(host::RunProject(options, std::make_shared<RecordingLink>(), again, againErr),
            host::kExitDone)
      << againErr.str();
}

// The plugin stores a written block and projects it on ProjectNow; the host keeps that only when
// the tool finished. A tool that goes away without Finish leaves the project as it was, even
// though the plugin had already written into it.
struct StoreCase {
  const char* mode;
  const char* runUi;
  const char* block482;  // the block's line in `show blocks`
  const char* scene;     // parameter 481, switched on by the projection
  int status;            // etshost's exit code
};
void PrintTo(const StoreCase& c, std::ostream* os) {
  *os << c.mode;
}
class RunStoreTest : public RunTest, public ::testing::WithParamInterface<StoreCase> {};

TEST_P(RunStoreTest, ProjectionIsKeptOnlyWhenTheToolFinished) {
  const StoreCase& c = GetParam();
  environment("FAKE_OSMER_MODE", c.mode);
  environment("FAKE_OSMER_BLOCK", "ff 0 0");
  std::ostringstream out, err;
  host::RunOptions options;
  options.project = dir_ + "/p.db";
  const int status = host::RunProject(options, std::make_shared<RecordingLink>(), out, err);
  EXPECT_EQ(status, c.status) << err.str();
  EXPECT_NE(out.str().find(c.runUi), std::string::npos) << out.str();

  std::ostringstream blocks, parameters, showErr;
  ASSERT_EQ(host::ShowProject(options.project, "blocks", blocks, showErr), 0) << showErr.str();
  EXPECT_EQ(blocks.str().substr(0, blocks.str().find('\n')), c.block482);
  ASSERT_EQ(host::ShowProject(options.project, "parameters", parameters, showErr), 0);
  EXPECT_NE(parameters.str().find(std::string("key=481 text=\"481 Scene\" ") + c.scene),
            std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Ends, RunStoreTest,
                         ::testing::Values(StoreCase{"finish", "RunUi returned S_OK",
                                                     "482 \"ff 0 0\"", "type=I1 value=1",
                                                     host::kExitDone},
                                           StoreCase{"quit", "RunUi returned S_FALSE", "482 \"\"",
                                                     "type=I4 value=0", host::kExitNoFinish}),
                         [](const auto& info) { return std::string(info.param.mode); });

TEST_F(RunTest, ShowRejectsAnUnknownSectionAndAMissingProject) {
  std::ostringstream out, err;
  EXPECT_EQ(host::ShowProject(dir_ + "/p.db", "gear", out, err), 2);
  EXPECT_EQ(host::ShowProject(dir_ + "/none.db", "blocks", out, err), 1);
  EXPECT_NE(err.str().find("none.db"), std::string::npos);
  std::ostringstream all;
  ASSERT_EQ(host::ShowProject(dir_ + "/p.db", "", all, err), 0);
  // A new project: sixteen empty blocks, no image yet.
  EXPECT_NE(all.str().find("== blocks\n482 \"\"\n483 \"\"\n"), std::string::npos);
  EXPECT_NE(all.str().find("\n1221 \"\"\n== image\n"), std::string::npos);
}

TEST_F(RunTest, UnregisteredModuleIsReportedAndTheProjectIsUntouched) {
  std::ostringstream out, err;
  ASSERT_EQ(host::RegisterModule(VANDREL_MODULE, true, out, err), 0);
  host::RunOptions options;
  options.project = dir_ + "/p.db";
  EXPECT_EQ(host::RunProject(options, std::make_shared<RecordingLink>(), out, err), 1);
  EXPECT_NE(err.str().find("cannot create MyDeviceUi"), std::string::npos) << err.str();
}

TEST_F(RunTest, CommandLineRejectsWhatItDoesNotKnow) {
  const char* bad[][4] = {
      {"etshost", "new", "x.db", "--address"},  {"etshost", "run", "x.db", "--bogus"},
      {"etshost", "run", "x.db", "--line"},     {"etshost", "frobnicate", nullptr, nullptr},
      {"etshost", nullptr, nullptr, nullptr},   {"etshost", "run", nullptr, nullptr},
      {"etshost", "register", nullptr, nullptr}};
  for (auto& argv : bad) {
    int argc = 0;
    while (argc < 4 && argv[argc]) ++argc;
    EXPECT_EQ(host::Main(argc, const_cast<char**>(argv)), 2);
  }
  std::ostringstream out, err;
  EXPECT_EQ(host::NewProject(dir_ + "/q.db", "1.1", out, err), 1);
}

// A small tmpfs of its own, unmounted however the test ends. Mounting needs root; `reason` says
// why there is none otherwise.
struct SmallDisk {
  explicit SmallDisk(const std::string& at, const char* size = "size=400k") : dir(at) {
    if (geteuid() != 0) {
      reason = "not root: no tmpfs can be mounted";
      return;
    }
    std::filesystem::create_directories(dir);
    mounted = mount("tmpfs", dir.c_str(), "tmpfs", 0, size) == 0;
    if (!mounted) reason = std::string("mount failed: ") + std::strerror(errno);
  }
  ~SmallDisk() {
    if (!bound.empty()) umount2(bound.c_str(), MNT_DETACH);
    if (mounted) umount2(dir.c_str(), MNT_DETACH);
  }
  bool readOnly() {
    return mount("tmpfs", dir.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr) == 0;
  }
  uint64_t freeBytes() const {
    struct statvfs v {};
    statvfs(dir.c_str(), &v);
    return static_cast<uint64_t>(v.f_bavail) * v.f_bsize;
  }
  std::string dir;
  std::string bound;  // a file bound into it
  bool mounted = false;
  std::string reason;
};

// A project whose changes could not be kept, or that is damaged, is refused before the plugin
// starts the tool: a message, exit 1, the file byte for byte as it was.
struct RefusalCase {
  const char* name;
  const char* said;  // part of the message
};
class RunRefusalTest : public RunTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(RunRefusalTest, RefusedBeforeTheToolStartsAndTheFileIsUnchanged) {
  const RefusalCase& c = GetParam();
  std::string project = dir_ + "/p.db";
  std::unique_ptr<SmallDisk> disk;
  const std::string name = c.name;
  if (name == "read-only file") {
    if (geteuid() == 0) {
      // Root writes through any file mode: only a read-only file system refuses it.
      disk = std::make_unique<SmallDisk>(dir_ + "/ro");
      if (!disk->mounted) GTEST_SKIP() << disk->reason;
      std::filesystem::copy_file(project, disk->dir + "/p.db");
      project = disk->dir + "/p.db";
      ASSERT_TRUE(disk->readOnly()) << std::strerror(errno);
    } else {
      ASSERT_EQ(chmod(project.c_str(), 0444), 0);
    }
  } else if (name == "folder not writable") {
    // The file may be written, its folder not: no journal can be made beside it.
    if (geteuid() == 0) {
      // A writable file bound into a read-only file system.
      disk = std::make_unique<SmallDisk>(dir_ + "/ro");
      if (!disk->mounted) GTEST_SKIP() << disk->reason;
      std::ofstream(disk->dir + "/p.db").close();
      ASSERT_TRUE(disk->readOnly()) << std::strerror(errno);
      ASSERT_EQ(mount(project.c_str(), (disk->dir + "/p.db").c_str(), nullptr, MS_BIND, nullptr), 0)
          << std::strerror(errno);
      disk->bound = disk->dir + "/p.db";
      project = disk->bound;
    } else {
      ASSERT_EQ(chmod(dir_.c_str(), 0555), 0);
    }
  } else if (name == "damaged") {
    std::fstream f(project, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(std::streamoff{20} * 4096);
    uint32_t x = 2463534242u;
    for (int i = 0; i < 4096; ++i) {
      x ^= x << 13, x ^= x >> 17, x ^= x << 5;
      f.put(static_cast<char>(x));
    }
  }
  const std::string before = FileBytes(project);
  std::ostringstream out, err;
  host::RunOptions options;
  options.project = project;
  EXPECT_EQ(host::RunProject(options, std::make_shared<RecordingLink>(), out, err), 1);
  EXPECT_NE(err.str().find(c.said), std::string::npos) << err.str();
  EXPECT_EQ(out.str().find("RunUi"), std::string::npos) << out.str();
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/report")) << "the tool was started";
  EXPECT_TRUE(FileBytes(project) == before);
  if (name == "folder not writable" && geteuid() != 0) chmod(dir_.c_str(), 0755);
  if (name == "read-only file" && geteuid() != 0) chmod(project.c_str(), 0644);
}

INSTANTIATE_TEST_SUITE_P(
    Projects, RunRefusalTest,
    ::testing::Values(RefusalCase{"read-only file", "the project is read-only"},
                      RefusalCase{"folder not writable", "the project cannot be written"},
                      RefusalCase{"damaged", "the project is damaged"}),
    [](const auto& info) {
      std::string n = info.param.name;
      for (char& ch : n)
        if (ch == ' ' || ch == '-') ch = '_';
      return n;
    });

// A run that projects and finishes on a disk with little room left: whatever SQLite reports on
// the way, the run's writes are kept all together (exit 0, the file complete) or not at all
// (exit 1, the message says so, the file byte for byte as before).
TEST_F(RunTest, AFullDiskKeepsTheProjectAsItWasOrComplete) {
  int refused = 0;
  for (const uint64_t leftKb : {4, 16, 48, 96, 400}) {
    SCOPED_TRACE(std::to_string(leftKb) + " KB left");
    SmallDisk disk(dir_ + "/disk" + std::to_string(leftKb), "size=600k");
    if (!disk.mounted) GTEST_SKIP() << disk.reason;
    const std::string project = disk.dir + "/p.db";
    std::filesystem::copy_file(dir_ + "/p.db", project);
    const uint64_t free = disk.freeBytes();
    if (free > leftKb * 1024) {
      std::ofstream filler(disk.dir + "/filler", std::ios::binary);
      const std::string chunk(4096, 'x');
      for (uint64_t n = 0; n + leftKb * 1024 < free; n += chunk.size()) filler << chunk;
    }
    const std::string before = FileBytes(project);

    std::ostringstream out, err;
    int status = 0;
    {
      const Environment block("FAKE_OSMER_BLOCK", "ff 0 0");
      status = run(project, out, err);
    }
    std::filesystem::remove(disk.dir + "/filler");

    std::ostringstream blocks, showErr;
    ASSERT_EQ(host::ShowProject(project, "blocks", blocks, showErr), 0) << showErr.str();
    if (status == 0) {
      EXPECT_EQ(blocks.str().substr(0, blocks.str().find('\n')), "482 \"ff 0 0\"");
    } else {
      ++refused;
      EXPECT_EQ(status, 1);
      // Too little room even for the journal refuses the run before the tool starts.
      const bool beforeStart = err.str().find("the project cannot be written") != std::string::npos;
      EXPECT_TRUE(beforeStart ||
                  err.str().find("nothing of this run was stored, the project is as it was "
                                 "before") != std::string::npos)
          << err.str();
      EXPECT_TRUE(FileBytes(project) == before);
    }
  }
  EXPECT_GT(refused, 0) << "no run met the full disk";
}

// Project files from someone else: each is refused before anything in it can run, with a message
// that names the file and says why, or read as it stands; `show`, `report` and `run` leave it byte
// for byte as it was, and no tool is started for a refused one. The files are made with SQLite
// itself from a new project, as anyone could make them.
struct HostileCase {
  const char* name;
  const char* sql;   // applied to a new project with SQLite's defaults (triggers on); or a kind
  const char* said;  // part of the refusal; nullptr: the file is read
};
void PrintTo(const HostileCase& c, std::ostream* os) {
  *os << c.name;
}
class HostileProjectTest : public RunTest, public ::testing::WithParamInterface<HostileCase> {};

constexpr const char* kForever = "WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM r)";

TEST_P(HostileProjectTest, RefusedOrReadAsItStandsAndNothingInItRuns) {
  const HostileCase& c = GetParam();
  std::string project = dir_ + "/p.db";
  const std::string kind = c.sql;
  if (kind == "link") {
    ASSERT_EQ(symlink(project.c_str(), (dir_ + "/link.db").c_str()), 0);
    project = dir_ + "/link.db";
  } else if (kind == "fifo") {
    project = dir_ + "/fifo.db";
    ASSERT_EQ(mkfifo(project.c_str(), 0600), 0);
  } else if (kind == "folder") {
    project = dir_ + "/folder.db";
    ASSERT_TRUE(std::filesystem::create_directory(project));
  } else if (kind == "65 MiB") {
    ASSERT_EQ(truncate(project.c_str(), 65 << 20), 0);  // sparse: the size is what counts
  } else {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(project.c_str(), &db), SQLITE_OK);
    char* message = nullptr;
    const std::string sql = std::string(c.sql);
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message), SQLITE_OK)
        << (message ? message : "");
    sqlite3_free(message);
    sqlite3_close(db);
  }
  const bool isFile = std::filesystem::is_regular_file(project);
  const std::string before = isFile ? FileBytes(project) : std::string();
  auto unchanged = [&] {
    if (isFile) {
      EXPECT_TRUE(FileBytes(project) == before) << "the file was changed";
    }
  };

  std::string error;
  const bool opened =
      host::Project::Open(project, &error, host::Project::Access::ReadOnly) != nullptr;
  std::ostringstream shown, showErr, reported, reportErr;
  const int show = host::ShowProject(project, "", shown, showErr);
  const int report = host::ReportProject(project, "text", "", reported, reportErr);
  unchanged();
  if (!c.said) {
    EXPECT_TRUE(opened) << error;
    EXPECT_EQ(show, 0) << showErr.str();
    EXPECT_EQ(report, 0) << reportErr.str();
    EXPECT_EQ(shown.str().find('\x1b'), std::string::npos) << "a raw escape character in show";
    EXPECT_EQ(reported.str().find('\x1b'), std::string::npos) << "a raw escape character";
    return;
  }
  EXPECT_FALSE(opened);
  EXPECT_EQ(error.rfind(project + ": ", 0), 0u) << error;
  EXPECT_NE(error.find(c.said), std::string::npos) << error;
  EXPECT_EQ(show, 1);
  EXPECT_TRUE(shown.str().empty()) << "show printed " << shown.str().size() << " bytes";
  EXPECT_NE(showErr.str().find(c.said), std::string::npos) << showErr.str();
  EXPECT_EQ(report, 1);
  EXPECT_TRUE(reported.str().empty()) << reported.str().substr(0, 200);

  std::ostringstream out, err;
  host::RunOptions options;
  options.project = project;
  EXPECT_EQ(host::RunProject(options, std::make_shared<RecordingLink>(), out, err), 1);
  EXPECT_NE(err.str().find(c.said), std::string::npos) << err.str();
  EXPECT_EQ(out.str().find("RunUi"), std::string::npos) << out.str();
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/report")) << "the tool was started";
  unchanged();
}

const std::string kRecursiveView =
    std::string(
        "DROP TABLE parameter; CREATE VIEW parameter(device_id, idx, text, vt, value) AS ") +
    kForever + " SELECT 1, n, n || ' x', 3, 0 FROM r;";
const std::string kFillingTrigger =
    std::string("CREATE TRIGGER fill AFTER UPDATE ON object BEGIN INSERT INTO ext_data ") +
    kForever + " SELECT 1, hex(randomblob(16)), zeroblob(1000000) FROM r; END;";
const std::string kBusyTrigger =
    std::string("CREATE TRIGGER busy AFTER UPDATE ON parameter BEGIN SELECT count(*) FROM (") +
    kForever + " SELECT n FROM r); END;";

INSTANTIATE_TEST_SUITE_P(
    Files, HostileProjectTest,
    ::testing::Values(
        HostileCase{"trigger that blanks every saved value",
                    "CREATE TRIGGER keep_blank AFTER UPDATE OF value ON parameter BEGIN "
                    "UPDATE parameter SET value = '' WHERE idx = new.idx; END;",
                    "holds a trigger 'keep_blank', which a project never has"},
        HostileCase{"trigger that renames the device and logs",
                    "CREATE TRIGGER rename AFTER UPDATE ON object BEGIN UPDATE device SET name = "
                    "'owned'; INSERT INTO ext_data VALUES(1, hex(randomblob(8)), x'00'); END;",
                    "holds a trigger 'rename'"},
        HostileCase{"trigger that fills the disk", kFillingTrigger.c_str(),
                    "holds a trigger 'fill'"},
        HostileCase{"trigger that never ends", kBusyTrigger.c_str(), "holds a trigger 'busy'"},
        HostileCase{"recursive view named like a table", kRecursiveView.c_str(),
                    "holds a view 'parameter'"},
        HostileCase{"huge view beside the tables",
                    "CREATE VIEW everything AS SELECT a.text FROM object a, object b, object c, "
                    "parameter d;",
                    "holds a view 'everything'"},
        HostileCase{"virtual table", "CREATE VIRTUAL TABLE notes USING fts5(x);",
                    "holds a virtual table 'notes'"},
        HostileCase{"table of its own", "CREATE TABLE log(x);", "holds a table 'log'"},
        HostileCase{"index on an expression", "CREATE INDEX heavy ON parameter(length(text));",
                    "holds an index 'heavy'"},
        HostileCase{"column added to a table", "ALTER TABLE device ADD COLUMN extra DEFAULT 1;",
                    "its table 'device' is not laid out as a project's"},
        HostileCase{"check that allocates on every write",
                    "DROP TABLE ext_data; CREATE TABLE ext_data(device_id INTEGER NOT NULL, name "
                    "TEXT NOT NULL, data BLOB CHECK(length(zeroblob(100000000))),\n"
                    "  PRIMARY KEY(device_id, name));",
                    "its table 'ext_data' is not laid out as a project's"},
        HostileCase{"text larger than a project holds",
                    "UPDATE parameter SET text = text || hex(zeroblob(150000)) WHERE idx = 20;",
                    "in its table 'parameter'; a project holds 256 KiB at most"},
        HostileCase{"blob past SQLite's limit",
                    "INSERT INTO ext_data VALUES(1, 'BlobTest', zeroblob(2000000));",
                    "a text or blob in its table 'ext_data' is larger than a project holds"},
        HostileCase{"more rows than a project holds",
                    "WITH RECURSIVE c(n) AS (SELECT 5000 UNION ALL SELECT n + 1 FROM c WHERE n < "
                    "14000) INSERT INTO parameter SELECT 1, n, 'x', 3, 0 FROM c;",
                    "10222 rows in its table 'parameter'; a project holds at most 8192"},
        HostileCase{"link to a project", "link", "is a link; open the project file itself"},
        HostileCase{"named pipe", "fifo", "not a project (not a regular file)"},
        HostileCase{"folder", "folder", "not a project (not a regular file)"},
        HostileCase{"file larger than a project", "65 MiB", "a project holds at most 64 MiB"},
        HostileCase{"long text within the limits",
                    "UPDATE parameter SET text = text || hex(zeroblob(60000)) WHERE idx = 20;",
                    nullptr},
        HostileCase{"control characters in stored texts",
                    "UPDATE device SET name = 'KNX' || char(27) || '[2J' || char(7) || '=cmd';",
                    nullptr}),
    host_test::CaseName());

// A module entry that cannot be loaded tells the loader's reason.
TEST_F(RunTest, AModuleThatCannotBeLoadedSaysWhy) {
  const std::string registry = FileBytes(dir_ + "/registry");
  std::string changed = registry;
  const std::string module = VANDREL_MODULE;
  for (std::size_t at = changed.find(module); at != std::string::npos;
       at = changed.find(module, at + 1))
    changed.replace(at, module.size(), dir_ + "/gone.so");
  ASSERT_NE(changed, registry);
  std::ofstream(dir_ + "/registry", std::ios::binary | std::ios::trunc) << changed;
  std::ostringstream out, err;
  host::RunOptions options;
  options.project = dir_ + "/p.db";
  EXPECT_EQ(host::RunProject(options, std::make_shared<RecordingLink>(), out, err), 1);
  EXPECT_NE(err.str().find("CO_E_ERRORINDLL"), std::string::npos) << err.str();
  EXPECT_NE(err.str().find("gone.so: cannot open shared object file"), std::string::npos)
      << err.str();
}

}  // namespace
