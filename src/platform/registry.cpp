#include "platform/registry.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <utility>

#include "core/errors.h"
#include "core/file_descriptor.h"
#include "core/text_rules.h"

namespace corvane {

namespace {

constexpr int kApplicationId = 0x43525647;  // marks a file as one of our hives
constexpr int kSchemaVersion = 1;

// Serves both directions, number to name and name to number. A type that is absent here can still
// be stored, because the hive keeps the plain number.
constexpr std::array<std::pair<ValueType, std::string_view>, 7> kTypeNames{{
    {ValueType::REG_NONE, "REG_NONE"},
    {ValueType::REG_SZ, "REG_SZ"},
    {ValueType::REG_EXPAND_SZ, "REG_EXPAND_SZ"},
    {ValueType::REG_BINARY, "REG_BINARY"},
    {ValueType::REG_DWORD, "REG_DWORD"},
    {ValueType::REG_MULTI_SZ, "REG_MULTI_SZ"},
    {ValueType::REG_QWORD, "REG_QWORD"},
}};


}  // namespace

// Empty segments are dropped, so leading, trailing and doubled separators vanish. For A\\B the
// first pass appends A, the second finds a separator at once and adds nothing, and the third
// appends \B, giving A\B. The root comes out as an empty string. Letter case is kept; the NOCASE
// columns take care of comparison.
std::string NormalizeKeyPath(std::string_view key) {
    std::string out;
    std::size_t i = 0;
    while (i < key.size()) {
        std::size_t end = key.find('\\', i);
        if (end == std::string_view::npos) end = key.size();
        if (end > i) {
            if (!out.empty()) out += '\\';
            out.append(key.substr(i, end - i));
        }
        // May step one past the end after the last segment, which simply ends the loop.
        i = end + 1;
    }
    return out;
}

namespace {

// The connection's own message is more specific than the generic text for the code, so it is
// preferred whenever a handle exists.
[[noreturn]] void Fail(const std::filesystem::path& file, std::string_view action, sqlite3* db, int rc) {
    std::string detail = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    std::string hive = file.string();
    // The constructor turns on extended result codes, which carry the primary code in their low
    // byte. SQLITE_BUSY_SNAPSHOT is 517, and 517 & 0xFF is 5, SQLITE_BUSY; without the mask it
    // would fall through to the default text.
    switch (rc & 0xFF) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        throw RegistryError("The registry hive " + hive + " is locked by another process (" +
                            std::string(action) + ")");
    case SQLITE_NOTADB:
        throw RegistryError("The file " + hive + " is not a registry hive (" + detail + ")");
    case SQLITE_CORRUPT:
        throw RegistryError("The registry hive " + hive + " is damaged (" + detail + ")");
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_AUTH:
        throw RegistryError("The registry hive " + hive + " cannot be written (" + detail + ")");
    case SQLITE_CANTOPEN:
        throw RegistryError("The registry hive " + hive + " cannot be opened (" + detail + ")");
    case SQLITE_FULL:
        throw RegistryError("The registry hive " + hive + " cannot be written: the disk is full");
    default:
        throw RegistryError("Registry hive " + hive + ": " + std::string(action) + " failed (" + detail + ")");
    }
}

}  // namespace

std::string ValueTypeName(ValueType type) {
    for (const auto& [value, name] : kTypeNames)
        if (value == type) return std::string(name);
    // A number without a name stays visible: type 5 gives REG_TYPE_5. ParseValueType does not
    // accept that form back.
    return "REG_TYPE_" + std::to_string(static_cast<std::uint32_t>(type));
}

std::optional<ValueType> ParseValueType(std::string_view name) {
    for (const auto& [value, text] : kTypeNames)
        if (EqualsIgnoringCase(name, text)) return value;
    return std::nullopt;
}

std::string StringValueData(std::string_view text) {
    std::string data(text);
    data += '\0';
    return data;
}

std::string StringFromValueData(std::string_view data) {
    // Without a NUL, find returns npos and substr takes the whole data, so unterminated text is
    // read in full.
    return std::string(data.substr(0, data.find('\0')));
}

std::optional<std::uint32_t> DwordFromValueData(std::string_view data) {
    if (data.size() != 4) return std::nullopt;
    std::uint32_t number = 0;
    // Runs from the last byte to the first, since the highest byte is stored last: 78 56 34 12
    // builds 0x12, 0x1234, 0x123456, 0x12345678. The cast to unsigned char keeps a byte of 0x80 or
    // more from being sign-extended over the bits already collected.
    for (std::size_t i = 4; i-- > 0;) number = (number << 8) | static_cast<unsigned char>(data[i]);
    return number;
}

