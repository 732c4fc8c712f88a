#include "host/Project.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string_view>
#include <utility>

#include "common/image/ParameterKeys.h"
#include "common/image/TextBlocks.h"

namespace host {

namespace {

// One prepared statement, finalized on scope exit; or one of the project's kept statements,
// borrowed for the scope and reset (bindings cleared) on its exit.
class Statement {
 public:
  Statement(sqlite3* db, const char* sql) {
    if (sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK) stmt_ = nullptr;
  }
  explicit Statement(sqlite3_stmt* borrowed) : stmt_(borrowed), owned_(false) {}
  ~Statement() {
    if (owned_) {
      sqlite3_finalize(stmt_);
    } else if (stmt_) {
      sqlite3_reset(stmt_);
      sqlite3_clear_bindings(stmt_);
    }
  }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  explicit operator bool() const { return stmt_ != nullptr; }
  sqlite3_stmt* get() const { return stmt_; }

  Statement& bind(int i, int64_t v) {
    if (stmt_) sqlite3_bind_int64(stmt_, i, v);
    return *this;
  }
  Statement& bind(int i, const std::string& v) {
    if (stmt_) sqlite3_bind_text(stmt_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
    return *this;
  }
  Statement& bind(int i, const std::optional<std::string>& v) {
    if (!stmt_) return *this;
    if (v) return bind(i, *v);
    sqlite3_bind_null(stmt_, i);
    return *this;
  }
  Statement& bindBlob(int i, const std::vector<uint8_t>& v) {
    if (!stmt_) return *this;
    // An empty blob stays a blob (a null pointer would bind NULL).
    if (v.empty())
      sqlite3_bind_zeroblob(stmt_, i, 0);
    else
      sqlite3_bind_blob(stmt_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
    return *this;
  }
  Statement& bindNull(int i) {
    if (stmt_) sqlite3_bind_null(stmt_, i);
    return *this;
  }
  int step() { return stmt_ ? sqlite3_step(stmt_) : SQLITE_ERROR; }
  bool done() { return step() == SQLITE_DONE; }
  void reset() {
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
  }
  int64_t integer(int col) const { return sqlite3_column_int64(stmt_, col); }
  bool isNull(int col) const { return sqlite3_column_type(stmt_, col) == SQLITE_NULL; }
  std::string text(int col) const {
    const auto* p = sqlite3_column_text(stmt_, col);
    return p ? std::string(reinterpret_cast<const char*>(p),
                           static_cast<std::size_t>(sqlite3_column_bytes(stmt_, col)))
             : std::string();
  }
  std::optional<std::string> optText(int col) const {
    if (isNull(col)) return std::nullopt;
    return text(col);
  }

 private:
  sqlite3_stmt* stmt_ = nullptr;
  bool owned_ = true;
};

// The project's tables, as `Create` makes them. A file is taken as a project only when its schema
// holds exactly these (and the indexes SQLite makes for their keys): the statements are compared
// with the ones in the file, so no constraint, default, generated column or collation of
// someone else's making comes along.
struct TableLayout {
  const char* name;
  const char* sql;
};
constexpr TableLayout kTables[] = {
    {"device",
     "CREATE TABLE device(id INTEGER PRIMARY KEY, name TEXT NOT NULL, individual_address TEXT NOT "
     "NULL)"},
    {"parameter",
     "CREATE TABLE parameter(device_id INTEGER NOT NULL, idx INTEGER NOT NULL, text TEXT,\n"
     "  vt INTEGER NOT NULL, value, PRIMARY KEY(device_id, idx))"},
    {"object",
     "CREATE TABLE object(device_id INTEGER NOT NULL, idx INTEGER NOT NULL, number INTEGER NOT "
     "NULL,\n  text TEXT, priority INTEGER NOT NULL, communication INTEGER NOT NULL, read INTEGER "
     "NOT NULL,\n  write INTEGER NOT NULL, transmit INTEGER NOT NULL, \"update\" INTEGER NOT "
     "NULL,\n"
     "  PRIMARY KEY(device_id, idx))"},
    {"ext_data",
     "CREATE TABLE ext_data(device_id INTEGER NOT NULL, name TEXT NOT NULL, data BLOB,\n"
     "  PRIMARY KEY(device_id, name))"},
};

// Tables SQLite makes by itself in any database: the statistics of ANALYZE (an administrator's
// routine; stat4 from builds that keep samples) and the counters of AUTOINCREMENT. They are allowed
// in a project as SQLite writes them, and never read as the project's.
constexpr TableLayout kSqliteTables[] = {
    {"sqlite_stat1", "CREATE TABLE sqlite_stat1(tbl,idx,stat)"},
    {"sqlite_stat4", "CREATE TABLE sqlite_stat4(tbl,idx,neq,nlt,ndlt,sample)"},
    {"sqlite_sequence", "CREATE TABLE sqlite_sequence(name,seq)"},
};

// What a project holds at most. The gateway's application program has 1221 parameters and 1209
// objects and the plugin's tables take 2047; a text block is about 2048 characters and a block
// slot takes 65000 (up to three bytes each in UTF-8); the test blob is 513 bytes. Past these a file
// is refused when it is opened, before anything reads it.
constexpr int64_t kMaxFileBytes = int64_t{64} << 20;
constexpr int64_t kMaxRowsPerTable = 8192;
constexpr int64_t kMaxValueBytes = 256 << 10;
// SQLite's own limit on any one text or blob, read or written: well above what a project holds,
// far below what would exhaust memory.
constexpr int kLengthLimit = 1 << 20;
// The whole of SQLite's memory in this process.
constexpr int64_t kHeapLimitBytes = int64_t{256} << 20;

// The sixteen text-block parameters, in the order the application program lists them.
constexpr const auto& kTextBlockKeys = stored::kTextBlockIds;
constexpr int kParameterKeys = 1221;
constexpr int kObjectNumbers = 1209;  // numbers 0..1208, keys 1..1209

std::string SlotName(int s) {
  return s < stored::kDeviceSlots ? "Ballast " + std::to_string(s)
                                  : "Group " + std::to_string(s - stored::kDeviceSlots);
}

// What a key stands for in the gateway's application program: the keys the projection sets.
std::string RoleOfKey(int key) {
  using namespace stored;
  if (key >= SlotKey(0, 0) && key < kSceneKey)
    return SlotName((key - kFirstSlotKey) / kSlotEntries) + " function " +
           std::to_string((key - kFirstSlotKey) % kSlotEntries + 1);
  if (key == kSceneKey) return "Scene";
  if (key >= kFirstEmergencyKey && key < kFirstStatusKey)
    return "Emergency " + std::to_string((key - kFirstEmergencyKey) / kEmergencyEntries) +
           " function " + std::to_string((key - kFirstEmergencyKey) % kEmergencyEntries + 1);
  if (key >= kFirstStatusKey && key <= StatusKey(kSlotCount - 1))
    return SlotName(key - kFirstStatusKey) + " status";
  return "Reserved";
}

// Whitespace runs as one blank, so a statement compares by its words.
std::string Collapsed(std::string_view sql) {
  std::string out;
  bool blank = false;
  for (char c : sql) {
    if (c == ' ' || c == '\n' || c == '\t' || c == '\r') {
      blank = !out.empty();
      continue;
    }
    if (blank) out += ' ';
    blank = false;
    out += c;
  }
  return out;
}

// A project file is someone else's work: nothing in it may run inside the host. SQLite's
// defensive mode keeps the file's own structures from being written by statements, an untrusted
// schema calls no function with side effects, triggers and views do not run at all (the schema
// check refuses them too), and the limits keep one statement or one value from taking the
// machine's memory or time.
void Harden(sqlite3* db) {
  static const bool heapLimited = (sqlite3_hard_heap_limit64(kHeapLimitBytes), true);
  (void)heapLimited;
  sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
  sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
  sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
  sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_VIEW, 0, nullptr);
  sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
  static constexpr std::pair<int, int> kLimits[] = {
      {SQLITE_LIMIT_LENGTH, kLengthLimit},
      {SQLITE_LIMIT_SQL_LENGTH, 100000},
      {SQLITE_LIMIT_COLUMN, 100},
      {SQLITE_LIMIT_EXPR_DEPTH, 100},
      {SQLITE_LIMIT_COMPOUND_SELECT, 8},
      {SQLITE_LIMIT_VDBE_OP, 50000},
      {SQLITE_LIMIT_FUNCTION_ARG, 8},
      {SQLITE_LIMIT_ATTACHED, 0},
      {SQLITE_LIMIT_LIKE_PATTERN_LENGTH, 100},
      {SQLITE_LIMIT_VARIABLE_NUMBER, 32},
      {SQLITE_LIMIT_TRIGGER_DEPTH, 1},
      {SQLITE_LIMIT_WORKER_THREADS, 0},
  };
  for (const auto& [limit, value] : kLimits) sqlite3_limit(db, limit, value);
}

// Where the project file is: its folder with every link in it resolved (projects are often kept
// in a folder reached through a link), the file's own name as given. Only the file itself must
// not be a link, and SQLite refuses a link anywhere in a name it is given to open without
// following links; the journal and the log it keeps beside the file go to the same folder.
std::string FileInItsFolder(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "."
                             : slash == 0               ? "/"
                                                        : path.substr(0, slash);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (name.empty() || name == "." || name == "..") return path;
  char resolved[PATH_MAX];
  if (!realpath(folder.c_str(), resolved)) return path;
  const std::string dir = resolved;
  return (dir == "/" ? dir : dir + "/") + name;
}

// The size of a file beside the project (its journal, its log), or -1 when there is none.
int64_t SizeOf(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0 ? static_cast<int64_t>(st.st_size) : -1;
}

// The project keeps a write-ahead log beside it (an administrator set `journal_mode=WAL`): the
// file's header says so.
bool InWalMode(const std::string& file) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  unsigned char header[20] = {};
  const ssize_t n = ::pread(fd, header, sizeof header, 0);
  ::close(fd);
  static constexpr char kMagic[] = "SQLite format 3";  // with its terminator, 16 bytes
  return n == static_cast<ssize_t>(sizeof header) &&
         std::memcmp(header, kMagic, sizeof kMagic) == 0 && header[18] == 2 && header[19] == 2;
}
// A log shorter than its header holds no change.
constexpr int64_t kWalHeaderBytes = 32;

// `file` as an SQLite URI that opens it as a file nobody changes while it is read: no lock, no
// shared-memory file and no log made beside it.
std::string ImmutableUri(const std::string& file) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string uri = "file:";
  for (const char c : file) {
    const auto b = static_cast<unsigned char>(c);
    if (std::isalnum(b) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
      uri += c;
    } else {
      uri += '%';
      uri += kHex[b >> 4];
      uri += kHex[b & 0xF];
    }
  }
  return uri + "?immutable=1";
}

std::string NeedsRecoveryOfJournal(const std::string& path) {
  return "the project needs recovery: a program writing it ended before it finished and left its "
         "journal (" +
         path + "-journal); `etshost run " + path +
         "` recovers it, dropping what that program had not finished";
}
std::string NeedsRecoveryOfLog(const std::string& path) {
  return "the project needs recovery: changes in its write-ahead log (" + path +
         "-wal) are not in the file yet; `etshost run " + path +
         "` recovers it, keeping the changes that were finished";
}
std::string InUse() {
  return "the project is in use by another run or program (database is locked); end that first, "
         "then try again";
}

// Why SQLite could not read the file, in words an installer can act on.
std::string WhyNotReadable(sqlite3* db, const std::string& path) {
  switch (sqlite3_extended_errcode(db)) {
    case SQLITE_READONLY_ROLLBACK:
      return NeedsRecoveryOfJournal(path);
    case SQLITE_READONLY_RECOVERY:
    case SQLITE_READONLY_CANTINIT:
    case SQLITE_READONLY_CANTLOCK:
      return NeedsRecoveryOfLog(path);
    case SQLITE_BUSY:
    case SQLITE_BUSY_RECOVERY:
    case SQLITE_BUSY_SNAPSHOT:
      return InUse();
    default:
      return std::string("not a project (") + sqlite3_errmsg(db) + ")";
  }
}

// The file itself: a regular file, not reached through a link, and not larger than a project.
bool CheckFile(const std::string& file, const std::string& path, struct stat* st,
               std::string* error) {
  if (lstat(file.c_str(), st) != 0) {
    if (error) *error = path + ": cannot be opened (" + std::strerror(errno) + ")";
    return false;
  }
  if (S_ISLNK(st->st_mode)) {
    if (error) *error = path + ": is a link; open the project file itself";
    return false;
  }
  if (!S_ISREG(st->st_mode)) {
    if (error) *error = path + ": not a project (not a regular file)";
    return false;
  }
  if (st->st_size > kMaxFileBytes) {
    if (error)
      *error = path + ": not a project (" + std::to_string(st->st_size) +
               " bytes; a project holds at most " + std::to_string(kMaxFileBytes >> 20) + " MiB)";
    return false;
  }
  return true;
}

// The schema holds the project's four tables, exactly as `Create` makes them, the indexes of
// their keys and the tables SQLite makes by itself; anything else (a trigger, a view, a virtual
// table, a table or index of its own) was put there by someone else, and the file is refused before
// anything in it can run.
bool CheckSchema(sqlite3* db, const std::string& path, std::string* error) {
  auto refuse = [&](const std::string& why) {
    if (error) *error = path + ": " + why;
    return false;
  };
  // The first read of the file: where SQLite finds a journal or a log left by a writer.
  Statement schema(db, "SELECT type, name, tbl_name, sql FROM sqlite_schema");
  if (!schema) return refuse(WhyNotReadable(db, path));
  bool seen[std::size(kTables)] = {};
  int rc = SQLITE_ROW;
  while ((rc = schema.step()) == SQLITE_ROW) {
    const std::string type = schema.text(0), name = schema.text(1), table = schema.text(2);
    const std::string sql = Collapsed(schema.text(3));
    const TableLayout* own = nullptr;
    for (const TableLayout& t : kTables)
      if (table == t.name) own = &t;
    if (type == "table" && own && name == own->name) {
      if (sql != Collapsed(own->sql))
        return refuse("not a project (its table '" + name +
                      "' is not laid out as a project's; the file is refused and nothing in it "
                      "was run)");
      seen[own - kTables] = true;
      continue;
    }
    // SQLite's own index of a table's key has no statement of its own.
    if (type == "index" && own && schema.isNull(3) && name.rfind("sqlite_autoindex_", 0) == 0)
      continue;
    if (type == "table") {
      const auto sqlite = std::find_if(std::begin(kSqliteTables), std::end(kSqliteTables),
                                       [&](const TableLayout& t) { return name == t.name; });
      if (sqlite != std::end(kSqliteTables)) {
        if (sql == Collapsed(sqlite->sql)) continue;
        return refuse("not a project (its table '" + name +
                      "' is not laid out as SQLite makes it; the file is refused and nothing in it "
                      "was run)");
      }
    }
    std::string what = type;
    if (type == "table" && sql.rfind("CREATE VIRTUAL TABLE", 0) == 0) what = "virtual table";
    const char* article = what == "index" ? "an " : "a ";
    return refuse(std::string("the project holds ") + article + what + " '" + name +
                  "', which a project never has; the file is refused and nothing in it was run");
  }
  if (rc != SQLITE_DONE) return refuse(WhyNotReadable(db, path));
  for (std::size_t i = 0; i < std::size(kTables); ++i)
    if (!seen[i]) return refuse(std::string("not a project (no table '") + kTables[i].name + "')");
  return true;
}

// Rows per table and the size of every stored text and blob, before anything reads them.
bool CheckSizes(sqlite3* db, const std::string& path, std::string* error) {
  // Every column that holds a text or a blob, by table (the sizes as stored, in bytes).
  static constexpr const char* kSql[] = {
      "SELECT count(*), max(max(ifnull(length(CAST(name AS BLOB)), 0), "
      "ifnull(length(CAST(individual_address AS BLOB)), 0))) FROM device",
      "SELECT count(*), max(max(ifnull(length(CAST(text AS BLOB)), 0), "
      "ifnull(length(CAST(value AS BLOB)), 0))) FROM parameter",
      "SELECT count(*), max(ifnull(length(CAST(text AS BLOB)), 0)) FROM object",
      "SELECT count(*), max(max(ifnull(length(CAST(name AS BLOB)), 0), "
      "ifnull(length(CAST(data AS BLOB)), 0))) FROM ext_data",
  };
  static_assert(std::size(kSql) == std::size(kTables));
  for (std::size_t i = 0; i < std::size(kSql); ++i) {
    const std::string table = kTables[i].name;
    Statement s(db, kSql[i]);
    const int rc = s.step();
    if (rc == SQLITE_TOOBIG || (rc != SQLITE_ROW && sqlite3_errcode(db) == SQLITE_TOOBIG)) {
      if (error)
        *error = path + ": not a project (a text or blob in its table '" + table +
                 "' is larger than a project holds, " + std::to_string(kMaxValueBytes >> 10) +
                 " KiB at most)";
      return false;
    }
    if (rc != SQLITE_ROW) {
      if (error) *error = path + ": " + WhyNotReadable(db, path);
      return false;
    }
    if (s.integer(0) > kMaxRowsPerTable) {
      if (error)
        *error = path + ": not a project (" + std::to_string(s.integer(0)) +
                 " rows in its table '" + table + "'; a project holds at most " +
                 std::to_string(kMaxRowsPerTable) + ")";
      return false;
    }
    if (s.integer(1) > kMaxValueBytes) {
      if (error)
        *error = path + ": not a project (a text or blob of " + std::to_string(s.integer(1)) +
                 " bytes in its table '" + table + "'; a project holds " +
                 std::to_string(kMaxValueBytes >> 10) + " KiB at most)";
      return false;
    }
  }
  return true;
}

}  // namespace

