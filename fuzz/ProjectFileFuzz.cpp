// The project file opener and every reader of its rows, on hostile rows: unknown variant types,
// NULL texts, huge texts and numbers, values of the wrong storage class, texts that are no UTF-8,
// a test blob of any size. A file made as `etshost new` makes it is changed row by row from the
// input (with bound statements, as any other program could have written it), then opened as a
// run opens it, shown section by section and read through the plugin's storage.
#include <sqlite3.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "PrivateFolder.h"
#include "host/HostObjects.h"
#include "host/Project.h"
#include "host/ProjectView.h"
#include "platform/clock/Clock.h"
#include "platform/win/Win.h"
#include "plugin/ets/ComEtsDevice.h"

namespace {

struct Files {
  Files() {
    std::string error;
    if (!host::Project::Create(templateFile(), "1.1.1", &error)) std::abort();
    std::ifstream in(templateFile(), std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    templateBytes = bytes.str();
    platform::win::SetMessageBoxPresenter([](platform::win::HWND, const char*, const char*,
                                             platform::win::UINT) { return platform::win::IDOK; });
  }
  std::string templateFile() const { return folder.path() + "/template.db"; }
  std::string workFile() const { return folder.path() + "/work.db"; }
  // Every input is a file written, committed and synced: in memory where there is a tmpfs.
  const fuzz::PrivateFolder folder;
  std::string templateBytes;
};

// Input layout, per edit: op, row index (two bytes), payload length, payload.
constexpr const char* kEdits[] = {
    "UPDATE parameter SET vt = ?2 WHERE idx = ?1",
    "UPDATE parameter SET text = ?2 WHERE idx = ?1",
    "UPDATE parameter SET value = ?2 WHERE idx = ?1",
    "UPDATE object SET text = ?2 WHERE idx = ?1",
    "UPDATE object SET number = ?2 WHERE idx = ?1",
    "UPDATE object SET priority = ?2 WHERE idx = ?1",
    "UPDATE object SET communication = ?2, \"update\" = ?2 WHERE idx = ?1",
    "INSERT OR REPLACE INTO ext_data(device_id, name, data) VALUES(1, 'BlobTest', ?2)",
    "UPDATE device SET name = ?2, individual_address = ?2 WHERE id = 1",
    "DELETE FROM parameter WHERE idx = ?1",
    "UPDATE parameter SET idx = ?2 WHERE idx = ?1",
};
constexpr std::size_t kEditCount = sizeof kEdits / sizeof kEdits[0];

// The payload as a value of the storage class the first byte picks: NULL, an integer (up to the
// 64-bit limits), a real, a text (possibly huge, possibly no UTF-8) or a blob.
void BindValue(sqlite3_stmt* s, int i, const uint8_t* p, std::size_t n) {
  if (n == 0) return (void)sqlite3_bind_null(s, i);
  const uint8_t kind = p[0] % 5;
  ++p, --n;
  int64_t v = 0;
  for (std::size_t k = 0; k < n && k < 8; ++k) v = (v << 8) | p[k];
  switch (kind) {
    case 0:
      sqlite3_bind_null(s, i);
      break;
    case 1:
      sqlite3_bind_int64(s, i, v);
      break;
    case 2:
      sqlite3_bind_double(s, i, static_cast<double>(v) * 1e300);
      break;
    case 3: {
      // Short payloads stand for huge texts: repeated up to 64 KB when the first byte says so.
      std::string text(reinterpret_cast<const char*>(p), n);
      if (n && (p[0] & 0x80)) {
        while (text.size() < 65536) text += text;
      }
      sqlite3_bind_text(s, i, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
      break;
    }
    default:
      sqlite3_bind_blob(s, i, p, static_cast<int>(n), SQLITE_TRANSIENT);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  static Files files;
  const std::string path = files.workFile();
  std::ofstream(path, std::ios::binary | std::ios::trunc) << files.templateBytes;

  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) std::abort();
  sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
  for (std::size_t at = 0; at + 4 <= size;) {
    const uint8_t op = data[at];
    const int row = data[at + 1] | (data[at + 2] << 8);
    std::size_t n = data[at + 3];
    at += 4;
    if (n > size - at) n = size - at;
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db, kEdits[op % kEditCount], -1, &s, nullptr) == SQLITE_OK) {
      sqlite3_bind_int(s, 1, row);
      BindValue(s, 2, data + at, n);
      sqlite3_step(s);
    }
    sqlite3_finalize(s);
    at += n;
  }
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close(db);

  std::string error;
  std::shared_ptr<host::Project> project = host::Project::OpenForRun(path, &error);
  if (!project) return 0;
  // One section per input (the first byte picks it): showing all four costs most of the time.
  static constexpr host::ShowSection kSections[] = {
      host::ShowSection::Parameters, host::ShowSection::Objects, host::ShowSection::Blocks,
      host::ShowSection::Image};
  std::ostringstream out, err;
  host::ShowSectionOf(*project, kSections[size ? data[0] % 4 : 0], out, err);
  const auto device = project->firstDevice();
  if (!device || !project->begin()) return 0;

  IUnknown* deviceObject = host::NewDevice(project, device->id);
  IDeviceExtData* extData = nullptr;
  deviceObject->QueryInterface(IID_IDeviceExtData, reinterpret_cast<void**>(&extData));
  {
    platform::FakeClock clock;
    auto store = std::make_unique<plugin::BlockStore>();
    plugin::ComEtsDevice ets([deviceObject] { return deviceObject; }, [extData] { return extData; },
                             nullptr);
    plugin::ComProjectStorage storage(ets, clock, *store);
    std::vector<uint8_t> table(plugin::kTableSize);
    storage.BuildParameterTable(table.data(), table.size());
    storage.BuildObjectTable(table.data(), table.size());
    std::vector<uint8_t> flags(plugin::kObjectFlagsBlockSize);
    storage.ReadAllObjectFlags(flags.data(), flags.size());
    storage.ReadTestBlob();
    storage.LoadBlock(482, 0);
    char text[23];
    for (uint16_t index : {0, 1, 2, 16, 17, 1221, 1237, 2047}) {
      storage.ReadParameterText(index, text, sizeof text);
      storage.ReadObjectText(index, text, sizeof text);
      int32_t value = 0;
      storage.ReadParameterValue(index, value);
    }
    ets.ReleaseItem();
  }
  if (extData) extData->Release();
  deviceObject->Release();
  project->rollback();
  return 0;
}
