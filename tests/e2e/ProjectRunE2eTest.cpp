// The three real programs together: etshost runs libVandrel.so on a project file, the plugin
// starts the real Osmer (under its automation driver, offscreen) from the baggage folder, and the
// simulated gateway answers behind the host's live connection. What O.K. saved must then be in
// the project, projected onto the parameters and objects, and come back in the next run; a run
// that ends with Cancel must leave the file as it was.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Result {
  int code = -1;  // exit code; -1 killed after the time limit
  std::string out, err;
};

std::string ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

std::vector<std::string> Lines(const std::string& text, const std::string& prefix = "") {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (line.rfind(prefix, 0) == 0) lines.push_back(line);
  return lines;
}

class ProjectRunE2e : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/osmer-e2e-project-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    project_ = dir_ + "/p.db";
    const std::string folder = dir_ + "/common/EIBA sc/Baggage/" + OSMER_TOOL_FOLDER;
    std::filesystem::create_directories(folder);
    std::filesystem::create_directories(dir_ + "/runtime");
    chmod((dir_ + "/runtime").c_str(), 0700);
    std::filesystem::create_symlink(OSMER_EXE, folder + "/Osmer");
    // A small line with the gateway's usual latency: the tool takes answers under 150 ms for a
    // lost connection.
    std::ofstream(dir_ + "/line.json") << R"({"gateway": {"latencyMs": 160}})";
    const Result reg = Run({"register", VANDREL_MODULE});
    ASSERT_EQ(reg.code, 0) << reg.err;
    const Result created = Run({"new", project_});
    ASSERT_EQ(created.code, 0) << created.err;
  }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }

  // etshost with the test's own registry, channel, baggage folder and driver script, in a process
  // group of its own so that the plugin's Osmer goes with it when the time limit kills it.
  Result Run(const std::vector<std::string>& args, const std::string& script = "",
             int limitMs = 20000) {
    const std::string outPath = dir_ + "/stdout", errPath = dir_ + "/stderr";
    const pid_t pid = fork();
    if (pid == 0) {
      setpgid(0, 0);
      setenv("COM_REGISTRY", (dir_ + "/registry").c_str(), 1);
      setenv("OSMER_PIPE", (dir_ + "/pipe/piping").c_str(), 1);
      setenv("COMMONPROGRAMFILES", (dir_ + "/common").c_str(), 1);
      setenv("XDG_RUNTIME_DIR", (dir_ + "/runtime").c_str(), 1);
      setenv("QT_QPA_PLATFORM", "offscreen", 1);
      if (!script.empty()) {
        std::ofstream(dir_ + "/script.txt") << script;
        setenv("OSMER_AUTOMATION", (dir_ + "/script.txt").c_str(), 1);
      } else {
        unsetenv("OSMER_AUTOMATION");
      }
      const int in = open("/dev/null", O_RDONLY);
      const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (in < 0 || out < 0 || err < 0) _exit(126);
      dup2(in, 0);
      dup2(out, 1);
      dup2(err, 2);
      std::vector<char*> argv{const_cast<char*>(ETSHOST_EXE)};
      for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv(ETSHOST_EXE, argv.data());
      _exit(127);
    }
    Result r;
    if (pid < 0) return r;
    setpgid(pid, pid);  // also here, so the group exists before the child gets to it
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    int status = 0;
    bool ended = false;
    while (!ended && std::chrono::steady_clock::now() < deadline) {
      const pid_t w = waitpid(pid, &status, WNOHANG);
      if (w == pid) {
        ended = true;
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
    }
    // Whatever is left of the group (a tool that did not end with the host) goes too.
    kill(-pid, SIGKILL);
    if (!ended) waitpid(pid, &status, 0);
    r.code = ended && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = ReadFile(outPath);
    r.err = ReadFile(errPath);
    return r;
  }

  Result Show(const std::string& section) { return Run({"show", project_, section}); }

  // parameter key -> "type=.. value=..", object number -> "text=.. priority=.. flags=..".
  std::map<int, std::string> ParameterValues() {
    std::map<int, std::string> values;
    for (const auto& line : Lines(Show("parameters").out)) {
      const auto key = line.find(" key=");
      const auto type = line.find(" type=");
      if (key == std::string::npos || type == std::string::npos) continue;
      values[std::atoi(line.c_str() + key + 5)] = line.substr(type + 1);
    }
    return values;
  }
  std::map<int, std::string> Objects() {
    std::map<int, std::string> objects;
    for (const auto& line : Lines(Show("objects").out)) {
      const auto number = line.find(" number=");
      const auto text = line.find(" text=");
      if (number == std::string::npos || text == std::string::npos) continue;
      objects[std::atoi(line.c_str() + number + 8)] = line.substr(text + 1);
    }
    return objects;
  }

  std::string dir_, project_;
};

// Two devices (a ballast at 2, an emergency unit at 5) and group 3, then O.K.
constexpr const char* kAddAndSave =
    "waitload\n"
    "click DALI_Plug\n"
    "waitlog Conected 5000\n"
    "click AddNode\n"
    "set ComboBoxNodeSelection 2\n"
    "set ComboBoxType 0\n"
    "click NodeSel_OK\n"
    "click AddNode\n"
    "set ComboBoxNodeSelection 4\n"
    "set ComboBoxType 1\n"
    "click NodeSel_OK\n"
    "click AddGroup\n"
    "set ComboBoxGrupo 3\n"
    "click GrupoSel_OK\n"
    "tree\n"
    "click Button35\n";

