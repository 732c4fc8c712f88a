// The host side: the project file, the COM objects the plugin calls, the live connection behind
// the host window's registered message, and the trace object.

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "common/pipe/PipeMessage.h"
#include "host/EtsHost.h"
#include "host/HostObjects.h"
#include "host/Project.h"
#include "host/ProjectView.h"
#include "host/SimGatewayLink.h"
#include "platform/com/ComString.h"
#include "platform/com/Variant.h"
#include "platform/win/Win.h"

namespace {

using host::Project;
using platform::com::Bstr;
using platform::com::BstrFromUtf8;
using platform::com::Utf8FromWide;

// Callers get a std::string copy, so the path outlives the local array that mkdtemp works in.
std::string TempDir() {
  // A writable array, not a pointer to a literal: mkdtemp replaces the six X's in place and
  // returns a pointer into this same buffer.
  char tmpl[] = "/tmp/etshost-test-XXXXXX";
  const char* dir = mkdtemp(tmpl);
  return dir ? dir : "/tmp";
}

// The result is passed straight to Item and is not cleared: a VT_I4 variant holds its number in
// place and owns nothing.
VARIANT Index(int32_t i) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_I4;
  v.lVal = i;
  return v;
}

// Gives each test a new project file with its device seen from two sides: project_ reads the
// stored rows, and the COM interfaces are what the plugin calls. Tests write through one side and
// check through the other.
class ProjectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The file lies directly in the temporary folder, because TearDown deletes the folder that is
    // the parent of path_.
    path_ = TempDir() + "/project.db";
    std::string error;
    project_ = Project::Create(path_, "1.1.7", &error);
    ASSERT_TRUE(project_) << error;
    device_ = host::NewDevice(project_, project_->firstDevice()->id);
    // QueryInterface adds a reference of its own, so device_ and idevice_ are released separately.
    // A failed ASSERT ends SetUp here and leaves the later pointers null.
    ASSERT_EQ(device_->QueryInterface(IID_IDevice, reinterpret_cast<void**>(&idevice_)), S_OK);
    ASSERT_EQ(idevice_->get_ParameterCollection(&parameters_), S_OK);
    ASSERT_EQ(idevice_->get_ObjectCollection(&objects_), S_OK);
  }
  void TearDown() override {
    // gtest runs TearDown even after a fatal failure in SetUp, hence the null checks. Interfaces
    // go in the reverse order of their getting, then the project reference, and last the folder
    // with the file.
    if (objects_) objects_->Release();
    if (parameters_) parameters_->Release();
    if (idevice_) idevice_->Release();
    if (device_) device_->Release();
    project_.reset();
    std::error_code ignored;
    std::filesystem::remove_all(std::filesystem::path(path_).parent_path(), ignored);
  }
  // The index counts from 1. The caller owns the returned reference and must release it; a failed
  // lookup is recorded as a test failure and does not stop the test.
  IParameterItem* parameter(int32_t i) {
    IParameterItem* item = nullptr;
    EXPECT_EQ(parameters_->Item(Index(i), &item), S_OK) << i;
    return item;
  }
  IObjectItem* object(int32_t i) {
    IObjectItem* item = nullptr;
    EXPECT_EQ(objects_->Item(Index(i), &item), S_OK) << i;
    return item;
  }
  static std::string TextOf(BSTR b) { return Utf8FromWide(platform::com::View(b)); }

  std::string path_;
  std::shared_ptr<Project> project_;
  IUnknown* device_ = nullptr;
  IDevice* idevice_ = nullptr;
  IParameterCollection* parameters_ = nullptr;
  IObjectCollection* objects_ = nullptr;
};