bool Project::IsTextBlockKey(int key) {
  return stored::IsTextBlockId(key);
}

std::string Project::ParameterText(int key) {
  for (std::size_t i = 0; i < kTextBlockKeys.size(); ++i)
    if (kTextBlockKeys[i] == key)
      return std::to_string(key) + " Text block " + std::to_string(i + 1);
  return std::to_string(key) + " " + RoleOfKey(key);
}

std::string Project::ObjectText(int number) {
  return RoleOfKey(number + 1);
}

std::unique_ptr<Project> Project::Create(const std::string& path, const std::string& address,
                                         std::string* error) {
  // Made here, exclusively and never through a link, so an existing file (or a link planted
  // under the name) is never written. SQLite opens the file made, by its full name (a bare
  // ":memory:" would be a database in memory, and the file made would stay empty).
  const std::string file = FileInItsFolder(path);
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) {
    if (error)
      *error = path + (errno == EEXIST
                           ? std::string(": already exists")
                           : ": cannot be created (" + std::string(std::strerror(errno)) + ")");
    return nullptr;
  }
  ::close(fd);
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW, nullptr) !=
      SQLITE_OK) {
    if (error)
      *error = path + ": cannot be created (" + (db ? sqlite3_errmsg(db) : "no memory") + ")";
    sqlite3_close(db);
    unlink(file.c_str());
    return nullptr;
  }
  Harden(db);
  std::unique_ptr<Project> p(new Project(db));
  auto failed = [&](const char* what) {
    if (error) *error = path + ": cannot be created (" + what + ": " + sqlite3_errmsg(db) + ")";
    p->rollback();
    p.reset();
    unlink(file.c_str());
    return nullptr;
  };
  if (!p->begin()) return failed("schema");
  for (const TableLayout& t : kTables)
    if (!p->exec(t.sql)) return failed("schema");
  Statement dev(db, "INSERT INTO device(id, name, individual_address) VALUES(1, ?, ?)");
  if (!dev.bind(1, std::string("KNX-DALI Gateway")).bind(2, address).done())
    return failed("device");

  Statement par(db, "INSERT INTO parameter(device_id, idx, text, vt, value) VALUES(1, ?, ?, ?, ?)");
  if (!par) return failed("parameter");
  int idx = 1;
  auto addParameter = [&](int key) {
    par.reset();
    par.bind(1, idx++).bind(2, ParameterText(key));
    if (IsTextBlockKey(key))
      par.bind(3, static_cast<int64_t>(ValueType::Text)).bind(4, std::string());
    else
      par.bind(3, static_cast<int64_t>(ValueType::I4)).bind(4, int64_t{0});
    return par.done();
  };
  for (int key : kTextBlockKeys)
    if (!addParameter(key)) return failed("parameter");
  for (int key = 1; key <= kParameterKeys; ++key)
    if (!IsTextBlockKey(key) && !addParameter(key)) return failed("parameter");

  Statement obj(db,
                "INSERT INTO object(device_id, idx, number, text, priority, communication, read, "
                "write, transmit, \"update\") VALUES(1, ?, ?, ?, 2, 0, 0, 0, 0, 0)");
  if (!obj) return failed("object");
  idx = 1;
  for (int number = kObjectNumbers - 1; number >= 0; --number) {
    obj.reset();
    if (!obj.bind(1, idx++).bind(2, number).bind(3, ObjectText(number)).done())
      return failed("object");
  }
  if (!p->commit()) return failed("commit");
  return p;
}

