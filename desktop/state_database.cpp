/*
 * Wraps SQLite handles in owning objects and keeps one state database usable on disk.
 * StateDatabaseFile::run calls open, which clears the path, creates the file and, in one write
 * transaction, makes and fills the tables while user_version is still 0; later calls reuse the
 * open connection. When an error passes isUnusableDatabase, recover closes the connection and
 * moves the file aside, and run calls open again for a fresh one. A false from moveAside or
 * moveAsideLogged leaves the cause in errno, so callers must read it before another call can
 * change it.
 */
#include "desktop/state_database.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <limits>

#include "core/utc_timestamp.h"
#include "base/file_descriptor.h"
#include "base/small_file.h"
#include "base/system_error.h"

namespace tessary {
namespace {

namespace fs = std::filesystem;

constexpr int kBusyMilliseconds = 10'000;

class SqliteCategory final : public std::error_category {
 public:
  const char* name() const noexcept override { return "sqlite"; }
  std::string message(int code) const override { return sqlite3_errstr(code); }
};

void check(int code, sqlite3* database, const char* what) {
  if (code == SQLITE_OK || code == SQLITE_ROW || code == SQLITE_DONE) return;
  std::string message = what;
  if (database != nullptr) message.append(": ").append(sqlite3_errmsg(database));
  throwSqliteError(code, message);
}

[[noreturn]] void throwPathError(int error, const std::string& what, const fs::path& path) {
  throwSystemError(error, what + " " + path.string());
}

// The name of the write-ahead log and the shared-memory index beside a database.
fs::path beside(const fs::path& file, std::string_view suffix) {
  return fs::path(file.string() + std::string(suffix));
}

}  // namespace

// One instance serves the whole program: error categories compare by address, and
// isUnusableDatabase compares against this one.
const std::error_category& sqliteCategory() {
  static const SqliteCategory category;
  return category;
}

void throwSqliteError(int code, const std::string& what) {
  // The low byte of an extended result code is its primary code: SQLITE_BUSY_SNAPSHOT, 517,
  // becomes 517 - 512 = 5, SQLITE_BUSY. That is why isUnusableDatabase can list primary codes
  // only.
  throw std::system_error(code & 0xFF, sqliteCategory(), what);
}

bool moveAside(const fs::path& path, std::string_view suffix) {
  const std::string base = path.string() + std::string(suffix) + utcTimestamp();
  for (int attempt = 1; attempt <= 100; ++attempt) {
    const std::string name = attempt == 1 ? base : base + "-" + std::to_string(attempt);
    struct stat status {};
    // lstat rather than stat, so that a dangling link also counts as a taken name. The second try
    // adds "-2"; when "-100" is taken too, the result is EEXIST.
    if (::lstat(name.c_str(), &status) == 0) continue;
    if (errno != ENOENT) return false;
    return ::rename(path.c_str(), name.c_str()) == 0;
  }
  errno = EEXIST;
  return false;
}

// --- Statements -------------------------------------------------------------------------

SqliteStatement::SqliteStatement(sqlite3* database, std::string_view sql) {
  check(sqlite3_prepare_v2(database, sql.data(), static_cast<int>(sql.size()), &statement_,
                           nullptr),
        database, "cannot prepare a statement");
}

SqliteStatement::~SqliteStatement() { sqlite3_finalize(statement_); }

// The returned reference lets binds be chained. SQLite refuses a bind on a statement that was
// stepped and not reset, so a statement used again must go through reset or run first.
SqliteStatement& SqliteStatement::bind(int index, std::int64_t value) {
  check(sqlite3_bind_int64(statement_, index, value), sqlite3_db_handle(statement_), "cannot bind");
  return *this;
}

SqliteStatement& SqliteStatement::bind(int index, double value) {
  check(sqlite3_bind_double(statement_, index, value), sqlite3_db_handle(statement_),
        "cannot bind");
  return *this;
}

SqliteStatement& SqliteStatement::bindBlob(int index, std::string_view bytes) {
  // A blob of length 0 is still a blob, not NULL.
  check(sqlite3_bind_blob64(statement_, index, bytes.empty() ? "" : bytes.data(), bytes.size(),
                            SQLITE_TRANSIENT),
        sqlite3_db_handle(statement_), "cannot bind");
  return *this;
}

SqliteStatement& SqliteStatement::bindNull(int index) {
  check(sqlite3_bind_null(statement_, index), sqlite3_db_handle(statement_), "cannot bind");
  return *this;
}

bool SqliteStatement::step() {
  const int code = sqlite3_step(statement_);
  if (code == SQLITE_ROW) return true;
  if (code == SQLITE_DONE) return false;
  // The reset readies the statement for another run and repeats the error of the failed step; code
  // stands in if it gives none.
  const int failed = sqlite3_reset(statement_);
  check(failed == SQLITE_OK ? code : failed, sqlite3_db_handle(statement_), "cannot run a statement");
  return false;
}

void SqliteStatement::run() {
  step();
  reset();
}

void SqliteStatement::reset() {
  // The result only repeats an error that step has already thrown, so it is dropped. Resetting
  // keeps the bound values, hence the separate call to clear them.
  sqlite3_reset(statement_);
  sqlite3_clear_bindings(statement_);
}

bool SqliteStatement::isNull(int column) const {
  return sqlite3_column_type(statement_, column) == SQLITE_NULL;
}

std::int64_t SqliteStatement::integer(int column) const {
  return sqlite3_column_int64(statement_, column);
}

double SqliteStatement::real(int column) const { return sqlite3_column_double(statement_, column); }

std::string_view SqliteStatement::blob(int column) const {
  // The pointer is fetched before the size, since fetching may convert the value and change its
  // length. NULL and an empty blob both give an empty view; isNull tells them apart.
  const void* data = sqlite3_column_blob(statement_, column);
  const int size = sqlite3_column_bytes(statement_, column);
  if (data == nullptr || size <= 0) return {};
  return std::string_view(static_cast<const char*>(data), static_cast<std::size_t>(size));
}

// --- Databases --------------------------------------------------------------------------

SqliteDatabase::SqliteDatabase(const fs::path& file, int busyMilliseconds) {
  const int opened = sqlite3_open_v2(file.c_str(), &database_,
                                     SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE |
                                         SQLITE_OPEN_NOMUTEX,
                                     nullptr);
  if (opened != SQLITE_OK) {
    // SQLite can hand back a connection even when opening fails. The connection owns the message,
    // so the text is copied before the close.
    const std::string message =
        "cannot open " + file.string() +
        (database_ != nullptr ? std::string(": ") + sqlite3_errmsg(database_) : std::string());
    sqlite3_close(database_);
    database_ = nullptr;
    throwSqliteError(opened, message);
  }
  try {
    check(sqlite3_busy_timeout(database_, busyMilliseconds), database_, "cannot set a timeout");
    SqliteStatement journal(database_, "PRAGMA journal_mode=WAL");
    journal.step();
    execute("PRAGMA synchronous=NORMAL");
  } catch (...) {
    // The destructor does not run when the constructor throws. Unwinding has already finalized the
    // journal statement, so no statement keeps the connection from closing.
    sqlite3_close(database_);
    throw;
  }
}

// Statements prepared on this connection must be destroyed before it: sqlite3_close refuses while
// one is unfinalized.
SqliteDatabase::~SqliteDatabase() { sqlite3_close(database_); }

void SqliteDatabase::execute(const char* sql) {
  check(sqlite3_exec(database_, sql, nullptr, nullptr, nullptr), database_, sql);
}

std::int64_t SqliteDatabase::dataVersion() {
  SqliteStatement statement(database_, "PRAGMA data_version");
  return statement.step() ? statement.integer(0) : 0;
}

std::int64_t SqliteDatabase::userVersion() {
  SqliteStatement statement(database_, "PRAGMA user_version");
  return statement.step() ? statement.integer(0) : 0;
}

SqliteDatabase::Transaction::Transaction(SqliteDatabase& database) : database_(database) {
  database_.execute("BEGIN IMMEDIATE");
}

SqliteDatabase::Transaction::~Transaction() {
  // A destructor must not throw, so sqlite3_exec is called directly and its result dropped. After
  // some errors SQLite has already rolled back by itself, and this ROLLBACK then merely fails.
  if (open_) sqlite3_exec(database_.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
}

void SqliteDatabase::Transaction::commit() {
  database_.execute("COMMIT");
  // Cleared only once COMMIT has succeeded: if it throws, the destructor still rolls back.
  open_ = false;
}

bool isUnusableDatabase(const std::system_error& error) {
  if (error.code().category() != sqliteCategory()) return false;
  switch (error.code().value()) {
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
    case SQLITE_CANTOPEN:
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_FORMAT:
      return true;
    default:
      return false;
  }
}

// --- Database files ---------------------------------------------------------------------

StateDatabaseFile::StateDatabaseFile(StateDatabaseDescription description,
                                     std::shared_ptr<LogSink> log)
    : description_(std::move(description)), log_(std::move(log)) {}

StateDatabaseFile::~StateDatabaseFile() = default;

void StateDatabaseFile::log(LogLevel level, const std::string& message) const {
  if (log_) log_->write(level, description_.logCategory, message);
}

bool StateDatabaseFile::moveAsideLogged(const fs::path& path, std::string_view suffix,
                                        const std::string& why) {
  if (moveAside(path, suffix)) {
    log(LogLevel::error, path.string() + " " + why + "; moved aside");
    return true;
  }
  // Saved because writing the log may change errno, which the callers put into their exceptions.
  const int error = errno;
  log(LogLevel::error, path.string() + " " + why + "; cannot move it aside: " +
                           std::generic_category().message(error));
  errno = error;
  return false;
}

void StateDatabaseFile::prepareFolder() {
  const fs::path folder = description_.file.parent_path();
  struct stat status {};
  if (::stat(folder.c_str(), &status) == 0) {
    if (S_ISDIR(status.st_mode)) return;
    if (!moveAsideLogged(folder, ".corrupt-", "is not a folder")) {
      throwPathError(errno, "cannot move aside", folder);
    }
  }
  std::error_code error;
  fs::create_directories(folder, error);
  if (error) throwPathError(error.value(), "cannot create", folder);
}

SqliteDatabase& StateDatabaseFile::open() {
  if (database_) return *database_;
  prepareFolder();
  const fs::path& file = description_.file;
  // Something else at the database's name (a folder, a FIFO that would block a read) is moved
  // aside before SQLite opens it.
  struct stat status {};
  if (::stat(file.c_str(), &status) == 0 && !S_ISREG(status.st_mode)) {
    if (!moveAsideLogged(file, ".corrupt-", "is not a regular file")) {
      throwPathError(errno, "cannot move aside", file);
    }
  }
  // Made private to the user before SQLite opens it; its journal files take its mode.
  {
    // O_EXCL gives the mode to a new file only; EEXIST is the usual case of an existing database.
    // The block ends the descriptor's life before SQLite opens the file, since closing any
    // descriptor of a file drops the process's POSIX locks on it.
    const FileDescriptor made(
        ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (made.get() < 0 && errno != EEXIST) throwPathError(errno, "cannot create", file);
  }
  auto database = std::make_unique<SqliteDatabase>(file, kBusyMilliseconds);
  std::string importSuffix;
  bool made = false;
  {
    SqliteDatabase::Transaction transaction(*database);
    // Read inside the write transaction: when two processes open a new file at once, the second
    // waits, then sees 1 and does not fill it again.
    if (database->userVersion() == 0) {
      made = true;
      database->execute(description_.schema.c_str());
      importSuffix = fillNew(*database);
      // Commits together with the tables and rows, so a filling that fails or is interrupted
      // leaves 0 and the next opening starts over.
      database->execute("PRAGMA user_version=1");
    }
    transaction.commit();
  }
  // The import file is renamed only after the commit. A process stopped before the commit imports
  // again next time; one stopped after it does not, because user_version is then 1. For the same
  // reason a failed rename is logged and not thrown.
  if (!importSuffix.empty()) {
    const fs::path& imported = description_.importFile;
    const fs::path kept = imported.string() + importSuffix;
    struct stat taken {};
    if (importSuffix == ".imported" && ::lstat(kept.c_str(), &taken) != 0 &&
        ::rename(imported.c_str(), kept.c_str()) == 0) {
      log(LogLevel::info, "Imported " + imported.string() + " into " + file.string() +
                              "; kept as " + kept.string());
    } else if (importSuffix == ".imported") {
      moveAsideLogged(imported, ".imported-", "was imported");
    } else {
      moveAsideLogged(imported, importSuffix, "cannot be imported");
    }
  }
  // A database that already held the state counts as the one the caller knew, the first time.
  if (!opened_ || made) ++generation_;
  opened_ = true;
  // Stored last, so that a failure in the steps above leaves isOpen false and the next run opens
  // from the start.
  database_ = std::move(database);
  return *database_;
}

std::string StateDatabaseFile::fillNew(SqliteDatabase& database) {
  if (description_.importFile.empty()) {
    description_.fill(database, std::nullopt);
    return {};
  }
  int error = 0;
  const std::optional<std::string> text =
      readSmallRegularFile(description_.importFile, description_.maxImportBytes, error);
  if (!text) {
    description_.fill(database, std::nullopt);
    if (error == ENOENT) return {};
    // A folder, a FIFO, a file too large or one that cannot be read: nothing to import.
    log(LogLevel::error, description_.importFile.string() + " cannot be read: " +
                             std::generic_category().message(error));
    return ".unreadable-";
  }
  // On false the filler has written nothing, so the same transaction can still take the contents
  // of a database without an import.
  if (description_.fill(database, text)) return ".imported";
  description_.fill(database, std::nullopt);
  return ".corrupt-";
}

void StateDatabaseFile::recover(const std::system_error& error) {
  // Closed while the file still has its name. Closing the last connection can make SQLite fold the
  // log into the database and delete it, so finding no log below is ordinary.
  database_.reset();
  const fs::path& file = description_.file;
  const std::string why = std::string("cannot be used (") + error.what() + ")";
  if (!moveAsideLogged(file, ".corrupt-", why)) throw error;
  // Its write-ahead log goes with it (a new database must not take it up); the shared-memory
  // index is rebuilt from the log.
  const fs::path wal = beside(file, "-wal");
  struct stat status {};
  if (::lstat(wal.c_str(), &status) == 0) {
    if (!moveAside(wal, ".corrupt-")) ::unlink(wal.c_str());
  }
  ::unlink(beside(file, "-shm").c_str());
}

}  // namespace tessary