std::string DwordValueData(std::uint32_t number) {
    std::string data(4, '\0');
    // The lowest byte goes first whatever the byte order of the machine, so the stored data
    // matches what DwordFromValueData expects.
    for (std::size_t i = 0; i < 4; ++i) data[i] = static_cast<char>((number >> (8 * i)) & 0xFF);
    return data;
}

namespace {

// The open database; Hive::Db is this, named so the helpers below can take it.
struct Connection {
    sqlite3* handle = nullptr;
    std::filesystem::path file;

    Connection() = default;
    // Also runs when the Hive constructor throws, because db_ is already built by then. SQLite
    // accepts a null handle here, which is the case when PrepareFile fails before the open.
    ~Connection() { sqlite3_close_v2(handle); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    [[noreturn]] void Fail(std::string_view action, int rc) const { corvane::Fail(file, action, handle, rc); }

    // Runs one or more statements separated by semicolons and ignores rows. Values cannot be bound
    // here, so the text must come from constants.
    void Exec(const char* sql, std::string_view action) const {
        int rc = sqlite3_exec(handle, sql, nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK) Fail(action, rc);
    }
};

// One prepared statement, finalized with its scope. It keeps a reference to the connection and a
// view of the action text, so both must outlive it. Parameters are numbered from 1, columns from
// 0.
class Statement {
public:
    Statement(const Connection& db, const char* sql, std::string_view action) : db_(db), action_(action) {
        int rc = sqlite3_prepare_v2(db.handle, sql, -1, &stmt_, nullptr);
        // Throwing here skips the destructor, but nothing leaks: SQLite leaves the statement
        // pointer null when preparing fails.
        if (rc != SQLITE_OK) db.Fail(action_, rc);
    }
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    void Text(int index, std::string_view text) {
        // SQLITE_TRANSIENT makes SQLite copy the bytes during the call. Callers rely on this when
        // they pass a temporary such as the result of NormalizeKeyPath.
        Check(sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT));
    }
    void Blob(int index, std::string_view data) {
        // Binding a null pointer would store NULL, which the NOT NULL data column rejects. A
        // zero-length blob keeps an empty value valid.
        if (data.empty()) Check(sqlite3_bind_zeroblob(stmt_, index, 0));
        else Check(sqlite3_bind_blob(stmt_, index, data.data(), static_cast<int>(data.size()), SQLITE_TRANSIENT));
    }
    void Int(int index, long long value) { Check(sqlite3_bind_int64(stmt_, index, value)); }

    // True while a row is available.
    bool Step() {
        int rc = sqlite3_step(stmt_);
        if (rc == SQLITE_ROW) return true;
        if (rc == SQLITE_DONE) return false;
        // Fail does not return, so no result is needed after it. A lock that outlasts the busy
        // timeout ends up here too.
        db_.Fail(action_, rc);
    }
    long long ColumnInt(int column) const { return sqlite3_column_int64(stmt_, column); }
    std::string ColumnBytes(int column) const {
        // The blob is fetched before its size, the order SQLite recommends, so that no conversion
        // happens between the two calls. A zero-length blob yields a null pointer and becomes an
        // empty string.
        const void* data = sqlite3_column_blob(stmt_, column);
        int size = sqlite3_column_bytes(stmt_, column);
        if (!data || size <= 0) return {};
        return std::string(static_cast<const char*>(data), static_cast<std::size_t>(size));
    }

private:
    void Check(int rc) const {
        if (rc != SQLITE_OK) db_.Fail(action_, rc);
    }