std::unique_ptr<Project> Project::Open(const std::string& path, std::string* error, Access access) {
  const std::string file = FileInItsFolder(path);
  struct stat before {};
  if (!CheckFile(file, path, &before, error)) return nullptr;
  std::string name = file;
  int flags = (access == Access::ReadOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE) |
              SQLITE_OPEN_NOFOLLOW;
  // Reading a project that keeps a write-ahead log makes the log and its shared-memory index
  // beside it, and a reader cannot remove them again. A project whose log holds nothing is all in
  // the file and is read as a file nobody changes; one whose log holds changes is read with the
  // index that is there, or, without one, needs a run to take the changes in.
  if (access == Access::ReadOnly && InWalMode(file)) {
    if (SizeOf(file + "-wal") < kWalHeaderBytes) {
      name = ImmutableUri(file);
      flags |= SQLITE_OPEN_URI;
    } else if (SizeOf(file + "-shm") < 0) {
      if (error) *error = path + ": " + NeedsRecoveryOfLog(path);
      return nullptr;
    }
  }
  const bool journalBefore = SizeOf(file + "-journal") > 0;
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(name.c_str(), &db, flags, nullptr) != SQLITE_OK) {
    if (error)
      *error = path + ": cannot be opened (" + (db ? sqlite3_errmsg(db) : "no memory") + ")";
    sqlite3_close(db);
    return nullptr;
  }
  Harden(db);
  sqlite3_busy_timeout(db, 2000);
  std::unique_ptr<Project> p(new Project(db));
  // The file opened is the one looked at (not swapped for another in between).
  struct stat after {};
  if (lstat(file.c_str(), &after) != 0 || after.st_dev != before.st_dev ||
      after.st_ino != before.st_ino || !S_ISREG(after.st_mode)) {
    if (error) *error = path + ": changed while it was opened";
    return nullptr;
  }
  // The schema first: SQLite's integrity check evaluates a table's constraints.
  if (!CheckSchema(db, path, error)) return nullptr;
  // A journal left by a writer that ended before it finished was rolled back by the first read.
  p->recovered_ = journalBefore && SizeOf(file + "-journal") < 0;
  // Damaged pages would otherwise surface only at the end of a run, at its save, and the
  // installer's work would be lost.
  Statement integrity(db, "PRAGMA integrity_check(1)");
  const int checked = integrity.step();
  if (checked != SQLITE_ROW || integrity.text(0) != "ok") {
    std::string why = checked == SQLITE_ROW ? integrity.text(0) : std::string(sqlite3_errmsg(db));
    for (char& c : why)
      if (c == '\n') c = ' ';  // one line on the terminal
    if (error) *error = path + ": the project is damaged (" + why + ")";
    return nullptr;
  }
  if (!CheckSizes(db, path, error)) return nullptr;
  return p;
}

