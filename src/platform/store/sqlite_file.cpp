// The store file on SQLite. Every value goes in as a bound parameter; the
// only names in statement texts are table and column names made from the
// model's names, which the model accepts only as plain identifiers, and
// names read from the file to drop what the model no longer has, which are
// refused unless they are such identifiers too. Names are quoted with their
// quotes doubled, and every text is prepared as one statement alone.
//
// The file keeps SQLite's rollback journal (not WAL): a reader then needs no
// write access, and a writer killed mid-transaction leaves a journal that
// restores the old content on the next open.

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cerrno>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <map>
#include <optional>
#include <random>
#include <set>

#include "platform/foundation/files.h"
#include "platform/foundation/plist.h"
#include "platform/store/internal.h"

namespace platform::store {
namespace file {
namespace {

// Written by createSchema and compared exactly by readMeta, so changing this text makes existing
// files read as NotAStore.
constexpr const char* kFormat = "qvstore 1";
// How long a statement waits for another connection's lock before it fails as busy; openAt sets it
// on each connection.
constexpr int kBusyMilliseconds = 5000;

namespace fs = std::filesystem;

// Owns one connection. It is not copyable, since two owners would close the same handle twice.
struct Db {
    sqlite3* db = nullptr;
    Db() = default;
    Db(const Db&) = delete;
    Db& operator=(const Db&) = delete;
    ~Db() { close(); }
    void close() {
        if (db) sqlite3_close_v2(db);
        // Cleared so that the same Db can be opened again, as openRead and read do when they
        // change from one connection to another.
        db = nullptr;
    }
};

// Owns one prepared statement. A failed prepare leaves s_ null, so check ok() before binding or
// stepping; finalizing a null statement does nothing.
class Stmt {
public:
    Stmt(sqlite3* db, const std::string& sql) { rc_ = sqlite3_prepare_v2(db, sql.c_str(), -1, &s_, nullptr); }
    ~Stmt() { sqlite3_finalize(s_); }
    Stmt(const Stmt&) = delete;
    Stmt& operator=(const Stmt&) = delete;
    bool ok() const { return rc_ == SQLITE_OK && s_; }
    int rc() const { return rc_; }
    sqlite3_stmt* get() const { return s_; }
    int step() { return sqlite3_step(s_); }
    void reset() {
        sqlite3_reset(s_);
        // sqlite3_reset alone keeps the old bindings, so a parameter not bound again would carry
        // the previous row's value.
        sqlite3_clear_bindings(s_);
    }
    void bind(int i, std::string_view text) {
        // SQLITE_TRANSIENT makes SQLite copy the text, so the caller's buffer may go before the
        // step. The length is passed because a view need not end in a zero. Parameter numbers
        // start at 1.
        sqlite3_bind_text(s_, i, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    }
    void bind(int i, int64_t n) { sqlite3_bind_int64(s_, i, n); }

private:
    sqlite3_stmt* s_ = nullptr;
    int rc_ = SQLITE_ERROR;
};

// A private copy of a file whose last writer was killed mid-transaction:
// a read-only reader may not roll the journal back in place, so it rolls
// back the copy instead.
class RecoveryCopy {
public:
    ~RecoveryCopy() {
        std::error_code ec;
        if (!dir_.empty()) fs::remove_all(dir_, ec);
    }
    std::optional<fs::path> make(const fs::path& file) {
        std::string pattern = (fs::temp_directory_path() / "qvstore-XXXXXX").string();
        if (!mkdtemp(pattern.data())) return std::nullopt;
        // Set before anything is copied, so that the destructor removes the folder even when a
        // copy fails halfway.
        dir_ = pattern;
        fs::path copy = dir_ / "store";
        std::error_code ec;
        fs::copy_file(file, copy, ec);
        if (ec) return std::nullopt;
        // SQLite looks for the journal beside the database under the same name plus "-journal", so
        // the copy's journal must follow the copy's name. Without it the half-written content
        // would be read as it stands.
        fs::copy_file(file.string() + "-journal", copy.string() + "-journal", ec);
        if (ec) return std::nullopt;
        return copy;
    }
    // Tells read that a journal was waiting, so a read-write open has to go back to the real file.
    bool used() const { return !dir_.empty(); }

private:
    fs::path dir_;
};

// Joins prefix and name into one quoted SQL identifier: "e_" and Device give "e_Device", quotes
// included. The prefixes keep entity tables apart from the qv_ tables, and an attribute called pk
// becomes a_pk beside the key column.
std::string quoted(std::string_view prefix, std::string_view name) {
    std::string s = "\"";
    for (std::string_view part : {prefix, name})
        for (char c : part) {
            if (c == '"') s += '"';
            s += c;
        }
    s += '"';
    return s;
}
std::string tableOf(const Entity& e) { return quoted("e_", e.name); }
std::string columnOf(const Attribute& a) { return quoted("a_", a.name); }
// This text is data in qv_link.rel, bound as a parameter and not quoted. Identifiers hold no dot,
// so Device.applications can come from one pair of names only.
std::string relName(const Entity& e, const Relationship& r) { return e.name + "." + r.name; }

// checkSchema and migrateSchema compare these texts with the declared column types, so changing
// one makes existing columns of that type count as wrong. Types that share a text, such as
// Integer16 and Integer64, need no column change between versions.
const char* sqlType(AttributeType t) {
    switch (t) {
        case AttributeType::String: return "TEXT";
        case AttributeType::Integer16:
        case AttributeType::Integer32:
        case AttributeType::Integer64:
        case AttributeType::Boolean: return "INTEGER";
        case AttributeType::Double:
        case AttributeType::Date: return "REAL";
        case AttributeType::Binary:
        case AttributeType::Dictionary: return "BLOB";
    }
    return "BLOB";
}

Status statusOf(int rc) {
    // Extended codes keep the basic code in the low byte: SQLITE_CORRUPT_INDEX is 779, and 779 &
    // 0xff is 11, SQLITE_CORRUPT.
    switch (rc & 0xff) {
        case SQLITE_NOTADB: return Status::NotAStore;
        case SQLITE_CORRUPT: return Status::Damaged;
        default: return Status::Unreadable;
    }
}

// Returns the status it is given, so that callers can report and return in one step.
// sqlite3_errmsg describes the latest call on the connection, so this must run before another
// statement does.
Status fail(Status st, std::string* message, const std::string& text, sqlite3* db = nullptr) {
    if (message) {
        *message = text;
        if (db) *message += std::string(": ") + sqlite3_errmsg(db);
    }
    return st;
}

// Runs one statement to its end. A text holding more than one is refused,
// not run in part.
int exec(sqlite3* db, const std::string& sql) {
    sqlite3_stmt* s = nullptr;
    const char* tail = nullptr;
    int rc = sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()) + 1, &s, &tail);
    if (rc != SQLITE_OK) return rc;
    // A text with no statement in it, such as a lone comment, prepares to null. Anything after the
    // first statement shows up in tail.
    if (!s || (tail && *tail)) {
        sqlite3_finalize(s);
        return SQLITE_MISUSE;
    }
    // Rows are thrown away; a caller that needs them uses Stmt.
    while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
    }
    sqlite3_finalize(s);
    return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

Status openAt(const fs::path& file, int flags, Db& db, std::string* message) {
    // Contexts are confined to one thread; SQLite's own locking is not needed.
    int rc = sqlite3_open_v2(file.c_str(), &db.db, flags | SQLITE_OPEN_NOMUTEX, nullptr);
    if (db.db) {
        // Needed by openRead: SQLITE_READONLY_ROLLBACK is an extended code, and without this call
        // it would arrive as plain SQLITE_READONLY.
        sqlite3_extended_result_codes(db.db, 1);
        sqlite3_busy_timeout(db.db, kBusyMilliseconds);
    }
    // A failed open usually still yields a handle. It supplies the error text here, and Db closes
    // it later.
    if (rc != SQLITE_OK) return fail(statusOf(rc), message, "cannot open " + file.string(), db.db);
    return Status::Ok;
}

// Opens for reading and makes sure the first read works, which is where
// SQLite finds out whether the file is a database at all.
Status openRead(const fs::path& file, Db& db, RecoveryCopy& recovery, std::string* message) {
    Status st = openAt(file, SQLITE_OPEN_READONLY, db, message);
    if (st != Status::Ok) return st;
    int rc = exec(db.db, "SELECT count(*) FROM sqlite_master");
    // The file has a journal that must be rolled back before reading, which this read-only
    // connection may not do. The copy is opened read-write so that SQLite can do it there; the
    // original stays as it is.
    if (rc == SQLITE_READONLY_ROLLBACK) {
        db.close();
        auto copy = recovery.make(file);
        if (!copy) return fail(Status::Unreadable, message, "cannot recover " + file.string());
        st = openAt(*copy, SQLITE_OPEN_READWRITE, db, message);
        if (st != Status::Ok) return st;
        rc = exec(db.db, "SELECT count(*) FROM sqlite_master");
    }
    if (rc != SQLITE_OK) return fail(statusOf(rc), message, "cannot read " + file.string(), db.db);
    return Status::Ok;
}

// When the list cannot be prepared the set is empty, which readMeta then answers with NotAStore.
std::set<std::string> tableNames(sqlite3* db) {
    std::set<std::string> names;
    Stmt s(db, "SELECT name FROM sqlite_master WHERE type = 'table'");
    if (!s.ok()) return names;
    while (s.step() == SQLITE_ROW) names.insert(reinterpret_cast<const char*>(sqlite3_column_text(s.get(), 0)));
    return names;
}

std::map<std::string, std::string> columnTypes(sqlite3* db, const std::string& table) {
    std::map<std::string, std::string> cols;
    Stmt s(db, "SELECT name, type FROM pragma_table_info(?)");
    if (!s.ok()) return cols;
    s.bind(1, std::string_view(table));
    while (s.step() == SQLITE_ROW) {
        auto* n = sqlite3_column_text(s.get(), 0);
        auto* t = sqlite3_column_text(s.get(), 1);
        cols[n ? reinterpret_cast<const char*>(n) : ""] = t ? reinterpret_cast<const char*>(t) : "";
    }
    return cols;
}

Status readMeta(sqlite3* db, std::map<std::string, std::string>& meta, std::string* message) {
    // A database of some other program normally stops here, before any of its content is read.
    if (!tableNames(db).count("qv_metadata")) return fail(Status::NotAStore, message, "no store metadata");
    Stmt s(db, "SELECT key, value FROM qv_metadata");
    if (!s.ok()) return fail(Status::NotAStore, message, "unreadable store metadata", db);
    int rc;
    while ((rc = s.step()) == SQLITE_ROW) {
        auto* k = sqlite3_column_text(s.get(), 0);
        auto* v = sqlite3_column_text(s.get(), 1);
        if (k && v) meta[reinterpret_cast<const char*>(k)] = reinterpret_cast<const char*>(v);
    }
    if (rc != SQLITE_DONE) return fail(statusOf(rc), message, "unreadable store metadata", db);
    // A missing key reads as empty through operator[] and so fails the comparison too.
    if (meta["format"] != kFormat) return fail(Status::NotAStore, message, "not a settings store");
    // The format is right, so the file is a store but an incomplete one: Damaged, not NotAStore.
    // Later code relies on both keys being present.
    if (meta["version"].empty() || meta["uuid"].empty())
        return fail(Status::Damaged, message, "incomplete store metadata");
    return Status::Ok;
}

// The names of the file's entity tables and attribute columns. A migration
// puts them into statement texts to drop them, so one that no model could
// have given is damage (or a planted statement), never run.
Status checkNames(sqlite3* db, std::string* message) {
    for (const std::string& t : tableNames(db)) {
        // rfind with position 0 tests for the prefix. Tables without it, such as qv_link, are
        // passed over.
        if (t.rfind("e_", 0) != 0) continue;
        // The prefix is cut off first: "e_Device" is checked as Device.
        if (!isIdentifier(t.substr(2))) return fail(Status::Damaged, message, "a table of the store has a bad name");
        for (const auto& [column, type] : columnTypes(db, t))
            if (column.rfind("a_", 0) == 0 && !isIdentifier(column.substr(2)))
                return fail(Status::Damaged, message, "a column of " + t + " has a bad name");
    }
    return Status::Ok;
}

// Every table and column that the version's model reads and writes is
// there, with the type it was made with: a store missing one would lose its
// records silently, until a save failed.
Status checkSchema(sqlite3* db, const ModelVersion& version, std::string* message) {
    auto tables = tableNames(db);
    // A missing qv_link gives an empty map, so the column test below covers the table's absence as
    // well.
    auto links = columnTypes(db, "qv_link");
    for (const char* column : {"rel", "source", "dest", "pos"})
        if (!links.count(column)) return fail(Status::Damaged, message, "the store has no complete relationship table");
    for (const Entity& e : version.entities) {
        if (!tables.count("e_" + e.name)) return fail(Status::Damaged, message, "the store has no table of " + e.name);
        auto columns = columnTypes(db, "e_" + e.name);
        for (const Attribute& a : e.attributes) {
            auto it = columns.find("a_" + a.name);
            // The declared type must match the text of sqlType exactly. Extra columns are not
            // looked for here.
            if (it == columns.end() || it->second != sqlType(a.type))
                return fail(Status::Damaged, message, "the store has no column of " + e.name + "." + a.name);
        }
    }
    return Status::Ok;
}

// A read-write open of a store that can only be read (its file, its folder,
// which holds the journal and a new store, or the mount) says so at once
// rather than at the first save. A missing folder is left to the save.
Status checkWritable(const fs::path& file, bool exists, std::string* message) {
    auto readOnly = [](const fs::path& p) {
        // AT_EACCESS tests the effective user and group, the ones that opening the file will use.
        // A path that does not exist does not count as read-only.
        return ::faccessat(AT_FDCWD, p.c_str(), W_OK, AT_EACCESS) != 0 && errno != ENOENT;
    };
    // A bare file name has no parent path; its folder is the current one.
    fs::path folder = file.has_parent_path() ? file.parent_path() : fs::path(".");
    if (readOnly(folder) || (exists && readOnly(file)))
        return fail(Status::ReadOnly, message, "the store at " + file.string() + " can only be read");
    return Status::Ok;
}

// Classifies what is at the path before SQLite sees it.
Status examine(const fs::path& file, std::string* message) {
    std::error_code ec;
    auto st = fs::status(file, ec);
    // A missing file may be reported through ec as well, so that case goes on to the test below
    // instead of counting as unreadable.
    if (ec && ec != std::errc::no_such_file_or_directory) return fail(Status::Unreadable, message, ec.message());
    if (!fs::exists(st)) return Status::Missing;
    if (!fs::is_regular_file(st)) return fail(Status::NotAStore, message, file.string() + " is not a file");
    auto size = fs::file_size(file, ec);
    if (ec) return fail(Status::Unreadable, message, ec.message());
    // SQLite would take a file of zero bytes for a new, empty database, so it is refused before it
    // gets that far.
    if (size == 0) return fail(Status::NotAStore, message, file.string() + " is empty");
    return Status::Ok;
}

// With versions 1, 2 and 3 in the model, a file of version 3 is current, one of version 2 needs
// migration, and one of version 4 is unknown and taken as newer. Needs a meta that readMeta
// accepted, because at() throws on a missing key.
Status checkVersion(const Model& model, const std::map<std::string, std::string>& meta, bool& needsMigration,
                    std::string* message) {
    const std::string& v = meta.at("version");
    if (!model.version(v)) return fail(Status::NewerVersion, message, "the store was written by model version " + v);
    needsMigration = v != model.current().identifier;
    return Status::Ok;
}

// The column's value without the checks of every sqlite3_column_* call: a
// connection is used by one thread only, so the value may be read directly.
sqlite3_value* columnValue(sqlite3_stmt* s, int col) { return sqlite3_column_value(s, col); }

// Dictionary columns are not read here: their bytes go to the blob text.
Value readColumn(sqlite3_value* c, AttributeType type) {
    // A declared column type does not stop SQLite from holding a value of another kind, so the
    // value's own type is checked. One that does not fit its attribute reads as absent instead of
    // being converted.
    int t = sqlite3_value_type(c);
    if (t == SQLITE_NULL) return Value();
    switch (type) {
        case AttributeType::String:
            if (t != SQLITE_TEXT) return Value();
            return Value(std::string(reinterpret_cast<const char*>(sqlite3_value_text(c)),
                                     static_cast<std::size_t>(sqlite3_value_bytes(c))));
        case AttributeType::Integer16:
        case AttributeType::Integer32:
        case AttributeType::Integer64: {
            if (t != SQLITE_INTEGER) return Value();
            int64_t n = sqlite3_value_int64(c);
            // A number outside the attribute's range is dropped, not cut down: 40000 in an
            // Integer16 column reads as absent.
            bool fits = type == AttributeType::Integer64 ||
                        (type == AttributeType::Integer32 ? n >= INT32_MIN && n <= INT32_MAX
                                                          : n >= INT16_MIN && n <= INT16_MAX);
            return fits ? Value(static_cast<long long>(n)) : Value();
        }
        case AttributeType::Boolean:
            if (t != SQLITE_INTEGER) return Value();
            return Value(sqlite3_value_int64(c) != 0);
        case AttributeType::Double:
            if (t != SQLITE_INTEGER && t != SQLITE_FLOAT) return Value();
            return Value(sqlite3_value_double(c));
        case AttributeType::Date:
            if (t != SQLITE_INTEGER && t != SQLITE_FLOAT) return Value();
            return Value(Date{sqlite3_value_double(c)});
        case AttributeType::Binary: {
            if (t != SQLITE_BLOB) return Value();
            auto* p = static_cast<const uint8_t*>(sqlite3_value_blob(c));
            int n = sqlite3_value_bytes(c);
            // SQLite returns a null pointer for a blob of zero length. It becomes empty data,
            // which differs from an absent value.
            return p ? Value(Data(p, p + n)) : Value(Data());
        }
        // The slot stays null, and loadAll keeps the bytes beside it in the record's raw list.
        case AttributeType::Dictionary: return Value();
    }
    return Value();
}

std::string newUuid() {
    std::random_device rd;
    uint8_t b[16];
    for (auto& x : b) x = static_cast<uint8_t>(rd());
    // Marks a random UUID, version 4: the high half of byte 6 becomes 4 and the top two bits of
    // byte 8 become 10. A random 0xE7 turns into 0x47 in byte 6 and into 0xA7 in byte 8.
    b[6] = static_cast<uint8_t>((b[6] & 0x0f) | 0x40);
    b[8] = static_cast<uint8_t>((b[8] & 0x3f) | 0x80);
    static const char* hex = "0123456789ABCDEF";
    std::string s;
    for (int i = 0; i < 16; ++i) {
        // Dashes before bytes 4, 6, 8 and 10 give the usual groups of 8, 4, 4, 4 and 12 digits.
        if (i == 4 || i == 6 || i == 8 || i == 10) s += '-';
        s += hex[b[i] >> 4];
        s += hex[b[i] & 15];
    }
    return s;
}

// INTEGER PRIMARY KEY makes pk the table's rowid, so reading in key order needs no further index.
// Attribute columns allow NULL, which stands for absent. Device with vid gives CREATE TABLE
// "e_Device" (pk INTEGER PRIMARY KEY, "a_vid" INTEGER).
std::string createTableSql(const Entity& e) {
    std::string sql = "CREATE TABLE " + tableOf(e) + " (pk INTEGER PRIMARY KEY";
    for (auto& a : e.attributes) sql += ", " + columnOf(a) + " " + sqlType(a.type);
    return sql + ")";
}

bool execOk(sqlite3* db, const std::string& sql) { return exec(db, sql) == SQLITE_OK; }

bool setMeta(sqlite3* db, std::string_view key, std::string_view value) {
    // key is the primary key, so a second write replaces the row and each key keeps one value.
    Stmt s(db, "INSERT OR REPLACE INTO qv_metadata (key, value) VALUES (?, ?)");
    if (!s.ok()) return false;
    s.bind(1, key);
    s.bind(2, value);
    return s.step() == SQLITE_DONE;
}

// Runs inside the transaction that create has begun, so a false return leaves nothing committed.
bool createSchema(sqlite3* db, const ModelVersion& version, const std::string& uuid) {
    if (!execOk(db, "CREATE TABLE qv_metadata (key TEXT PRIMARY KEY, value TEXT NOT NULL)")) return false;
    if (!execOk(db,
                "CREATE TABLE qv_link (rel TEXT NOT NULL, source INTEGER NOT NULL, dest INTEGER NOT NULL, "
                "pos INTEGER NOT NULL)"))
        return false;
    // Fits the lookup by relationship and source with which apply clears a member list.
    if (!execOk(db, "CREATE INDEX qv_link_source ON qv_link (rel, source)")) return false;
    if (!execOk(db, "CREATE INDEX qv_link_dest ON qv_link (dest)")) return false;
    for (auto& e : version.entities)
        if (!execOk(db, createTableSql(e))) return false;
    return setMeta(db, "format", kFormat) && setMeta(db, "version", version.identifier) && setMeta(db, "uuid", uuid) &&
           setMeta(db, "nextPk", "1");
}

bool setDefault(sqlite3* db, const Entity& e, const Attribute& a);

// Brings the schema of an earlier version to the current one: what is new
// is added, what is gone is dropped.
bool migrateSchema(sqlite3* db, const ModelVersion& current) {
    auto tables = tableNames(db);
    for (auto& e : current.entities) {
        std::string t = "e_" + e.name;
        if (!tables.count(t)) {
            // A new table has no rows yet, so there are no defaults to fill in.
            if (!execOk(db, createTableSql(e))) return false;
            continue;
        }
        auto cols = columnTypes(db, t);
        for (auto& a : e.attributes) {
            auto it = cols.find("a_" + a.name);
            if (it != cols.end() && it->second == sqlType(a.type)) continue;
            // A column of another type is dropped and made again, so its old values are not
            // carried over. String to Integer32 changes TEXT to INTEGER and starts afresh;
            // Integer16 to Integer64 keeps the column and its values.
            if (it != cols.end() && !execOk(db, "ALTER TABLE " + tableOf(e) + " DROP COLUMN " + columnOf(a)))
                return false;
            if (!execOk(db, "ALTER TABLE " + tableOf(e) + " ADD COLUMN " + columnOf(a) + " " + sqlType(a.type)))
                return false;
            // Existing rows get NULL in an added column, so a default has to be written to them.
            // Without a default they stay absent.
            if (!a.defaultValue.isNull() && !setDefault(db, e, a)) return false;
        }
        for (auto& [name, type] : cols) {
            // The key column has no prefix and is skipped. cols was read before the loop above,
            // but a column made again there is still in the model and so is kept.
            if (name.rfind("a_", 0) != 0 || e.attribute(name.substr(2))) continue;
            // checkNames has already refused such a file in read; the test is repeated here
            // because the name goes into the statement text just below.
            if (!isIdentifier(name.substr(2))) return false;
            if (!execOk(db, "ALTER TABLE " + tableOf(e) + " DROP COLUMN " + quoted("a_", name.substr(2)))) return false;
        }
    }
    for (auto& t : tables) {
        if (t.rfind("e_", 0) != 0 || current.entity(t.substr(2))) continue;
        if (!isIdentifier(t.substr(2))) return false;
        if (!execOk(db, "DROP TABLE " + quoted("e_", t.substr(2)))) return false;
    }
    // Links are kept only under the names the current version stores. If the other side of a pair
    // is now the stored one, the old name is not in this set and its rows go too.
    std::set<std::string> stored;
    for (auto& e : current.entities)
        for (auto& r : e.relationships)
            if (r.stored) stored.insert(relName(e, r));
    // The names are collected first, and the inner block ends the SELECT before rows of the same
    // table are deleted.
    std::vector<std::string> gone;
    {
        Stmt s(db, "SELECT DISTINCT rel FROM qv_link");
        if (!s.ok()) return false;
        while (s.step() == SQLITE_ROW) {
            std::string rel = reinterpret_cast<const char*>(sqlite3_column_text(s.get(), 0));
            if (!stored.count(rel)) gone.push_back(rel);
        }
    }
    for (auto& rel : gone) {
        Stmt d(db, "DELETE FROM qv_link WHERE rel = ?");
        if (!d.ok()) return false;
        d.bind(1, std::string_view(rel));
        if (d.step() != SQLITE_DONE) return false;
    }
    // Part of the same transaction as the schema changes, so the file cannot end up with the new
    // version name and the old tables.
    return setMeta(db, "version", current.identifier);
}

// Binds an attribute value; false when a dictionary has no property-list form.
// raw: the attribute's stored bytes, for a dictionary not parsed since it was read.
bool bindValue(Stmt& s, int i, const Value& v, AttributeType type, const std::string_view* raw) {
    // Must come before the switch: the value of an unparsed dictionary is still null, and binding
    // that would erase the stored one. The bytes go back exactly as they were read.
    if (type == AttributeType::Dictionary && raw) {
        sqlite3_bind_blob(s.get(), i, raw->data(), static_cast<int>(raw->size()), SQLITE_TRANSIENT);
        return true;
    }
    switch (v.type()) {
        case Value::Type::Null: sqlite3_bind_null(s.get(), i); return true;
        case Value::Type::String: s.bind(i, std::string_view(*v.string())); return true;
        case Value::Type::Boolean:
        case Value::Type::Integer:
            // A whole number or a boolean held by a Double attribute is bound as a real, to suit
            // its REAL column.
            if (type == AttributeType::Double) {
                sqlite3_bind_double(s.get(), i, *v.real());
                return true;
            }
            s.bind(i, *v.integer());
            return true;
        case Value::Type::Real: sqlite3_bind_double(s.get(), i, *v.real()); return true;
        case Value::Type::Date: sqlite3_bind_double(s.get(), i, v.date()->seconds); return true;
        case Value::Type::Data: {
            auto* d = v.data();
            sqlite3_bind_blob(s.get(), i, d->data(), static_cast<int>(d->size()), SQLITE_TRANSIENT);
            return true;
        }
        case Value::Type::Dictionary: {
            auto bytes = serializePlist(v, PlistFormat::Binary);
            if (!bytes) return false;
            sqlite3_bind_blob(s.get(), i, bytes->data(), static_cast<int>(bytes->size()), SQLITE_TRANSIENT);
            return true;
        }
        default: return false;
    }
}

// Has no WHERE clause and so writes every row. That is right just after the column was added, when
// no row has a value of its own in it.
bool setDefault(sqlite3* db, const Entity& e, const Attribute& a) {
    Stmt s(db, "UPDATE " + tableOf(e) + " SET " + columnOf(a) + " = ?");
    if (!s.ok() || !bindValue(s, 1, a.defaultValue, a.type, nullptr)) return false;
    return s.step() == SQLITE_DONE;
}

Status loadAll(sqlite3* db, const Model& model, Snapshot& out, std::string* message) {
    const auto& current = model.current();
    // One transaction around all the reads, so records and links come from the same state of the
    // file even if another process saves in between.
    if (exec(db, "BEGIN") != SQLITE_OK) return fail(Status::Unreadable, message, "cannot read the store", db);
    auto tables = tableNames(db);
    // One list for each entity of the model, so that indexes match even when a table is missing
    // and its list stays empty.
    out.records.assign(current.entities.size(), {});
    // Every dictionary blob of the load goes into one text that the objects
    // share, in place of one allocation per blob; the file's size bounds it.
    auto blobs = std::make_shared<std::string>();
    {
        Stmt size(db, "SELECT page_count * page_size FROM pragma_page_count(), pragma_page_size()");
        if (size.ok() && size.step() == SQLITE_ROW) {
            auto bytes = sqlite3_column_int64(size.get(), 0);
            // Only a reservation: at 1 GiB or more it is left out and the text grows as needed.
            if (bytes > 0 && bytes < (int64_t{1} << 30)) blobs->reserve(static_cast<std::size_t>(bytes));
        }
    }
    for (std::size_t ei = 0; ei < current.entities.size(); ++ei) {
        const Entity& e = current.entities[ei];
        if (!tables.count("e_" + e.name)) continue;
        auto cols = columnTypes(db, "e_" + e.name);
        // Attribute indexes that have a column, in the order of the SELECT. pk is result column 0,
        // so entry c is result column c + 1: with attributes 0, 1 and 2 and no column for 1,
        // present is {0, 2} and attribute 2 is result column 2.
        std::vector<std::size_t> present;
        std::string sql = "SELECT pk";
        bool hasDict = false;
        for (std::size_t i = 0; i < e.attributes.size(); ++i) {
            if (!cols.count("a_" + e.attributes[i].name)) continue;
            present.push_back(i);
            sql += ", " + columnOf(e.attributes[i]);
            hasDict = hasDict || e.attributes[i].type == AttributeType::Dictionary;
        }
        sql += " FROM " + tableOf(e) + " ORDER BY pk";
        Stmt s(db, sql);
        if (!s.ok()) return fail(statusOf(s.rc()), message, "cannot read " + e.name, db);
        int rc;
        auto& recs = out.records[ei];
        // When every attribute has a column, indexes map straight across and the defaults need not
        // be copied first.
        bool complete = present.size() == e.attributes.size();
        while ((rc = s.step()) == SQLITE_ROW) {
            Record rec;
            rec.pk = sqlite3_column_int64(s.get(), 0);
            if (complete) {
                rec.values.reserve(e.attributes.size());
                for (std::size_t i = 0; i < e.attributes.size(); ++i)
                    rec.values.push_back(
                        readColumn(columnValue(s.get(), static_cast<int>(i + 1)), e.attributes[i].type));
            } else {
                rec.values.resize(e.attributes.size());
                // A store of an earlier version opened for reading only is not migrated;
                // attributes it does not have yet show their defaults here.
                for (std::size_t i = 0; i < e.attributes.size(); ++i) rec.values[i] = e.attributes[i].defaultValue;
                for (std::size_t c = 0; c < present.size(); ++c)
                    rec.values[present[c]] = readColumn(columnValue(s.get(), static_cast<int>(c + 1)),
                                                        e.attributes[present[c]].type);
            }
            if (hasDict) {
                for (std::size_t c = 0; c < present.size(); ++c) {
                    std::size_t i = present[c];
                    if (e.attributes[i].type != AttributeType::Dictionary) continue;
                    sqlite3_value* v = columnValue(s.get(), static_cast<int>(c + 1));
                    // Anything but a blob leaves the attribute absent, as readColumn has already
                    // set it.
                    if (sqlite3_value_type(v) != SQLITE_BLOB) continue;
                    auto* p = static_cast<const char*>(sqlite3_value_blob(v));
                    auto n = static_cast<std::size_t>(sqlite3_value_bytes(v));
                    // The slice is kept as an offset, not a pointer, because the text may move as
                    // it grows. It must be taken before the append: with 100 bytes held, a blob of
                    // 40 gets offset 100 and the text then holds 140.
                    rec.raw.push_back({i, blobs->size(), n});
                    if (p) blobs->append(p, n);
                }
            }
            recs.push_back(std::move(rec));
        }
        // The loop also ends on an error; without this check a partly read table would pass for a
        // complete one.
        if (rc != SQLITE_DONE) return fail(statusOf(rc), message, "cannot read " + e.name, db);
    }
    // Relationship names in byte order, so that their index sorts the links
    // as the names would.
    std::map<std::string, std::pair<std::size_t, std::size_t>, std::less<>> rels;
    for (std::size_t ei = 0; ei < current.entities.size(); ++ei) {
        const Entity& e = current.entities[ei];
        for (std::size_t r = 0; r < e.relationships.size(); ++r)
            if (e.relationships[r].stored) rels[relName(e, e.relationships[r])] = {ei, r};
    }
    if (tables.count("qv_link")) {
        // Read in file order and sorted here: SQLite would sort through a
        // temporary b-tree and look every row up again by its rowid.
        struct Row {
            // The relationship's position in rels, so that rows can be grouped by a small number
            // instead of a name.
            std::size_t rel;
            int64_t source, pos, dest;
        };
        std::vector<std::pair<std::size_t, std::size_t>> relOf;
        relOf.reserve(rels.size());
        for (auto& [name, where] : rels) relOf.push_back(where);
        std::vector<Row> rows;
        // A settings store has about one link per record.
        std::size_t records = 0;
        for (auto& recs : out.records) records += recs.size();
        rows.reserve(records);
        Stmt s(db, "SELECT rel, source, dest, pos FROM qv_link");
        if (!s.ok()) return fail(statusOf(s.rc()), message, "cannot read relationships", db);
        std::string last;  // the previous row's name, looked up once for a run of rows
        std::size_t lastRel = 0;
        bool lastKnown = false;
        int rc;
        while ((rc = s.step()) == SQLITE_ROW) {
            sqlite3_value* relValue = columnValue(s.get(), 0);
            auto* t = reinterpret_cast<const char*>(sqlite3_value_text(relValue));
            if (!t) continue;
            std::string_view name(t, static_cast<std::size_t>(sqlite3_value_bytes(relValue)));
            if (name != last) {
                last.assign(name);
                auto it = rels.find(name);
                lastKnown = it != rels.end();
                if (lastKnown) lastRel = static_cast<std::size_t>(std::distance(rels.begin(), it));
            }
            // Rows of a relationship that the current model does not store are skipped, not
            // treated as an error.
            if (!lastKnown) continue;
            // Row keeps pos before dest, while the SELECT has dest before pos, hence column 3
            // ahead of column 2.
            rows.push_back({lastRel, sqlite3_value_int64(columnValue(s.get(), 1)),
                            sqlite3_value_int64(columnValue(s.get(), 3)),
                            sqlite3_value_int64(columnValue(s.get(), 2))});
        }
        if (rc != SQLITE_DONE) return fail(statusOf(rc), message, "cannot read relationships", db);
        auto before = [](const Row& a, const Row& b) {
            if (a.source != b.source) return a.source < b.source;
            return a.pos < b.pos;
        };
        // Saves write each member list in order, so within one relationship
        // the file is mostly in order already; the relationships themselves
        // are interleaved and are put in order by counting.
        std::vector<std::size_t> start(relOf.size() + 1, 0);
        // Counts go one place up so that the running sum gives start positions. Counts of 2, 0 and
        // 3 make {0, 2, 0, 3}, then {0, 2, 2, 5}: relationship 1 is the empty range from 2 to 2,
        // and relationship 2 runs from 2 to 5.
        for (auto& row : rows) ++start[row.rel + 1];
        for (std::size_t r = 0; r < relOf.size(); ++r) start[r + 1] += start[r];
        std::vector<Row> byRel(rows.size());
        {
            // A moving copy of the starts: each row takes the next free place of its relationship,
            // while start stays intact for the ranges below.
            std::vector<std::size_t> next(start.begin(), start.end() - 1);
            for (auto& row : rows) byRel[next[row.rel]++] = row;
        }
        out.links.reserve(byRel.size());
        for (std::size_t r = 0; r < relOf.size(); ++r) {
            auto b = byRel.begin() + static_cast<long>(start[r]), e = byRel.begin() + static_cast<long>(start[r + 1]);
            // The check costs one pass and usually spares the sort. The stable sort keeps file
            // order between rows with equal source and position.
            if (!std::is_sorted(b, e, before)) std::stable_sort(b, e, before);
            for (auto it = b; it != e; ++it)
                out.links.push_back({relOf[r].first, relOf[r].second, it->source, it->dest});
        }
    }
    // Ends a transaction that only read, so its result is not needed.
    exec(db, "COMMIT");
    // Not shrunk: the unused rest is less than the file's other content,
    // and shrinking would copy every blob once more.
    out.blobs = std::move(blobs);
    return Status::Ok;
}

// The backup is complete before the first statement changes the file and is removed only after the
// commit. If the migration fails, it stays beside the store.
Status migrateFile(const fs::path& file, sqlite3* db, const ModelVersion& current, std::string* message) {
    // Made under a new name of its own and renamed into place, so a link
    // planted at the backup's name is replaced, never written through.
    fs::path backup = file.string() + ".backup";
    auto copy = copyToNewFile(file, file.parent_path(), "." + file.filename().string() + ".backup-");
    std::error_code ec;
    // rename replaces a backup left from an earlier try. If it fails, the copy under its temporary
    // name is removed.
    if (!copy || ::rename(copy->c_str(), backup.c_str()) != 0) {
        if (copy) fs::remove(*copy, ec);
        return fail(Status::MigrationFailed, message, "cannot back up the store before migrating");
    }
    // IMMEDIATE takes the write lock at once, so a store busy in another process fails here,
    // before any change.
    if (exec(db, "BEGIN IMMEDIATE") != SQLITE_OK)
        return fail(Status::MigrationFailed, message, "cannot migrate the store", db);
    if (!migrateSchema(db, current) || exec(db, "COMMIT") != SQLITE_OK) {
        std::string text = "cannot migrate the store";
        // The error text is taken before the ROLLBACK, which would replace it.
        if (message) *message = text + ": " + sqlite3_errmsg(db);
        exec(db, "ROLLBACK");
        return Status::MigrationFailed;
    }
    fs::remove(backup, ec);
    return Status::Ok;
}

// Writes rows, then deletions, then member lists. It neither begins nor ends a transaction: the
// caller has one open and must drop it on any status but Ok.
Status apply(sqlite3* db, const ModelVersion& version, const ChangeSet& cs, std::string* message) {
    // One statement for each entity and kind of write, prepared on first use and then reused for
    // further rows.
    std::map<std::pair<std::size_t, bool>, std::unique_ptr<Stmt>> rowStmts;
    for (auto& row : cs.rows) {
        const Entity& e = version.entities[row.entity];
        auto& st = rowStmts[{row.entity, row.insert}];
        if (!st) {
            std::string sql;
            if (row.insert) {
                sql = "INSERT INTO " + tableOf(e) + " (pk";
                std::string marks = "?";
                for (auto& a : e.attributes) {
                    sql += ", " + columnOf(a);
                    marks += ", ?";
                }
                sql += ") VALUES (" + marks + ")";
            } else {
                sql = "UPDATE " + tableOf(e) + " SET ";
                // An update writes every attribute, changed or not, so row.values must be the full
                // list in the entity's order.
                for (std::size_t i = 0; i < e.attributes.size(); ++i)
                    sql += (i ? ", " : "") + columnOf(e.attributes[i]) + " = ?";
                // SET needs at least one assignment; for an entity without attributes this one
                // changes nothing.
                if (e.attributes.empty()) sql += "pk = pk";
                sql += " WHERE pk = ?";
            }
            st = std::make_unique<Stmt>(db, sql);
            if (!st->ok()) return fail(Status::WriteFailed, message, "cannot write " + e.name, db);
        }
        // A statement that was stepped must be reset before it takes new bindings.
        st->reset();
        int n = static_cast<int>(e.attributes.size());
        // With 3 attributes, an INSERT has the key at parameter 1 and the values at 2 to 4; an
        // UPDATE has the values at 1 to 3 and the key at 4.
        int first = row.insert ? 2 : 1;
        if (row.insert)
            st->bind(1, row.pk);
        else
            st->bind(n + 1, row.pk);
        for (int i = 0; i < n; ++i) {
            auto idx = static_cast<std::size_t>(i);
            std::string_view bytes;
            const std::string_view* raw = nullptr;
            // An attribute still listed as raw was not parsed since it was read, so its slice of
            // the shared text is written in place of the value.
            if (row.raw && row.blobs)
                for (auto& b : *row.raw)
                    if (b.attribute == idx) {
                        bytes = std::string_view(row.blobs->data() + b.offset, b.length);
                        raw = &bytes;
                    }
            if (!bindValue(*st, first + i, (*row.values)[idx], e.attributes[idx].type, raw))
                return fail(Status::WriteFailed, message, "a value of " + e.name + " has no stored form");
        }
        if (st->step() != SQLITE_DONE) return fail(Status::WriteFailed, message, "cannot write " + e.name, db);
    }
    if (!cs.deletes.empty()) {
        // One bound key serves both ends. No relationship or entity is named, so this relies on
        // keys being unique across the whole store and not just within a table, which the single
        // nextPk counter provides for.
        Stmt links(db, "DELETE FROM qv_link WHERE source = ?1 OR dest = ?1");
        if (!links.ok()) return fail(Status::WriteFailed, message, "cannot delete", db);
        for (auto& [ei, pk] : cs.deletes) {
            Stmt d(db, "DELETE FROM " + tableOf(version.entities[ei]) + " WHERE pk = ?");
            if (!d.ok()) return fail(Status::WriteFailed, message, "cannot delete", db);
            d.bind(1, pk);
            links.reset();
            links.bind(1, pk);
            if (d.step() != SQLITE_DONE || links.step() != SQLITE_DONE)
                return fail(Status::WriteFailed, message, "cannot delete", db);
        }
    }
    if (!cs.links.empty()) {
        Stmt clear(db, "DELETE FROM qv_link WHERE rel = ? AND source = ?");
        Stmt add(db, "INSERT INTO qv_link (rel, source, dest, pos) VALUES (?, ?, ?, ?)");
        if (!clear.ok() || !add.ok()) return fail(Status::WriteFailed, message, "cannot write relationships", db);
        for (auto& lw : cs.links) {
            const Entity& e = version.entities[lw.entity];
            std::string rel = relName(e, e.relationships[lw.relationship]);
            // A member list is replaced as a whole: old rows out, then the new ones with positions
            // from 0. An empty list simply leaves no rows.
            clear.reset();
            clear.bind(1, std::string_view(rel));
            clear.bind(2, lw.source);
            if (clear.step() != SQLITE_DONE)
                return fail(Status::WriteFailed, message, "cannot write relationships", db);
            for (std::size_t p = 0; p < lw.dests.size(); ++p) {
                add.reset();
                add.bind(1, std::string_view(rel));
                add.bind(2, lw.source);
                add.bind(3, lw.dests[p]);
                add.bind(4, static_cast<int64_t>(p));
                if (add.step() != SQLITE_DONE)
                    return fail(Status::WriteFailed, message, "cannot write relationships", db);
            }
        }
    }
    return Status::Ok;
}

// A new store file: written completely under a temporary name, then linked
// into place, which fails rather than replace a file that appeared there.
Status create(const fs::path& file, const ModelVersion& version, std::string& uuid,
              const std::function<ChangeSet(int64_t&)>& build, std::string* message) {
    // The same folder as the target, because a hard link cannot cross file systems. The UUID keeps
    // two processes creating the store at once apart.
    fs::path tmp = file.parent_path() / ("." + file.filename().string() + ".new-" + newUuid());
    std::string id = newUuid();
    Status st;
    {
        // The connection lives in this block so that it is closed before the file gets its final
        // name.
        Db db;
        st = openAt(tmp, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, db, nullptr);
        if (st != Status::Ok) {
            // The temporary name means nothing to the user.
            fail(st, message, "cannot create " + file.string(), db.db);
            std::error_code ec;
            fs::remove(tmp, ec);
            return Status::WriteFailed;
        }
        int64_t next = 1;
        if (exec(db.db, "BEGIN IMMEDIATE") != SQLITE_OK || !createSchema(db.db, version, id)) {
            st = fail(Status::WriteFailed, message, "cannot create " + file.string(), db.db);
        } else {
            // Called inside the transaction. It takes keys from next and moves it on, so nextPk
            // can be written only afterwards.
            ChangeSet cs = build(next);
            st = apply(db.db, version, cs, message);
            if (st == Status::Ok && !setMeta(db.db, "nextPk", std::to_string(next)))
                st = fail(Status::WriteFailed, message, "cannot write the store metadata", db.db);
            // There is no ROLLBACK on failure: closing the connection ends the transaction, and
            // the temporary file is removed anyway.
            if (st == Status::Ok && exec(db.db, "COMMIT") != SQLITE_OK)
                st = fail(Status::WriteFailed, message, "cannot commit", db.db);
        }
    }
    if (st == Status::Ok && link(tmp.c_str(), file.c_str()) != 0)
        st = fail(Status::WriteFailed, message, "cannot put the new store in place at " + file.string());
    std::error_code ec;
    // Wanted after success as well: the file lives on under its real name, and only the temporary
    // one goes.
    fs::remove(tmp, ec);
    fs::remove(tmp.string() + "-journal", ec);
    // Set on success alone. While it is empty, write takes the store for one not yet made, so a
    // failed first save can be tried again.
    if (st == Status::Ok) uuid = id;
    return st;
}

}  // namespace

Status read(const fs::path& path, const Model& model, Mode mode, Snapshot& out, std::string* message) {
    out = Snapshot{};
    out.records.assign(model.current().entities.size(), {});
    Status st = examine(path, message);
    // A missing file is no error: the snapshot stays empty, with a list for each entity, and the
    // first write makes the store.
    if (st == Status::Missing) return mode == Mode::ReadWrite ? checkWritable(path, false, message) : Status::Ok;
    if (st != Status::Ok) return st;
    std::map<std::string, std::string> meta;
    bool needsMigration = false;
    Db db;
    RecoveryCopy recovery;
    // Whether it is ours is settled without write access, so a foreign file
    // is never opened for writing. A store of the current version is then
    // read through the same connection; only a read-write open that
    // migrates, or that finds a journal left by a killed writer (rolled back
    // in place then), opens the file for writing.
    st = openRead(path, db, recovery, message);
    if (st == Status::Ok) st = readMeta(db.db, meta, message);
    if (st == Status::Ok) st = checkVersion(model, meta, needsMigration, message);
    if (st == Status::Ok) st = checkNames(db.db, message);
    // The file is checked against its own version, not the current one, as its tables are not
    // migrated yet. The lookup cannot give null, because checkVersion has found that version.
    if (st == Status::Ok) st = checkSchema(db.db, *model.version(meta["version"]), message);
    if (st == Status::Ok && mode == Mode::ReadWrite) st = checkWritable(path, true, message);
    // A read-only open gets past this with an old version or a recovered copy, and loadAll then
    // works with the columns it finds.
    if (st == Status::Ok && mode == Mode::ReadWrite && (needsMigration || recovery.used())) {
        db.close();
        st = openAt(path, SQLITE_OPEN_READWRITE, db, message);
        // migrateFile gets the connection that is already open for writing; without a migration,
        // the reads in loadAll are what make SQLite roll the journal back.
        if (st == Status::Ok && needsMigration) st = migrateFile(path, db.db, model.current(), message);
    }
    if (st != Status::Ok) return st;
    out.exists = true;
    // Taken from the metadata read before any migration, so after one this names the version the
    // file had.
    out.version = meta["version"];
    out.uuid = meta["uuid"];
    return loadAll(db.db, model, out, message);
}

// An empty uuid means that no store was there when it was read, and a new one is made. Otherwise
// the file must still be the same store, with its version unchanged.
Status write(const fs::path& path, const ModelVersion& version, std::string& uuid,
             const std::function<ChangeSet(int64_t& nextPk)>& build, std::string* message) {
    if (uuid.empty()) {
        if (examine(path, nullptr) != Status::Missing)
            return fail(Status::WriteFailed, message, "a file appeared at " + path.string() + " after it was opened");
        return create(path, version, uuid, build, message);
    }
    if (examine(path, message) != Status::Ok)
        return fail(Status::WriteFailed, message, "the store at " + path.string() + " is gone");
    Db db;
    if (openAt(path, SQLITE_OPEN_READWRITE, db, message) != Status::Ok) return Status::WriteFailed;
    // The lock comes before the metadata is read, so no other writer can change the store between
    // the check below and the commit.
    if (exec(db.db, "BEGIN IMMEDIATE") != SQLITE_OK)
        return fail(Status::WriteFailed, message, "cannot write " + path.string(), db.db);
    std::map<std::string, std::string> meta;
    Status st = readMeta(db.db, meta, message);
    // The uuid shows a file replaced by another store, and the version shows one migrated by
    // another process; writing this model's columns would suit neither.
    if (st == Status::Ok && (meta["uuid"] != uuid || meta["version"] != version.identifier))
        st = fail(Status::WriteFailed, message,
                  "the file at " + path.string() + " is no longer the store that was read");
    int64_t next = 0;
    if (st == Status::Ok) {
        // strtoll gives 0 for a text that is not a number, so the test below catches that as well
        // as a zero or negative counter.
        next = std::strtoll(meta["nextPk"].c_str(), nullptr, 10);
        if (next < 1) st = fail(Status::Damaged, message, "bad store metadata");
    }
    if (st == Status::Ok) {
        ChangeSet cs = build(next);
        st = apply(db.db, version, cs, message);
    }
    // In the same transaction as the records, so the keys just given out and the counter that
    // moves past them are saved together or not at all.
    if (st == Status::Ok && !setMeta(db.db, "nextPk", std::to_string(next)))
        st = fail(Status::WriteFailed, message, "cannot write the store metadata", db.db);
    if (st == Status::Ok && exec(db.db, "COMMIT") != SQLITE_OK)
        st = fail(Status::WriteFailed, message, "cannot commit", db.db);
    if (st != Status::Ok) {
        exec(db.db, "ROLLBACK");
        // Damage is passed on as it is; other causes, such as metadata that cannot be read, become
        // WriteFailed, while the message keeps the detail.
        return st == Status::Damaged ? st : Status::WriteFailed;
    }
    return Status::Ok;
}

}  // namespace file

// Identifies a store without migrating it or loading its records. It checks the metadata and
// version but not the tables, so read may still refuse a file that gets Ok here.
StoreInfo probeStore(const std::filesystem::path& path, const Model& model) {
    StoreInfo info;
    info.status = file::examine(path, &info.message);
    if (info.status != Status::Ok) return info;
    file::Db db;
    file::RecoveryCopy recovery;
    std::map<std::string, std::string> meta;
    info.status = file::openRead(path, db, recovery, &info.message);
    if (info.status == Status::Ok) info.status = file::readMeta(db.db, meta, &info.message);
    if (info.status != Status::Ok) return info;
    // Filled in before the version check, so that a NewerVersion answer still says which version
    // the file has.
    info.version = meta["version"];
    info.uuid = meta["uuid"];
    info.status = file::checkVersion(model, meta, info.needsMigration, &info.message);
    return info;
}

}  // namespace platform::store