    const Connection& db_;
    std::string_view action_;
    sqlite3_stmt* stmt_ = nullptr;
};

// BEGIN IMMEDIATE ... COMMIT; rolled back unless committed.
class WriteTransaction {
public:
    WriteTransaction(const Connection& db, std::string_view action) : db_(db) {
        // IMMEDIATE takes the write lock at the start, so what a method reads inside the
        // transaction cannot be changed by another writer before it commits. Waiting for the lock
        // happens here, up to the busy timeout.
        db.Exec("BEGIN IMMEDIATE", action);
    }
    ~WriteTransaction() {
        // The result is ignored, since a destructor running during an exception must not throw
        // another.
        if (!committed_) sqlite3_exec(db_.handle, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    WriteTransaction(const WriteTransaction&) = delete;
    WriteTransaction& operator=(const WriteTransaction&) = delete;
    void Commit(std::string_view action) {
        db_.Exec("COMMIT", action);
        // Set only after COMMIT succeeded. If Exec throws, the flag stays false and the destructor
        // rolls back.
        committed_ = true;
    }

private:
    const Connection& db_;
    bool committed_ = false;
};

// Takes any query with one integer result; the constructor also counts tables with it. No row
// reads as 0.
long long PragmaInt(const Connection& db, const char* sql) {
    Statement s(db, sql, "reading the hive header");
    return s.Step() ? s.ColumnInt(0) : 0;
}

// The file exists with mode 0600 (only the owner may read the settings).
void PrepareFile(const std::filesystem::path& file, Hive::Mode mode) {
    std::error_code ec;
    if (mode == Hive::Mode::CreateIfMissing) {
        auto parent = file.parent_path();
        if (!parent.empty()) {
            std::filesystem::create_directories(parent, ec);
            if (ec)
                throw RegistryError("Cannot create the folder " + parent.string() + " for the registry hive " +
                                    file.string() + ": " + ec.message());
        }
        const UniqueFd fd(::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
        if (!fd) {
            int error = errno;
            if (!(error == EACCES && std::filesystem::exists(file, ec)))
                throw RegistryError("Cannot create the registry hive " + file.string() + ": " +
                                    std::strerror(error));
        } else {
            struct stat st {};
            if (::fstat(fd.Get(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 077) != 0)
                ::fchmod(fd.Get(), st.st_mode & 0600);
        }
    } else if (::access(file.c_str(), F_OK) != 0) {
        // A folder the caller may not enter hides the file: that is not "does not exist".
        const int error = errno;
        if (error == ENOENT) throw RegistryError("The registry hive " + file.string() + " does not exist");
        throw RegistryError("Cannot read the registry hive " + file.string() + ": " + std::strerror(error));
    } else if (::access(file.c_str(), R_OK) != 0) {
        const int error = errno;
        throw RegistryError("Cannot read the registry hive " + file.string() + ": " + std::strerror(error));
    }
    if (std::filesystem::is_directory(file, ec))
        throw RegistryError("The registry hive " + file.string() + " is a folder, not a file");
}

// A read-only URI for the file. Without a write-ahead log beside it no one has the hive open
// for writing, and "immutable" keeps SQLite from leaving its -wal and -shm files behind.
std::string ReadOnlyUri(const std::filesystem::path& file) {
    static const char digits[] = "0123456789ABCDEF";
    // The path must be absolute, since a URI of the form file:/path is built from it.
    const std::filesystem::path absolute = std::filesystem::absolute(file);
    std::string uri = "file:";
    // Characters such as ?, # and % have a meaning in a URI and would cut or change the path, so
    // everything outside the plain set is escaped: a space, 0x20, becomes %20. The unsigned type
    // keeps bytes above 0x7F from giving a negative index into digits.
    for (unsigned char c : absolute.string()) {
        if (std::isalnum(c) || c == '/' || c == '-' || c == '.' || c == '_' || c == '~') {
            uri += static_cast<char>(c);
        } else {
            uri += '%';
            uri += digits[c >> 4];
            uri += digits[c & 0xF];
        }
    }
    std::error_code ec;
    const bool walPresent = std::filesystem::exists(absolute.string() + "-wal", ec);
    return uri + (walPresent ? "?mode=ro" : "?mode=ro&immutable=1");
}

}  // namespace

// Completes the type that the header only declares. It must stand before the constructor and
// destructor, because unique_ptr needs the full type to delete it.
struct Hive::Db : Connection {};

Hive::Hive(const std::filesystem::path& file, Mode mode, std::chrono::milliseconds busyTimeout)
    : path_(file), db_(std::make_unique<Db>()) {
    // Set first, because Fail names this path in its messages.
    db_->file = file;
    PrepareFile(file, mode);

    const bool readOnly = mode == Mode::ReadOnly;
    int rc = readOnly ? sqlite3_open_v2(ReadOnlyUri(file).c_str(), &db_->handle,
                                        SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_FULLMUTEX, nullptr)
                      : sqlite3_open_v2(file.c_str(), &db_->handle, SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX,
                                        nullptr);
    if (rc != SQLITE_OK) db_->Fail("opening", rc);
    sqlite3_extended_result_codes(db_->handle, 1);
    sqlite3_busy_timeout(db_->handle, static_cast<int>(busyTimeout.count()));

    // Reading the header finds a file that is not a database before anything is written.
    long long appId = PragmaInt(*db_, "PRAGMA application_id");
    if (appId != kApplicationId && readOnly) {
        // An id of 0 with no tables is an empty database, which reads as a hive without keys.
        // Another id, or an id of 0 with tables, belongs to some other program.
        if (appId != 0 || PragmaInt(*db_, "SELECT count(*) FROM sqlite_master") != 0)
            throw RegistryError("The file " + file.string() + " is not a registry hive (it holds another database)");
        blank_ = true;
        return;
    }
    if (appId != kApplicationId) {
        WriteTransaction tx(*db_, "creating the hive");
        // Read again under the write lock. Two processes may both have seen 0 above; the second
        // waits at BEGIN, then finds the id set by the first and skips the creation.
        appId = PragmaInt(*db_, "PRAGMA application_id");
        if (appId != kApplicationId) {
            if (appId != 0 || PragmaInt(*db_, "SELECT count(*) FROM sqlite_master") != 0)
                throw RegistryError("The file " + file.string() + " is not a registry hive (it holds another database)");
            // AUTOINCREMENT never reuses an id, so ordering by id is creation order even after
            // deletions. NOCASE makes lookups and the UNIQUE rules ignore ASCII letter case. The
            // upserts in EnsureKey and InsertValues depend on these UNIQUE constraints.
            db_->Exec(
                "CREATE TABLE keys(id INTEGER PRIMARY KEY AUTOINCREMENT,"
                " path TEXT NOT NULL UNIQUE COLLATE NOCASE);"
                "CREATE TABLE vals(id INTEGER PRIMARY KEY AUTOINCREMENT,"
                " key_id INTEGER NOT NULL REFERENCES keys(id) ON DELETE CASCADE,"
                " name TEXT NOT NULL COLLATE NOCASE, type INTEGER NOT NULL, data BLOB NOT NULL,"
                " UNIQUE(key_id, name));",
                "creating the hive");
            std::string header = "PRAGMA application_id = " + std::to_string(kApplicationId) +
                                 "; PRAGMA user_version = " + std::to_string(kSchemaVersion);
            db_->Exec(header.c_str(), "creating the hive");
        }
        tx.Commit("creating the hive");
    }
    // A hive of the same or a lower version is accepted; with kSchemaVersion at 1, a file marked 2
    // is refused.
    if (PragmaInt(*db_, "PRAGMA user_version") > kSchemaVersion)
        throw RegistryError("The registry hive " + file.string() + " was written by a newer version of Corvane");
    if (readOnly) return;

    // WAL: a writer killed at any moment leaves the last committed state; readers never wait
    // for writers. NORMAL sync keeps that guarantee for a killed process and keeps the file
    // consistent on a power cut (the last writes may then be lost), without a disk flush per
    // value: a save of 18 values would otherwise take a flush each.
    {
        Statement wal(*db_, "PRAGMA journal_mode=WAL", "opening");
        wal.Step();
    }
    // Both settings belong to the connection and are not stored in the file, so each writable open
    // sets them again.
    db_->Exec("PRAGMA synchronous=NORMAL; PRAGMA foreign_keys=ON", "opening");
}

Hive::~Hive() = default;

namespace {

// Expects a normalised path. The NOCASE column lets any ASCII spelling of the letters match.
std::optional<long long> FindKey(const Connection& db, const std::string& key) {
    Statement s(db, "SELECT id FROM keys WHERE path = ?1", "reading a key");
    s.Text(1, key);
    if (!s.Step()) return std::nullopt;
    return s.ColumnInt(0);
}

// Creates the key and every missing parent; returns the key's id. Inside a transaction.
long long EnsureKey(const Connection& db, const std::string& key) {
    long long id = 0;
    std::size_t pos = 0;
    // For A\B\C the passes insert A, A\B and A\B\C. An existing row keeps its id and its spelling.
    // An empty key inserts one row with an empty path, which holds the values of the root.
    while (true) {
        std::size_t end = key.find('\\', pos);
        std::string prefix = key.substr(0, end);
        Statement insert(db, "INSERT INTO keys(path) VALUES(?1) ON CONFLICT(path) DO NOTHING", "creating a key");
        insert.Text(1, prefix);
        insert.Step();
        if (end == std::string::npos) break;
        pos = end + 1;
    }
    // Looked up rather than taken from the last insert, which did nothing if the key already
    // existed.
    auto found = FindKey(db, key);
    if (found) id = *found;
    return id;
}

}  // namespace

namespace {

// An existing value keeps its place in the enumeration order.
void InsertValues(const Connection& db, long long keyId, const std::vector<RegistryValue>& values) {
    for (const RegistryValue& value : values) {
        Statement s(db,
                    "INSERT INTO vals(key_id, name, type, data) VALUES(?1, ?2, ?3, ?4)"
                    " ON CONFLICT(key_id, name) DO UPDATE SET type = excluded.type, data = excluded.data",
                    "writing a value");
        s.Int(1, keyId);
        s.Text(2, value.name);
        s.Int(3, static_cast<long long>(value.type));
        s.Blob(4, value.data);
        s.Step();
    }
}

}  // namespace

bool Hive::KeyExists(std::string_view key) const {
    std::lock_guard lock(mutex_);
    std::string path = NormalizeKeyPath(key);
    // The root exists even in a blank hive, so this test comes before the one for blank_.
    if (path.empty()) return true;
    if (blank_) return false;
    return FindKey(*db_, path).has_value();
}

void Hive::CreateKey(std::string_view key) {
    std::lock_guard lock(mutex_);
    std::string path = NormalizeKeyPath(key);
    // Spares an existing key the write lock. Another process may create the key right after this
    // check; EnsureKey tolerates that.
    if (FindKey(*db_, path)) return;
    WriteTransaction tx(*db_, "creating a key");
    EnsureKey(*db_, path);
    tx.Commit("creating a key");
}

std::optional<RegistryValue> Hive::ReadValue(std::string_view key, std::string_view name) const {
    std::lock_guard lock(mutex_);
    if (blank_) return std::nullopt;
    Statement s(*db_,
                "SELECT v.name, v.type, v.data FROM vals v JOIN keys k ON k.id = v.key_id"
                " WHERE k.path = ?1 AND v.name = ?2",
                "reading a value");
    s.Text(1, NormalizeKeyPath(key));
    s.Text(2, name);
    if (!s.Step()) return std::nullopt;
    // The name is returned as stored, which may differ in case from the one asked for. A missing
    // key and a missing value look the same to the caller.
    return RegistryValue{s.ColumnBytes(0), static_cast<ValueType>(s.ColumnInt(1)), s.ColumnBytes(2)};
}

void Hive::WriteValue(std::string_view key, std::string_view name, ValueType type, std::string_view data) {
    std::lock_guard lock(mutex_);
    WriteTransaction tx(*db_, "writing a value");
    // The key and its parents are created in the same transaction as the value, so a failed write
    // leaves none of them behind.
    long long keyId = EnsureKey(*db_, NormalizeKeyPath(key));
    InsertValues(*db_, keyId, {RegistryValue{std::string(name), type, std::string(data)}});
    tx.Commit("writing a value");
}

void Hive::WriteValues(std::string_view key, const std::vector<RegistryValue>& values) {
    std::lock_guard lock(mutex_);
    WriteTransaction tx(*db_, "writing values");
    long long keyId = EnsureKey(*db_, NormalizeKeyPath(key));
    InsertValues(*db_, keyId, values);
    tx.Commit("writing values");
}

bool Hive::DeleteValue(std::string_view key, std::string_view name) {
    std::lock_guard lock(mutex_);
    WriteTransaction tx(*db_, "deleting a value");
    Statement s(*db_,
                "DELETE FROM vals WHERE name = ?2 AND key_id = (SELECT id FROM keys WHERE path = ?1)",
                "deleting a value");
    s.Text(1, NormalizeKeyPath(key));
    s.Text(2, name);
    s.Step();
    // A missing key makes the subquery NULL, which matches no row, so the result is false without
    // an error.
    bool deleted = sqlite3_changes(db_->handle) > 0;
    tx.Commit("deleting a value");
    return deleted;
}

bool Hive::DeleteKey(std::string_view key) {
    std::lock_guard lock(mutex_);
    const std::string path = NormalizeKeyPath(key);
    // The root cannot be deleted.
    if (path.empty()) return false;
    WriteTransaction tx(*db_, "deleting a key");
    // The values go with their keys (ON DELETE CASCADE). The subkeys' prefix is compared by
    // length, so "_" and "%" in a name are not patterns.
    Statement s(*db_,
                "DELETE FROM vals WHERE key_id IN (SELECT id FROM keys WHERE path = ?1 OR"
                " (length(path) > length(?1) AND substr(path, 1, length(?1) + 1) = (?1 || '\\') COLLATE NOCASE))",
                "deleting a key");
    s.Text(1, path);
    s.Step();
    Statement k(*db_,
                "DELETE FROM keys WHERE path = ?1 OR"
                " (length(path) > length(?1) AND substr(path, 1, length(?1) + 1) = (?1 || '\\') COLLATE NOCASE)",
                "deleting a key");
    k.Text(1, path);
    k.Step();
    // Counts only the rows of the last statement, the keys. A key without values therefore still
    // reports true.
    const bool deleted = sqlite3_changes(db_->handle) > 0;
    tx.Commit("deleting a key");
    return deleted;
}

void Hive::ReplaceValues(std::string_view key, const std::vector<RegistryValue>& values) {
    std::lock_guard lock(mutex_);
    WriteTransaction tx(*db_, "replacing values");
    long long keyId = EnsureKey(*db_, NormalizeKeyPath(key));
    // Clearing first gives every value a new id, so the order becomes that of the list; an upsert
    // alone would leave old values in their old places. An empty list leaves the key without
    // values.
    Statement clear(*db_, "DELETE FROM vals WHERE key_id = ?1", "replacing values");
    clear.Int(1, keyId);
    clear.Step();
    InsertValues(*db_, keyId, values);
    tx.Commit("replacing values");
}

void Hive::WriteKeys(const std::vector<KeyWrite>& writes) {
    std::lock_guard lock(mutex_);
    WriteTransaction tx(*db_, "writing values");
    for (const KeyWrite& write : writes) InsertValues(*db_, EnsureKey(*db_, NormalizeKeyPath(write.key)), write.values);
    tx.Commit("writing values");
}

bool Hive::CreateKeyWithValues(std::string_view key, const std::vector<RegistryValue>& values) {
    std::lock_guard lock(mutex_);
    std::string path = NormalizeKeyPath(key);
    WriteTransaction tx(*db_, "creating a key");
    // Checked under the write lock, so of two processes creating the same key only one gets true.
    // Leaving here rolls back a transaction that wrote nothing.
    if (FindKey(*db_, path)) return false;
    InsertValues(*db_, EnsureKey(*db_, path), values);
    tx.Commit("creating a key");
    return true;
}

std::vector<RegistryValue> Hive::EnumValues(std::string_view key) const {
    std::lock_guard lock(mutex_);
    if (blank_) return {};
    Statement s(*db_,
                "SELECT v.name, v.type, v.data FROM vals v JOIN keys k ON k.id = v.key_id"
                " WHERE k.path = ?1 ORDER BY v.id",
                "listing values");
    s.Text(1, NormalizeKeyPath(key));
    std::vector<RegistryValue> values;
    while (s.Step())
        values.push_back(RegistryValue{s.ColumnBytes(0), static_cast<ValueType>(s.ColumnInt(1)), s.ColumnBytes(2)});
    return values;
}

std::vector<std::string> Hive::EnumKeys(std::string_view key) const {
    std::lock_guard lock(mutex_);
    if (blank_) return {};
    std::string parent = NormalizeKeyPath(key);
    std::string prefix = parent.empty() ? std::string() : parent + "\\";
    // Reads all keys and filters them below. The root's own row has an empty path and is left out.
    Statement s(*db_, "SELECT path FROM keys WHERE path <> '' ORDER BY id", "listing keys");
    std::vector<std::string> keys;
    while (s.Step()) {
        std::string path = s.ColumnBytes(0);
        // For SOFTWARE the prefix is the nine characters SOFTWARE\. The key SOFTWARE itself is too
        // short, Software\Corvane leaves Corvane and is kept, and a deeper path leaves a rest with
        // a separator and is skipped. No level gets lost this way, because EnsureKey gives every
        // parent its own row.
        if (path.size() <= prefix.size() || !EqualsIgnoringCase(std::string_view(path).substr(0, prefix.size()), prefix))
            continue;
        std::string rest = path.substr(prefix.size());
        if (rest.find('\\') == std::string::npos) keys.push_back(std::move(rest));
    }
    return keys;
}

}  // namespace corvane