std::unique_ptr<Project> Project::OpenForRun(const std::string& path, std::string* error) {
  auto p = Open(path, error);
  if (!p) return nullptr;
  // SQLite falls back to reading a file it may not write: a run on it would end as if it had
  // stored its work.
  if (sqlite3_db_readonly(p->db_, "main") == 1) {
    if (error) *error = path + ": the project is read-only; the run's changes could not be kept";
    return nullptr;
  }
  // The first page a transaction changes makes the journal beside the file: change one and roll
  // it back, so a folder where no journal can be made is found now and not at the end of the run.
  // (A row updated to its own value changes no page; the header's user version is a page change
  // that touches no table.)
  int64_t version = 0;
  {
    Statement read(p->db_, "PRAGMA user_version");
    if (read.step() == SQLITE_ROW) version = read.integer(0);
  }
  const std::string probe = "PRAGMA user_version = " + std::to_string((version + 1) & 0x7FFFFFFF);
  const bool tried = p->begin() && p->exec(probe.c_str());
  const bool busy = !tried && (sqlite3_errcode(p->db_) & 0xFF) == SQLITE_BUSY;
  const std::string why = tried ? std::string() : p->lastError();
  p->rollback();
  if (busy) {
    // Another run holds the project: its changes, not this run's, are the ones to keep.
    if (error) *error = path + ": " + InUse();
    return nullptr;
  }
  if (!tried) {
    if (error) *error = path + ": the project cannot be written (" + why + ")";
    return nullptr;
  }
  return p;
}