TEST_F(ProjectRunE2e, OkStoresTheConfigurationProjectsItAndTheNextRunShowsIt) {
  const Result run = Run({"run", project_, "--line", dir_ + "/line.json"}, kAddAndSave);
  ASSERT_EQ(run.code, 0) << run.out << run.err;
  EXPECT_NE(run.out.find("RunUi returned S_OK"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("ERROR"), std::string::npos) << run.out;
  const std::vector<std::string> tree = Lines(run.out, "TREE ");
  EXPECT_EQ(tree, (std::vector<std::string>{"TREE DALI Lights/0 DALI Balast (A2)",
                                            "TREE DALI Lights/1 DALI Emergency Balast (A5)",
                                            "TREE DALI Groups/0 DALI Group  (G3)"}))
      << run.out;

  // The image in the eight image blocks: the three occupied slots, nothing else.
  const std::vector<std::string> image = Lines(Show("image").out);
  ASSERT_EQ(image.size(), 3u) << Show("image").out;
  EXPECT_EQ(image[0].rfind("slot 2 address=2 kind=device type=0 ", 0), 0u) << image[0];
  EXPECT_EQ(image[1].rfind("slot 5 address=5 kind=device type=1 ", 0), 0u) << image[1];
  EXPECT_EQ(image[2].rfind("slot 67 address=3 kind=group ", 0), 0u) << image[2];

  // Switched on: one-byte 1; switched off (or never touched): four-byte 0.
  const std::string on = "type=I1 value=1", off = "type=I4 value=0";
  const std::map<int, std::string> p = ParameterValues();
  ASSERT_EQ(p.size(), 1221u);
  std::map<int, std::string> expected;
  for (int key = 1; key <= 1209; ++key)
    if (key < 482 || key > 485) expected[key] = off;
  expected[481] = on;                                            // the scene entry
  for (int i = 0; i < 6; ++i) expected[1 + 6 * 2 + i] = on;      // ballast 2: keys 13..18
  expected[1130 + 2] = on;                                       // and its single entry
  for (int i = 0; i < 6; ++i) expected[1 + 6 * 5 + i] = on;      // emergency 5: keys 31..36
  for (int i = 0; i < 10; ++i) expected[490 + 10 * 5 + i] = on;  // its ten, 540..549
  expected[1130 + 5] = on;
  for (int i = 0; i < 5; ++i) expected[1 + 6 * 67 + i] = on;  // group 3: five of 403..408
  expected[1130 + 67] = on;
  for (const auto& [key, value] : expected) EXPECT_EQ(p.at(key), value) << "key " << key;

  // Objects (number = key - 1): names from the image's prefixes, the flags from its defaults
  // (0xB7 and 0x4F written; the stored priority 2 gives the low bits 2).
  const std::map<int, std::string> o = Objects();
  auto object = [](const char* name, const char* flags) {
    return std::string("text=\"") + name + "\" priority=2 flags=" + flags;
  };
  EXPECT_EQ(o.at(480), object("Scene", "0x02"));
  for (int i = 0; i < 6; ++i)
    EXPECT_EQ(o.at(12 + i), object("Dali Balast 2", i % 2 ? "0x4e" : "0x96")) << i;
  EXPECT_EQ(o.at(1131), object("Dali Balast 2", "0x96"));
  for (int i = 0; i < 6; ++i)
    EXPECT_EQ(o.at(30 + i), object("Dali Emergency 5", i % 2 ? "0x4e" : "0x96")) << i;
  for (int i = 0; i < 8; ++i) EXPECT_EQ(o.at(539 + i), object("Dali Emergency 5", "0x4e")) << i;
  EXPECT_EQ(o.at(547), object("Dali Emergency 5", "0x96"));
  EXPECT_EQ(o.at(548), object("Dali Emergency 5", "0x96"));
  EXPECT_EQ(o.at(1134), object("Dali Emergency 5", "0x96"));
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(o.at(402 + i), object("Dali group 3", i % 2 ? "0x4e" : "0x96")) << i;
  EXPECT_EQ(o.at(407), object("Dali group 3", "0x02"));  // named, no flags
  EXPECT_EQ(o.at(1196), object("Dali group 3", "0x96"));
  EXPECT_EQ(o.at(0), object("Ballast 0 function 1", "0x02"));  // an empty slot keeps its object

  // The next run loads the stored blocks: the same tree, and Cancel with nothing changed keeps
  // the file byte for byte.
  const std::string stored = ReadFile(project_);
  const Result again =
      Run({"run", project_, "--line", dir_ + "/line.json"}, "waitload\ntree\nclick Button36\n");
  ASSERT_EQ(again.code, 0) << again.out << again.err;
  EXPECT_EQ(Lines(again.out, "TREE "), tree) << again.out;
  EXPECT_EQ(ReadFile(project_), stored);
}

TEST_F(ProjectRunE2e, CancelAfterEditsLeavesTheProjectAsItWas) {
  const std::string before = ReadFile(project_);
  ASSERT_FALSE(before.empty());
  const Result run = Run({"run", project_, "--line", dir_ + "/line.json"},
                         "waitload\n"
                         "click DALI_Plug\n"
                         "waitlog Conected 5000\n"
                         "click AddNode\n"
                         "set ComboBoxNodeSelection 1\n"
                         "click NodeSel_OK\n"
                         "click AddGroup\n"
                         "click GrupoSel_OK\n"
                         "answer Yes\n"
                         "click Button36\n");
  ASSERT_EQ(run.code, 0) << run.out << run.err;
  EXPECT_NE(run.out.find("BOX Caution: Exit without save changes? -> Yes"), std::string::npos)
      << run.out;
  EXPECT_EQ(run.out.find("ERROR"), std::string::npos) << run.out;
  EXPECT_EQ(ReadFile(project_), before);
  const Result image = Show("image");
  EXPECT_EQ(image.out, "");
  EXPECT_NE(image.err.find("no configuration image stored yet"), std::string::npos);
}

}  // namespace