TEST_F(ProjectTest, NewProjectHoldsTheGatewayAndItsApplicationProgram) {
  const auto dev = project_->firstDevice();
  ASSERT_TRUE(dev);
  EXPECT_EQ(dev->individualAddress, "1.1.7");
  int32_t count = 0;
  ASSERT_EQ(parameters_->get_Count(&count), S_OK);
  // The count is 16 text blocks and 1205 numeric parameters; the numbers 1 to 1209 without the
  // block keys 482 to 485 are just as many.
  EXPECT_EQ(count, 1221);
  ASSERT_EQ(objects_->get_Count(&count), S_OK);
  EXPECT_EQ(count, 1209);

  // The sixteen text blocks first, then every other key in rising order; each text starts with
  // its key.
  const int blocks[] = {482,  483,  484,  485,  1210, 1211, 1212, 1213,
                        1214, 1215, 1216, 1217, 1218, 1219, 1220, 1221};
  // Filled from index 1 upwards, so the key of parameter i lands in keys[i - 1].
  std::vector<int> keys;
  for (int32_t i = 1; i <= 1221; ++i) {
    auto row = project_->parameter(dev->id, i);
    ASSERT_TRUE(row && row->text);
    // atoi stops at the first character that is no digit, so "482 Text block 1" gives 482.
    keys.push_back(std::atoi(row->text->c_str()));
    if (i <= 16) {
      EXPECT_EQ(row->type, host::ValueType::Text);
      EXPECT_EQ(row->string, "");
    } else {
      EXPECT_EQ(row->type, host::ValueType::I4);
      EXPECT_EQ(row->number, 0);
    }
  }
  for (int i = 0; i < 16; ++i) EXPECT_EQ(keys[static_cast<std::size_t>(i)], blocks[i]);
  // Starts at 17 because keys[16] is the first key after the blocks; comparing it with keys[15],
  // which is 1221, would break the rising order. The strict comparison also rules out duplicates.
  for (std::size_t i = 17; i < keys.size(); ++i) EXPECT_LT(keys[i - 1], keys[i]);
  EXPECT_EQ(*project_->parameter(dev->id, 1)->text, "482 Text block 1");
  // rfind with position 0 can match only at the start, so this tests the prefix. The blank after
  // the number keeps a longer number from matching.
  EXPECT_EQ(project_->parameter(dev->id, 1221)->text->rfind("1209 ", 0), 0u);

  // Objects in falling number order, priority 2, all flags off.
  for (int32_t i = 1; i <= 1209; ++i) {
    auto row = project_->object(dev->id, i);
    ASSERT_TRUE(row && row->text);
    // Object 1 has number 1208 and object 1209 has number 0, so index and number always add up to
    // 1209.
    EXPECT_EQ(row->number, 1209 - i);
    EXPECT_EQ(row->priority, 2);
    EXPECT_FALSE(row->communication || row->read || row->write || row->transmit || row->update);
  }
  std::string error;
  EXPECT_FALSE(Project::Create(path_, "1.1.1", &error));  // never over an existing file
}

TEST_F(ProjectTest, ParameterItemsGiveAndTakeTextsAndValues) {
  IParameterItem* block = parameter(1);
  Bstr text;
  ASSERT_EQ(block->get_Text(text.put()), S_OK);
  EXPECT_EQ(TextOf(text.get()), "482 Text block 1");
  // 2048 characters are one full block as the tool cuts its text; the value must come back without
  // being shortened.
  Bstr value(BstrFromUtf8(std::string(2048, 'a')));
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_BSTR;
  // The variant only borrows the string, which the Bstr still owns. Clearing v as well would free
  // it twice.
  v.bstrVal = value.get();
  ASSERT_EQ(block->put_Value(v), S_OK);
  platform::com::Variant back;
  ASSERT_EQ(block->get_Value(back.get()), S_OK);
  ASSERT_EQ(back->vt, VT_BSTR);
  EXPECT_EQ(SysStringLen(back->bstrVal), 2048u);
  block->Release();

  // Index 20 lies past the sixteen text blocks, so this item starts as a VT_I4 holding 0.
  IParameterItem* numeric = parameter(20);
  platform::com::Variant number;
  ASSERT_EQ(numeric->get_Value(number.get()), S_OK);
  EXPECT_EQ(number->vt, VT_I4);
  EXPECT_EQ(number->lVal, 0);
  VARIANT one;
  VariantInit(&one);
  // The type is stored together with the value: after a VT_I1 is put, the item gives back VT_I1
  // and does not widen it to the VT_I4 it had before.
  one.vt = VT_I1;
  one.cVal = 1;
  ASSERT_EQ(numeric->put_Value(one), S_OK);
  ASSERT_EQ(numeric->get_Value(number.get()), S_OK);
  EXPECT_EQ(number->vt, VT_I1);
  EXPECT_EQ(number->cVal, 1);
  ASSERT_EQ(numeric->put_Text(nullptr), S_OK);  // no text
  Bstr none;
  // A null text stays null when read back and does not turn into an empty string.
  ASSERT_EQ(numeric->get_Text(none.put()), S_OK);
  EXPECT_EQ(none.get(), nullptr);
  VARIANT odd;
  VariantInit(&odd);
  // A variant type that the item cannot store is refused with a type mismatch.
  odd.vt = 0x4000;
  EXPECT_EQ(numeric->put_Value(odd), DISP_E_TYPEMISMATCH);
  numeric->Release();
}