Project::~Project() {
  if (inTransaction_) rollback();
  for (auto& [sql, stmt] : statements_) sqlite3_finalize(stmt);
  sqlite3_close_v2(db_);
}

sqlite3_stmt* Project::prepared(const char* sql) {
  // The plugin reads and writes item by item, thousands of times per run: each statement is
  // prepared once per project and kept.
  auto it = statements_.find(sql);
  if (it != statements_.end()) return it->second;
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db_, sql, -1, &stmt, nullptr) != SQLITE_OK) {
    sqlite3_finalize(stmt);
    return nullptr;
  }
  statements_.emplace(sql, stmt);
  return stmt;
}

bool Project::exec(const char* sql) {
  char* message = nullptr;
  const bool ok = sqlite3_exec(db_, sql, nullptr, nullptr, &message) == SQLITE_OK;
  if (!ok) lastError_ = message ? message : "error";
  sqlite3_free(message);
  return ok;
}

bool Project::fail(const char* what) {
  lastError_ = std::string(what) + ": " + sqlite3_errmsg(db_);
  return false;
}

bool Project::writable(const char* what) {
  if (!inTransaction_) return true;
  if (runFailure_.empty() && sqlite3_get_autocommit(db_))
    runFailure_ = std::string(what) + ": the run's transaction was ended by the database";
  return runFailure_.empty();
}

