// The program's own state (the date-added record, the simulated desktop's icons and displays)
// in SQLite databases under $XDG_STATE_HOME/tessary/. Each database is in WAL mode with a busy
// timeout, so that readers never wait for a writer, two processes that write at once take
// turns instead of losing a write, and a process killed at any moment leaves the last
// committed state behind.
//
// SqliteDatabase and SqliteStatement are thin owners of SQLite's handles; every failure is a
// std::system_error whose code is SQLite's result code in sqliteCategory(). StateDatabaseFile
// keeps one database file usable: it creates it (and its folder), imports the JSON file that
// earlier versions kept once, and moves aside whatever stands in its way (a database that is
// corrupt or cannot be opened, something that is not a regular file at its name, a file where
// its folder should be), with a log entry each time. One thread at a time per object.
#pragma once

#include <sqlite3.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include "core/log.h"

namespace tessary {

// SQLite's result codes as error codes; messages are SQLite's own.
const std::error_category& sqliteCategory();

// Throws std::system_error(code, sqliteCategory()) with what.
[[noreturn]] void throwSqliteError(int code, const std::string& what);

// Renames path to "<path><suffix><UTC time>" (a "-N" after it when that name is taken), never
// over anything. False when it could not be renamed (errno says why).
bool moveAside(const std::filesystem::path& path, std::string_view suffix);

class SqliteStatement {
 public:
  SqliteStatement(sqlite3* database, std::string_view sql);
  ~SqliteStatement();
  SqliteStatement(SqliteStatement&& other) noexcept
      : statement_(std::exchange(other.statement_, nullptr)) {}
  SqliteStatement& operator=(SqliteStatement&&) = delete;
  SqliteStatement(const SqliteStatement&) = delete;
  SqliteStatement& operator=(const SqliteStatement&) = delete;

  // Parameters count from 1. A blob is copied by SQLite.
  SqliteStatement& bind(int index, std::int64_t value);
  SqliteStatement& bind(int index, double value);
  SqliteStatement& bindBlob(int index, std::string_view bytes);
  SqliteStatement& bindNull(int index);

  // Runs the statement to its next row: true when there is one.
  bool step();
  // Runs a statement that gives no rows, then resets it.
  void run();
  // Ready to run again, without parameters.
  void reset();

  // Columns count from 0; valid until the next step or reset.
  bool isNull(int column) const;
  std::int64_t integer(int column) const;
  double real(int column) const;
  std::string_view blob(int column) const;

 private:
  sqlite3_stmt* statement_ = nullptr;
};

class SqliteDatabase {
 public:
  // Opens (creating) the database file, sets WAL mode, a busy timeout of busyMilliseconds and
  // synchronous=NORMAL (a killed process loses nothing; only a power loss may lose the last
  // commits). Throws std::system_error.
  SqliteDatabase(const std::filesystem::path& file, int busyMilliseconds);
  ~SqliteDatabase();
  SqliteDatabase(const SqliteDatabase&) = delete;
  SqliteDatabase& operator=(const SqliteDatabase&) = delete;

  sqlite3* handle() const { return database_; }
  void execute(const char* sql);
  SqliteStatement prepare(std::string_view sql) const { return SqliteStatement(database_, sql); }
  // A number that changes whenever another connection has committed a change since the last
  // call (PRAGMA data_version).
  std::int64_t dataVersion();
  std::int64_t userVersion();

  // A write transaction, begun at once (BEGIN IMMEDIATE: it waits for another writer up to
  // the busy timeout); rolled back unless committed.
  class Transaction {
   public:
    explicit Transaction(SqliteDatabase& database);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void commit();

   private:
    SqliteDatabase& database_;
    bool open_ = true;
  };

 private:
  sqlite3* database_ = nullptr;
};

// Whether an error says that the database file itself is unusable (corrupt, not a database,
// cannot be opened, not a regular file), so that moving it aside lets a fresh one be made.
// A busy database, a full disk or an I/O error are not.
bool isUnusableDatabase(const std::system_error& error);

struct StateDatabaseDescription {
  std::filesystem::path file;  // the database
  // The statements that make the tables of a new database.
  std::string schema;
  // The JSON file earlier versions kept instead, imported into a new database and then
  // renamed to "<file>.imported"; empty for none.
  std::filesystem::path importFile;
  // Fills a new database (in the transaction that made its tables) from the JSON file's
  // text; false, having written nothing, when the text is not in the file's form (the file
  // is then moved aside as corrupt). Called with nullopt for a new database without such a
  // file.
  std::function<bool(SqliteDatabase&, const std::optional<std::string>&)> fill;
  std::size_t maxImportBytes = std::size_t{64} << 20;
  std::string_view logCategory;
};

class StateDatabaseFile {
 public:
  // Opens nothing yet. log may be null.
  StateDatabaseFile(StateDatabaseDescription description, std::shared_ptr<LogSink> log);
  ~StateDatabaseFile();

  // Runs work(database) on the open database, opening (and, when new, filling) it first.
  // When the database turns out unusable (isUnusableDatabase), during the opening or the
  // work, it is moved aside with a log entry, a new one is made and work runs once more.
  // Throws std::system_error when the database cannot be used even so (the real cause), and
  // whatever work throws.
  template <typename Work>
  decltype(auto) run(Work&& work) {
    try {
      return work(open());
    } catch (const std::system_error& error) {
      if (!isUnusableDatabase(error)) throw;
      recover(error);
    }
    return work(open());
  }

  const std::filesystem::path& file() const { return description_.file; }
  // Whether the database is open now.
  bool isOpen() const { return database_ != nullptr; }
  // Counts the databases this object has made afresh (a new file, or one made after the last
  // was moved aside); 0 while none was opened. A caller that keeps the rows in memory writes
  // all of them into a database it has not written to before.
  std::uint64_t generation() const { return generation_; }

 private:
  SqliteDatabase& open();
  // Closes the database and moves it aside for error; throws error again when it cannot.
  void recover(const std::system_error& error);
  // Moves path aside with suffix, logging why; false when it could not be moved.
  bool moveAsideLogged(const std::filesystem::path& path, std::string_view suffix,
                       const std::string& why);
  // The folder made, a file in its place moved aside first.
  void prepareFolder();
  // Fills a new database within its first transaction; returns what to do with the import
  // file afterwards: its suffix, or empty for nothing.
  std::string fillNew(SqliteDatabase& database);
  void log(LogLevel level, const std::string& message) const;

  StateDatabaseDescription description_;
  std::shared_ptr<LogSink> log_;
  std::unique_ptr<SqliteDatabase> database_;
  std::uint64_t generation_ = 0;
  bool opened_ = false;  // whether a database was opened before
};

}  // namespace tessary