TEST_F(ProjectTest, CollectionIndexesStartAtOneAndEndAtTheCount) {
  IParameterItem* p = nullptr;
  // Zero, a negative index and the first index past the 1221 parameters all give the same error.
  for (int32_t bad : {0, -1, 1222}) EXPECT_EQ(parameters_->Item(Index(bad), &p), DISP_E_BADINDEX);
  IObjectItem* o = nullptr;
  EXPECT_EQ(objects_->Item(Index(1210), &o), DISP_E_BADINDEX);
  VARIANT text;
  VariantInit(&text);
  // The index type matters too: a string is not converted to a number, and it fails with a type
  // mismatch instead of a bad index.
  text.vt = VT_BSTR;
  EXPECT_EQ(objects_->Item(text, &o), DISP_E_TYPEMISMATCH);
  // No failed Item call may leave a pointer behind that a caller could take for an object.
  EXPECT_EQ(o, nullptr);
}

TEST_F(ProjectTest, ObjectItemsGiveNumberPriorityFlagsAndSubObject) {
  IObjectItem* item = object(1);
  int16_t number = -1;
  ASSERT_EQ(item->get_Number(&number), S_OK);
  // The first object carries the highest number, 1209 - 1.
  EXPECT_EQ(number, 1208);
  int32_t priority = -1;
  ASSERT_EQ(item->get_Priority(&priority), S_OK);
  EXPECT_EQ(priority, 2);
  ASSERT_EQ(item->put_CommunicationFlag(VARIANT_TRUE), S_OK);
  ASSERT_EQ(item->put_WriteFlag(VARIANT_TRUE), S_OK);
  ASSERT_EQ(item->put_UpdateFlag(VARIANT_TRUE), S_OK);
  VARIANT_BOOL on = VARIANT_FALSE;
  ASSERT_EQ(item->get_CommunicationFlag(&on), S_OK);
  EXPECT_EQ(on, VARIANT_TRUE);
  ASSERT_EQ(item->get_ReadFlag(&on), S_OK);
  EXPECT_EQ(on, VARIANT_FALSE);
  // Reads the row from the project itself: the three flags put through the item are there without
  // any save call, and the two flags not touched are still off.
  const auto row = project_->object(1, 1);
  EXPECT_TRUE(row->communication && row->write && row->update && !row->read && !row->transmit);
  // The sub-object comes with a reference of its own, which is released apart from the item.
  IUnknown* sub = nullptr;
  ASSERT_EQ(item->get_SubObject(&sub), S_OK);
  ASSERT_NE(sub, nullptr);
  sub->Release();
  Bstr name(BstrFromUtf8("Ballast 5"));
  ASSERT_EQ(item->put_Text(name.get()), S_OK);
  EXPECT_EQ(*project_->object(1, 1)->text, "Ballast 5");
  item->Release();
}