bool Project::wrote(const char* what, bool ok) {
  if (!ok) {
    fail(what);
    if (inTransaction_ && runFailure_.empty()) runFailure_ = lastError_;
    return false;
  }
  // SQLite may roll a whole transaction back on a full disk or an I/O error even when the
  // statement that noticed it reports only its own failure; any later write would then be
  // committed on its own.
  if (inTransaction_ && runFailure_.empty() && sqlite3_get_autocommit(db_))
    runFailure_ = std::string(what) + ": the run's transaction was ended by the database";
  return true;
}

bool Project::begin() {
  if (inTransaction_) return true;
  runFailure_.clear();
  inTransaction_ = exec("BEGIN IMMEDIATE");
  return inTransaction_;
}

bool Project::commit() {
  if (!inTransaction_) return true;
  if (!runFailure_.empty() || sqlite3_get_autocommit(db_)) {
    lastError_ =
        runFailure_.empty() ? "the run's transaction was ended by the database" : runFailure_;
    rollback();
    return false;
  }
  if (exec("COMMIT")) {
    inTransaction_ = false;
    return true;
  }
  const std::string why = lastError_;
  rollback();
  lastError_ = why;
  return false;
}

bool Project::rollback() {
  if (!inTransaction_) return true;
  inTransaction_ = false;
  // A transaction SQLite already rolled back has nothing left to undo.
  if (sqlite3_get_autocommit(db_)) return true;
  return exec("ROLLBACK");
}

