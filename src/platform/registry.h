#pragma once
// The registry stand-in: a hive of keys and typed values in one SQLite file.
// Key paths use "\" and compare without regard to case; values enumerate in creation order.
// Every write is its own transaction. Safe to share between threads.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

enum class ValueType : std::uint32_t {
    REG_NONE = 0,
    REG_SZ = 1,
    REG_EXPAND_SZ = 2,
    REG_BINARY = 3,
    REG_DWORD = 4,
    REG_MULTI_SZ = 7,
    REG_QWORD = 11,
};

std::string ValueTypeName(ValueType type);                 // "REG_SZ", ...
std::optional<ValueType> ParseValueType(std::string_view name);

struct RegistryValue {
    std::string name;
    ValueType type = ValueType::REG_NONE;
    std::string data;  // raw bytes; REG_SZ data carries its terminating NUL
};

// A key path as the hive stores it: "\SOFTWARE\\Corvane\" -> "SOFTWARE\Corvane".
std::string NormalizeKeyPath(std::string_view key);

// REG_SZ/REG_EXPAND_SZ data for a text: the text and one NUL.
std::string StringValueData(std::string_view text);
// Text of REG_SZ/REG_EXPAND_SZ data, cut at the first NUL.
std::string StringFromValueData(std::string_view data);
// The number in REG_DWORD data (4 bytes, little-endian); nothing when the size is wrong.
std::optional<std::uint32_t> DwordFromValueData(std::string_view data);
// REG_DWORD data for a number.
std::string DwordValueData(std::uint32_t number);

class Hive {
public:
    // ReadOnly never creates or changes a file: a missing file is an error, an empty one reads
    // as a hive without keys, and writes fail.
    enum class Mode { OpenExisting, CreateIfMissing, ReadOnly };

    // Throws RegistryError with a clear message (not a database, locked, folder unwritable).
    // A hive locked by another writer is waited for up to busyTimeout.
    explicit Hive(const std::filesystem::path& file, Mode mode = Mode::CreateIfMissing,
                  std::chrono::milliseconds busyTimeout = std::chrono::seconds(5));
    ~Hive();
    Hive(const Hive&) = delete;
    Hive& operator=(const Hive&) = delete;

    const std::filesystem::path& Path() const { return path_; }

    bool KeyExists(std::string_view key) const;
    void CreateKey(std::string_view key);  // and its parents
    std::optional<RegistryValue> ReadValue(std::string_view key, std::string_view name) const;
    void WriteValue(std::string_view key, std::string_view name, ValueType type,
                    std::string_view data);  // creates the key when missing
    bool DeleteValue(std::string_view key, std::string_view name);
    bool DeleteKey(std::string_view key);  // with its values and subkeys; false when missing
    std::vector<RegistryValue> EnumValues(std::string_view key) const;  // empty if no key
    std::vector<std::string> EnumKeys(std::string_view key) const;      // direct subkeys

    // In one transaction: writes these values (as WriteValue each), so a reader or a crash sees
    // all of them or none.
    void WriteValues(std::string_view key, const std::vector<RegistryValue>& values);
    // In one transaction: the key's values become exactly these, in this order.
    void ReplaceValues(std::string_view key, const std::vector<RegistryValue>& values);
    // In one transaction: each key's values written (added, or replaced by name); when one
    // write fails, none is made.
    struct KeyWrite {
        std::string key;
        std::vector<RegistryValue> values;
    };
    void WriteKeys(const std::vector<KeyWrite>& writes);
    // In one transaction: creates the key with these values unless it exists already.
    // True when it created the key.
    bool CreateKeyWithValues(std::string_view key, const std::vector<RegistryValue>& values);

private:
    struct Db;
    std::filesystem::path path_;
    std::unique_ptr<Db> db_;
    bool blank_ = false;  // read-only and never made a hive: nothing to read
    mutable std::mutex mutex_;
};

// Key paths used by the product.
inline constexpr std::string_view kSettingsKey = "SOFTWARE\\Corvane";
inline constexpr std::string_view kProvidersKey = "SOFTWARE\\Corvane\\Mobile Providers";
inline constexpr std::string_view kInternationalKey = "Control Panel\\International";

}  // namespace corvane