TEST_F(ProjectTest, ExtDataIsNullUntilWrittenThenAByteArray) {
  IDeviceExtData* ext = nullptr;
  // The extra data is a second interface of the device object, reached by QueryInterface and
  // released separately.
  ASSERT_EQ(idevice_->QueryInterface(IID_IDeviceExtData, reinterpret_cast<void**>(&ext)), S_OK);
  Bstr name(BstrFromUtf8("BlobTest"));
  platform::com::Variant read;
  ASSERT_EQ(ext->ReadExtData(name.get(), read.get()), S_OK);
  // A name never written is no error: the call gives S_OK, and the caller has to look at the
  // variant type to see that there is no data.
  EXPECT_EQ(read->vt, VT_NULL);

  VARIANT blob;
  VariantInit(&blob);
  blob.vt = VT_ARRAY | VT_UI1;
  blob.parray = SafeArrayCreateVector(VT_UI1, 0, 513);
  // The bytes repeat after 255, so index 300 holds 300 - 256 = 44.
  for (uint32_t i = 0; i < 513; ++i) blob.parray->data[i] = static_cast<uint8_t>(i);
  ASSERT_EQ(ext->WriteExtData(name.get(), blob), S_OK);
  // Frees the caller's array before reading back, so the data that returns must be the project's
  // own copy.
  VariantClear(&blob);
  ASSERT_EQ(ext->ReadExtData(name.get(), read.get()), S_OK);
  ASSERT_EQ(read->vt, VT_ARRAY | VT_UI1);
  ASSERT_EQ(read->parray->count, 513u);
  EXPECT_EQ(read->parray->lowerBound, 0);
  EXPECT_EQ(read->parray->data[300], static_cast<uint8_t>(300));
  ext->Release();
}

TEST_F(ProjectTest, ARunThatDiesLeavesTheProjectAsItWas) {
  // A real second process is needed here: in this one, destructors would end the transaction in an
  // orderly way.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::string error;
    auto p = Project::Open(path_, &error);
    // Status 3 tells a child that never got into its transaction from one that died inside it; the
    // parent accepts 0 alone.
    if (!p || !p->begin()) _exit(3);
    p->setParameterText(1, 20, std::string("changed"));
    // _exit runs no destructors and no exit handlers. Leaving normally would close the child's
    // project, and its copy of the fixture could delete the folder that the parent still uses.
    _exit(0);  // dies inside its transaction
  }
  int status = 0;
  // The child must be gone before the file is opened again, so that its locks no longer stand in
  // the way.
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0);
  std::string error;
  auto reopened = Project::Open(path_, &error);
  ASSERT_TRUE(reopened) << error;
  EXPECT_NE(*reopened->parameter(1, 20)->text, "changed");

  // The counterpart of the child's run: the same kind of change, followed by commit, has to last.
  ASSERT_TRUE(reopened->begin());
  reopened->setParameterText(1, 20, std::string("kept"));
  ASSERT_TRUE(reopened->commit());
  // Drops this connection first, so the text checked next is read through a newly opened one.
  reopened.reset();
  EXPECT_EQ(*Project::Open(path_, &error)->parameter(1, 20)->text, "kept");
}

// Files that are not projects are refused when opened, with the file named, and a missing file is
// not created by the attempt.
TEST(ProjectFile, OpenRefusesWhatIsNotAProject) {
  const std::string dir = TempDir();
  auto database = [&](const std::string& name, const char* sql) {
    std::string path = dir + "/" + name;
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sql;
    sqlite3_close(db);
    return path;
  };
  const std::string device =
      "CREATE TABLE device(id INTEGER PRIMARY KEY, name TEXT, individual_address TEXT);"
      "INSERT INTO device VALUES(1, 'KNX-DALI Gateway', '1.1.1');";
  const std::string garbage = dir + "/garbage.db";
  {
    std::ofstream f(garbage, std::ios::binary);
    for (int i = 0; i < 4096; ++i) f.put(static_cast<char>(i * 37 + 11));
  }
  const std::string cases[] = {
      dir + "/missing.db",
      garbage,
      database("tables.db", "CREATE TABLE other(x);"),
      database("device-only.db", device.c_str()),
      database("old-objects.db",
               (device + "CREATE TABLE parameter(device_id, idx, text, vt, value);"
                         "CREATE TABLE object(device_id, idx, number, text, priority);"
                         "CREATE TABLE ext_data(device_id, name, data);")
                   .c_str()),
  };
  for (const std::string& path : cases) {
    std::string error;
    EXPECT_FALSE(Project::Open(path, &error)) << path;
    EXPECT_EQ(error.rfind(path, 0), 0u) << error;
  }
  EXPECT_FALSE(std::filesystem::exists(dir + "/missing.db"));
  std::ostringstream out, err;
  EXPECT_EQ(host::ShowProject(dir + "/device-only.db", "parameters", out, err), 1);
  EXPECT_EQ(out.str(), "");
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
}