std::optional<Project::Device> Project::firstDevice() {
  Statement s(db_, "SELECT id, name, individual_address FROM device ORDER BY id LIMIT 1");
  if (s.step() != SQLITE_ROW) return std::nullopt;
  return Device{s.integer(0), s.text(1), s.text(2)};
}

int32_t Project::parameterCount(int64_t device) {
  Statement s(prepared("SELECT count(*) FROM parameter WHERE device_id = ?"));
  return s.bind(1, device).step() == SQLITE_ROW ? static_cast<int32_t>(s.integer(0)) : 0;
}

bool Project::hasParameter(int64_t device, int32_t idx) {
  Statement s(prepared("SELECT 1 FROM parameter WHERE device_id = ? AND idx = ?"));
  return s.bind(1, device).bind(2, idx).step() == SQLITE_ROW;
}

std::optional<ParameterRow> Project::parameter(int64_t device, int32_t idx) {
  Statement s(prepared("SELECT text, vt, value FROM parameter WHERE device_id = ? AND idx = ?"));
  if (s.bind(1, device).bind(2, idx).step() != SQLITE_ROW) return std::nullopt;
  ParameterRow row;
  row.text = s.optText(0);
  const int vt = static_cast<int>(s.integer(1));
  switch (vt) {
    case static_cast<int>(ValueType::I4):
    case static_cast<int>(ValueType::I1):
      row.type = static_cast<ValueType>(vt);
      row.number = static_cast<int32_t>(s.integer(2));
      break;
    case static_cast<int>(ValueType::Text):
      row.type = ValueType::Text;
      row.string = s.text(2);
      break;
    default:
      row.type = ValueType::Null;
  }
  return row;
}

bool Project::setParameterText(int64_t device, int32_t idx,
                               const std::optional<std::string>& text) {
  if (!writable("parameter text")) return false;
  Statement s(prepared("UPDATE parameter SET text = ? WHERE device_id = ? AND idx = ?"));
  if (!wrote("parameter text", s.bind(1, text).bind(2, device).bind(3, idx).done())) return false;
  return sqlite3_changes(db_) == 1;
}

