#pragma once

// A folder of the fuzzing process's own for the files a target needs (a project file), in memory
// where there is a tmpfs, removed with everything in it when the process ends. Nothing is made in
// the working folder, where libFuzzer's workers run side by side and keep their corpus.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace fuzz {

class PrivateFolder {
 public:
  PrivateFolder() {
    char shm[] = "/dev/shm/osmer-fuzz-XXXXXX";
    std::string tmp = std::filesystem::temp_directory_path().string() + "/osmer-fuzz-XXXXXX";
    char* made = access("/dev/shm", W_OK) == 0 ? mkdtemp(shm) : mkdtemp(tmp.data());
    if (!made) {
      std::perror("no folder for the fuzz target's files");
      std::abort();
    }
    path_ = made;
  }
  ~PrivateFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  PrivateFolder(const PrivateFolder&) = delete;
  PrivateFolder& operator=(const PrivateFolder&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace fuzz