// `new` makes its file exclusively: a link planted under the name (even one to a file that does not
// exist yet) is never followed, and nothing is created where it points.
TEST(ProjectFile, CreateNeverWritesThroughALink) {
  const std::string dir = TempDir();
  // The link's target does not exist. A check that follows links would find no file here, and an
  // ordinary create would then make elsewhere.db.
  ASSERT_EQ(symlink((dir + "/elsewhere.db").c_str(), (dir + "/planted.osmer").c_str()), 0);
  std::string error;
  EXPECT_FALSE(Project::Create(dir + "/planted.osmer", "1.1.1", &error));
  EXPECT_NE(error.find("already exists"), std::string::npos) << error;
  EXPECT_FALSE(std::filesystem::exists(dir + "/elsewhere.db"));
  // The refused attempt also leaves the link itself in place.
  EXPECT_TRUE(std::filesystem::is_symlink(dir + "/planted.osmer"));
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
}

TEST(ProjectView, KeyOfTextReadsTheLeadingNumberAndNeverOverflows) {
  // As the plugin's key index reads it: negative and too large numbers are no key (-1).
  const std::pair<const char*, int> cases[] = {
      {"482 Text block 1", 482}, {"  17 Ballast 2", 17}, {"-5 odd", -1}, {"Scene", 0}, {"", 0},
      {"99999999999 x", -1},     {"-99999999999", -1},   {"1221", 1221}};
  // Leading blanks are skipped, and a text without a number gives 0, not -1. 99999999999 is above
  // 2147483647, the largest 32-bit int, so it must be caught and not wrapped into some other key.
  for (const auto& [text, key] : cases) EXPECT_EQ(host::KeyOfText(text), key) << text;
}

// The gateway as the connection reaches it, recording every access.
class RecordingLink final : public host::GatewayLink {
 public:
  // Copies the bytes, since the caller may reuse its buffer, and records the access before
  // deciding the result, so refused writes are counted too.
  host::LinkResult write(uint32_t address, const uint8_t* bytes, std::size_t n) override {
    writes.push_back({address, std::vector<uint8_t>(bytes, bytes + n)});
    return address == 0xF123 || address == 0x0060 ? host::LinkResult::Ok
                                                  : host::LinkResult::Refused;
  }
  host::LinkResult read(uint32_t address, uint8_t* bytes, std::size_t n) override {
    reads.push_back(address);
    // Fills in a rising pattern, so an 8-byte read gives 0x10 to 0x17 and both ends can be
    // checked.
    for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>(0x10 + i);
    return address == 0xF123 ? host::LinkResult::Ok : host::LinkResult::Refused;
  }
  std::vector<std::pair<uint32_t, std::vector<uint8_t>>> writes;
  std::vector<uint32_t> reads;
};

TEST(HostWindow, GivesTheProcedureThatHandsOutTheLiveConnection) {
  using namespace platform::win;
  auto link = std::make_shared<RecordingLink>();
  DeviceConnection* connection = host::NewDeviceConnection(link);
  HWND window = host::CreateHostWindow(connection);
  // The window keeps the connection alive from here on: the test gives up its own reference and
  // still gets the connection through the procedure below.
  connection->Release();
  // Registering the same text gives the same message number, which is how two sides that share
  // only the name can find each other.
  const UINT message = RegisterWindowMessage("ETS3:GETAPPPROC");
  // The message answers by the text in its last argument; an unknown text gives 0, not a
  // procedure.
  EXPECT_EQ(SendMessage(window, message, 0, reinterpret_cast<LPARAM>("Something else")), 0);
  auto procedure = reinterpret_cast<ConnectionProcedure>(
      SendMessage(window, message, 0, reinterpret_cast<LPARAM>("GetLifeDeviceConnection")));
  ASSERT_NE(procedure, nullptr);

  IDevice* anyDevice = reinterpret_cast<IDevice*>(window);  // only looked at for null
  DeviceConnection* live = nullptr;
  ASSERT_EQ(procedure(anyDevice, 0, 0, -1, &IID_DeviceConnection, reinterpret_cast<void**>(&live)),
            S_OK);
  ASSERT_NE(live, nullptr);

  uint8_t frame[8] = {0, 255, 0xFF, 0xFE, 170, 11, 153, 0};
  EXPECT_EQ(live->Write(2, 0xF123, 8, frame, 0, 0), E_FAIL);  // not open yet
  ASSERT_EQ(live->Open(), S_OK);
  EXPECT_EQ(live->Write(2, 0xF123, 8, frame, 0, 0), S_OK);
  EXPECT_EQ(live->Read(2, 0xF123, 8, frame), S_OK);
  EXPECT_EQ(frame[0], 0x10);
  EXPECT_EQ(frame[7], 0x17);
  // The link would accept address 0x0060, so this error can come only from the connection's check
  // of the first argument, made before the link is reached.
  EXPECT_EQ(live->Write(1, 0x0060, 1, frame, 0, 0), E_INVALIDARG);  // only device memory
  EXPECT_EQ(live->Read(2, 0x1234, 1, frame), host::kLinkRefused);
  int32_t value = -1;
  EXPECT_EQ(live->Query(&value), S_OK);
  // One record proves that neither the write before Open nor the one with the wrong first argument
  // reached the link. The bytes match the frame as sent, although the later Read overwrote the
  // buffer.
  ASSERT_EQ(link->writes.size(), 1u);
  EXPECT_EQ(link->writes[0].second, (std::vector<uint8_t>{0, 255, 0xFF, 0xFE, 170, 11, 153, 0}));
  live->Release();
  DestroyWindow(window);
}