bool Project::setParameterValue(int64_t device, int32_t idx, const ParameterRow& v) {
  if (!writable("parameter value")) return false;
  Statement s(prepared("UPDATE parameter SET vt = ?, value = ? WHERE device_id = ? AND idx = ?"));
  s.bind(1, static_cast<int64_t>(v.type));
  switch (v.type) {
    case ValueType::I4:
    case ValueType::I1:
      s.bind(2, int64_t{v.number});
      break;
    case ValueType::Text:
      s.bind(2, v.string);
      break;
    case ValueType::Null:
      s.bindNull(2);
      break;
  }
  if (!wrote("parameter value", s.bind(3, device).bind(4, idx).done())) return false;
  return sqlite3_changes(db_) == 1;
}

int32_t Project::objectCount(int64_t device) {
  Statement s(prepared("SELECT count(*) FROM object WHERE device_id = ?"));
  return s.bind(1, device).step() == SQLITE_ROW ? static_cast<int32_t>(s.integer(0)) : 0;
}

bool Project::hasObject(int64_t device, int32_t idx) {
  Statement s(prepared("SELECT 1 FROM object WHERE device_id = ? AND idx = ?"));
  return s.bind(1, device).bind(2, idx).step() == SQLITE_ROW;
}

std::optional<ObjectRow> Project::object(int64_t device, int32_t idx) {
  Statement s(
      prepared("SELECT number, text, priority, communication, read, write, transmit, \"update\" "
               "FROM object WHERE device_id = ? AND idx = ?"));
  if (s.bind(1, device).bind(2, idx).step() != SQLITE_ROW) return std::nullopt;
  ObjectRow row;
  row.number = static_cast<int>(s.integer(0));
  row.text = s.optText(1);
  row.priority = static_cast<int>(s.integer(2));
  row.communication = s.integer(3) != 0;
  row.read = s.integer(4) != 0;
  row.write = s.integer(5) != 0;
  row.transmit = s.integer(6) != 0;
  row.update = s.integer(7) != 0;
  return row;
}

bool Project::setObjectText(int64_t device, int32_t idx, const std::optional<std::string>& text) {
  if (!writable("object text")) return false;
  Statement s(prepared("UPDATE object SET text = ? WHERE device_id = ? AND idx = ?"));
  if (!wrote("object text", s.bind(1, text).bind(2, device).bind(3, idx).done())) return false;
  return sqlite3_changes(db_) == 1;
}

bool Project::setObjectFlag(int64_t device, int32_t idx, ObjectFlag flag, bool on) {
  // Column names cannot be bound: one fixed statement per flag.
  static constexpr const char* kSql[] = {
      "UPDATE object SET communication = ? WHERE device_id = ? AND idx = ?",
      "UPDATE object SET read = ? WHERE device_id = ? AND idx = ?",
      "UPDATE object SET write = ? WHERE device_id = ? AND idx = ?",
      "UPDATE object SET transmit = ? WHERE device_id = ? AND idx = ?",
      "UPDATE object SET \"update\" = ? WHERE device_id = ? AND idx = ?",
  };
  if (!writable("object flag")) return false;
  Statement s(prepared(kSql[static_cast<int>(flag)]));
  if (!wrote("object flag", s.bind(1, int64_t{on ? 1 : 0}).bind(2, device).bind(3, idx).done()))
    return false;
  return sqlite3_changes(db_) == 1;
}

std::optional<std::vector<uint8_t>> Project::extData(int64_t device, const std::string& name) {
  Statement s(db_, "SELECT data FROM ext_data WHERE device_id = ? AND name = ?");
  if (s.bind(1, device).bind(2, name).step() != SQLITE_ROW || s.isNull(0)) return std::nullopt;
  const auto* p = static_cast<const uint8_t*>(sqlite3_column_blob(s.get(), 0));
  const int n = sqlite3_column_bytes(s.get(), 0);
  return std::vector<uint8_t>(p, p + (p ? n : 0));
}

bool Project::setExtData(int64_t device, const std::string& name,
                         const std::optional<std::vector<uint8_t>>& data) {
  if (!writable("ext data")) return false;
  Statement s(db_,
              "INSERT INTO ext_data(device_id, name, data) VALUES(?, ?, ?) "
              "ON CONFLICT(device_id, name) DO UPDATE SET data = excluded.data");
  s.bind(1, device).bind(2, name);
  if (data)
    s.bindBlob(3, *data);
  else
    s.bindNull(3);
  return wrote("ext data", s.done());
}

}  // namespace host