// A link whose every operation ends the way it is told to, counting opens and closes.
class ScriptedLink final : public host::GatewayLink {
 public:
  // Opening has its own result, so a test can open successfully and then let the reads and writes
  // fail.
  host::LinkResult open() override {
    ++opens;
    return openResult;
  }
  void close() override { ++closes; }
  host::LinkResult write(uint32_t, const uint8_t*, std::size_t) override { return result; }
  host::LinkResult read(uint32_t, uint8_t* bytes, std::size_t n) override {
    ++reads;
    // Leaves the buffer alone on failure, so 0xAA in it shows a read that the link really
    // answered.
    if (result == host::LinkResult::Ok) std::fill(bytes, bytes + n, uint8_t{0xAA});
    return result;
  }
  host::LinkResult openResult = host::LinkResult::Ok;
  host::LinkResult result = host::LinkResult::Ok;
  int opens = 0;
  int closes = 0;
  int reads = 0;
};

// The plugin reads the window back after every write, whatever the write gave. After a failed
// write that read would give the answer to the frame before: it fails with the write's result,
// without reaching the link, and leaves the window no gateway answer looks like (so the tool
// knows that no answer was read). A write elsewhere (the programming-mode byte) leaves the
// window alone, and the next exchange is the link's again.
TEST(LiveConnection, AFailedWriteFailsTheReadOfTheSameBytes) {
  auto link = std::make_shared<ScriptedLink>();
  DeviceConnection* connection = host::NewDeviceConnection(link);
  ASSERT_EQ(connection->Open(), S_OK);
  uint8_t window[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  link->result = host::LinkResult::Refused;
  EXPECT_EQ(connection->Write(2, 0xF123, 8, window, 0, 0), host::kLinkRefused);
  link->result = host::LinkResult::Ok;
  EXPECT_EQ(connection->Read(2, 0xF123, 8, window), host::kLinkRefused);
  EXPECT_TRUE(std::equal(window, window + 8, piping::kLinkFailedWindow.begin()))
      << "the window of a read that failed";
  EXPECT_EQ(link->reads, 0);
  // Once only: the read after it is the link's.
  EXPECT_EQ(connection->Read(2, 0xF123, 8, window), S_OK);
  EXPECT_EQ(link->reads, 1);

  const uint8_t led = 0x9F;
  link->result = host::LinkResult::Timeout;
  EXPECT_EQ(connection->Write(2, 0x0060, 1, &led, 0, 0), host::kLinkTimeout);
  link->result = host::LinkResult::Ok;
  EXPECT_EQ(connection->Write(2, 0xF123, 8, window, 0, 0), S_OK);
  EXPECT_EQ(connection->Read(2, 0xF123, 8, window), S_OK);
  EXPECT_EQ(window[5], 0xAA);
  connection->Release();
}

TEST(LiveConnection, TellsTheKindOfEveryLinkFailureByItsResultCode) {
  const std::pair<host::LinkResult, HRESULT> cases[] = {
      {host::LinkResult::Ok, S_OK},
      {host::LinkResult::Timeout, host::kLinkTimeout},
      {host::LinkResult::Refused, host::kLinkRefused},
      {host::LinkResult::ProtocolError, host::kLinkProtocolError}};
  for (const auto& [result, code] : cases) {
    // A new connection for each case, because a remembered write failure must not carry over into
    // the next one.
    auto link = std::make_shared<ScriptedLink>();
    DeviceConnection* connection = host::NewDeviceConnection(link);
    ASSERT_EQ(connection->Open(), S_OK);
    link->result = result;
    uint8_t window[8] = {};
    EXPECT_EQ(connection->Write(2, 0xF123, 8, window, 0, 0), code) << host::LinkResultName(result);
    EXPECT_EQ(connection->Read(2, 0xF123, 8, window), code) << host::LinkResultName(result);
    // FAILED looks at the sign of the code, so a link error given a positive value would pass for
    // success.
    EXPECT_TRUE(code == S_OK || FAILED(code)) << "a failure must read as one to the plugin";
    connection->Release();
  }
}

TEST(LiveConnection, OpenFailsWithTheLinkAndStaysClosed) {
  const std::pair<host::LinkResult, HRESULT> cases[] = {
      {host::LinkResult::Timeout, host::kLinkTimeout},
      {host::LinkResult::Refused, host::kLinkRefused},
      {host::LinkResult::ProtocolError, host::kLinkProtocolError}};
  for (const auto& [result, code] : cases) {
    auto link = std::make_shared<ScriptedLink>();
    link->openResult = result;
    DeviceConnection* connection = host::NewDeviceConnection(link);
    EXPECT_EQ(connection->Open(), code);
    uint8_t window[8] = {};
    // Gives E_FAIL and not the link's code: the connection itself turns the write away while it is
    // closed.
    EXPECT_EQ(connection->Write(2, 0xF123, 8, window, 0, 0), E_FAIL) << "not open";
    int32_t open = -1;
    ASSERT_EQ(connection->Query(&open), S_OK);
    EXPECT_EQ(open, 0);
    // Closing a connection that never opened leaves the link alone.
    connection->Close();
    EXPECT_EQ(link->closes, 0);
    // A failed Open does not spoil the connection; the same object can be opened once the link
    // answers.
    link->openResult = host::LinkResult::Ok;
    EXPECT_EQ(connection->Open(), S_OK);
    connection->Close();
    // Two opens, the failed one and the good one, but one close, since Close reaches the link only
    // after a successful Open.
    EXPECT_EQ(link->opens, 2);
    EXPECT_EQ(link->closes, 1);
    connection->Release();
  }
}

TEST(TraceObject, WritesOnlyWhenEnabledWithTheGivenName) {
  auto settings = std::make_shared<host::TraceSettings>();
  std::vector<std::string> lines;
  settings->sink = [&](int level, const std::string& name, const std::string& text) {
    lines.push_back(std::to_string(level) + " " + name + ": " + text);
  };
  IClassFactory* factory = host::NewTraceFactory(settings);
  HostTrace* trace = nullptr;
  ASSERT_EQ(factory->CreateInstance(nullptr, IID_HostTrace, reinterpret_cast<void**>(&trace)),
            S_OK);
  TraceNaming* naming = nullptr;
  // Naming is another interface of the same trace object, so the name set here shows up in what
  // trace writes, even after naming is released.
  ASSERT_EQ(trace->QueryInterface(IID_TraceNaming, reinterpret_cast<void**>(&naming)), S_OK);
  Bstr name(BstrFromUtf8("Vandrel.MyDeviceUi.1"));
  naming->SetName(name.get());
  naming->Release();
  // Starts as true so that the false checked next must have been written by the call.
  VARIANT_BOOL on = VARIANT_TRUE;
  trace->Enabled(2, &on);
  EXPECT_EQ(on, VARIANT_FALSE);
  trace->Write(2, "dropped");
  // Changed after the trace object was made: the object reads the shared settings at each call and
  // keeps no copy of this switch.
  settings->enabled = true;
  trace->Enabled(4, &on);
  EXPECT_EQ(on, VARIANT_TRUE);
  // Byte 0xE9 is é in the 8-bit text; the sink receives it as UTF-8. That lines holds one entry
  // also proves that the earlier "dropped" was not kept.
  trace->Write(4, "caf\xE9");  // 8-bit text
  EXPECT_EQ(lines, std::vector<std::string>{"4 Vandrel.MyDeviceUi.1: café"});
  trace->Release();
  factory->Release();
}

TEST(IndividualAddress, AreaLineDevice) {
  for (const char* ok : {"1.1.1", "0.0.0", "15.15.255"}) EXPECT_TRUE(host::IsIndividualAddress(ok));
  for (const char* bad : {"", "1.1", "16.1.1", "1.16.1", "1.1.256", "1.1.1.", "a.b.c", "1..1",
                          "1.1.1 ; DROP TABLE device"})
    EXPECT_FALSE(host::IsIndividualAddress(bad)) << bad;
}

TEST(SimulatedGateway, DescribesWhatEachGearHoldsAfterTheFrames) {
  const std::string line = TempDir() + "/line.json";
  // The stream is a temporary, so the file is written out and closed at the end of this statement,
  // before the link reads it.
  std::ofstream(line) << R"({"gateway": {"latencyMs": 0},
    "gear": [{"shortAddress": 3, "deviceType": 6, "groups": [1, 15], "scenes": {"0": 254, "5": 0}},
             {"shortAddress": null}]})";
  std::string error;
  auto link = host::NewSimGatewayLink(line, &error);
  ASSERT_TRUE(link) << error;
  // ADD TO GROUP 4 for gear 3, sent as a configuration command (twice on the line).
  const uint8_t frame[8] = {0, 255, 0xFF, 0xFE, 171, 2 * 3 + 1, 96 + 4, 0};
  ASSERT_EQ(link->write(0xF123, frame, sizeof frame), host::LinkResult::Ok);
  const std::string state = link->describe();
  // The new group appears in rising order between 1 and 15, and scene 5 is listed although its
  // level is 0. The line breaks at both ends make the whole line count.
  EXPECT_NE(state.find("\ngear 3: type=6 level=254 groups=1,4,15 scenes=0:254,5:0\n"),
            std::string::npos)
      << state;
  // A gear with no short address is still described, with a dash for the address and for empty
  // lists.
  EXPECT_NE(state.find("\ngear -: type=0 level=254 groups=- scenes=-"), std::string::npos) << state;
}

TEST(SimulatedGateway, DescribesTheTestEachEmergencyUnitRuns) {
  const std::string line = TempDir() + "/emergency.json";
  std::ofstream(line) << R"({"gateway": {"latencyMs": 0},
    "gear": [{"shortAddress": 4, "deviceType": 1}, {"shortAddress": 8, "deviceType": 1},
             {"shortAddress": 2, "deviceType": 6}]})";
  std::string error;
  auto link = host::NewSimGatewayLink(line, &error);
  ASSERT_TRUE(link) << error;
  // ENABLE DEVICE TYPE 1, then START FUNCTION TEST for unit 4 as a configuration command.
  const uint8_t enable[8] = {0, 255, 0xFF, 0xFE, 170, 0xC1, 1, 0};
  // Address byte 2 * 4 + 1 = 9 reaches unit 4 alone. The enabling frame has to come directly
  // before, because in DALI it applies to the next command only.
  const uint8_t start[8] = {0, 255, 0xFF, 0xFE, 171, 2 * 4 + 1, 227, 0};
  ASSERT_EQ(link->write(0xF123, enable, sizeof enable), host::LinkResult::Ok);
  ASSERT_EQ(link->write(0xF123, start, sizeof start), host::LinkResult::Ok);
  const std::string state = link->describe();
  EXPECT_NE(state.find("\nemergency 4: test=function mode=0x10 status=0x08"), std::string::npos)
      << state;
  // Unit 8 was not addressed: it has the same status as unit 4, but no test and another mode.
  EXPECT_NE(state.find("\nemergency 8: test=none mode=0x02 status=0x08"), std::string::npos)
      << state;
  // The gear of type 6 gets no emergency line at all.
  EXPECT_EQ(state.find("emergency 2"), std::string::npos) << state;
}

}  // namespace
