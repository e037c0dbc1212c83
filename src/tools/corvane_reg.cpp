// corvane-reg: the administrator's tool for the registry hive, in the manner of reg.exe.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/environment.h"
#include "core/errors.h"
#include "core/settings_table.h"
#include "platform/data_protection.h"
#include "platform/reg_file.h"
#include "platform/registry.h"
#include "protocol/control_client.h"
#include "service/carrier_table_seed.h"
#include "tools/settings_transfer.h"

namespace {

using corvane::AsciiLower;
using corvane::EqualsIgnoringCase;
using corvane::Hive;
using corvane::RegistryValue;
using corvane::StartsWithIgnoringCase;
using corvane::ValueType;

constexpr int kSuccess = 0;
constexpr int kFailure = 1;
constexpr int kBadUsage = 2;

// Goes to standard output for --help, and to standard error after the message of a UsageError.
const char* const kUsage =
    "Usage: corvane-reg [--hive FILE] COMMAND ARGUMENTS\n"
    "\n"
    "Commands:\n"
    "  set KEY NAME TYPE DATA   write a value; TYPE is REG_SZ, REG_EXPAND_SZ, REG_DWORD\n"
    "                           (decimal or 0x hex) or REG_BINARY (DATA in hex, e.g. 0A1B)\n"
    "  query KEY [NAME]         show the values of KEY, one per line: NAME<TAB>TYPE<TAB>DATA\n"
    "  delete KEY NAME          delete a value\n"
    "  keys KEY                 list the subkeys of KEY, one per line\n"
    "  import-carriers FILE [--if-missing]\n"
    "                           put a carrier table (lines \"Display Name<TAB>gateway.domain\")\n"
    "                           into SOFTWARE\\Corvane\\Mobile Providers in file order, replacing\n"
    "                           what is there; with --if-missing only when that key is missing\n"
    "  export [KEY] [--with-secrets]\n"
    "                           print KEY (default SOFTWARE\\Corvane) and its subkeys as a REGEDIT4\n"
    "                           text; secrets are left out unless --with-secrets is given (root\n"
    "                           only), which writes them in the clear\n"
    "  import FILE              apply such a text (\"-\": standard input): every value is checked\n"
    "                           first and nothing is written when one is refused; then the\n"
    "                           running service is asked to reload its settings\n"
    "\n"
    "KEY is a path such as \"SOFTWARE\\Corvane\\Mobile Providers\"; a leading HKLM\\ is ignored.\n"
    "The hive is FILE, else $CORVANE_REGISTRY, else /var/lib/corvane/registry.db.\n"
    "Binary data is shown in hex; stored passwords are never shown in the clear.\n"
    "Exit code: 0 success, 1 failure, 2 bad usage.\n";

// Thrown for a mistake in the command line. It does not derive from std::exception, so main can
// answer it with the usage text and exit code 2, while other failures give 1.
struct UsageError {
    std::string message;
};

// Strips the root name, in either spelling and in any case, so "hklm\SOFTWARE\Corvane" becomes
// "SOFTWARE\Corvane".
std::string KeyPath(std::string_view key) {
    for (std::string_view root : {"HKEY_LOCAL_MACHINE\\", "HKLM\\"})
        if (StartsWithIgnoringCase(key, root)) return std::string(key.substr(root.size()));
    // A bare "HKLM" means the root itself and gives an empty path. The size check keeps a key that
    // merely begins with these letters, such as "HKLMX", from being taken for it.
    if (StartsWithIgnoringCase(key, "HKLM") && key.size() == 4) return {};
    return std::string(key);
}

std::string Hex(std::string_view data) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(data.size() * 2);
    // The unsigned char keeps c >> 4 between 0 and 15; a negative char would index outside digits.
    for (unsigned char c : data) {
        out += digits[c >> 4];
        out += digits[c & 0xF];
    }
    return out;
}

// Turns pairs of hex digits into bytes, the high digit first: "1B" gives 1 * 16 + 11 = 27. Empty
// text gives empty data; an odd length or a foreign character is a usage error.
std::string FromHex(std::string_view text) {
    auto nibble = [&](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        throw UsageError{"REG_BINARY data must be hex digits, two per byte: " + std::string(text)};
    };
    if (text.size() % 2 != 0)
        throw UsageError{"REG_BINARY data must be hex digits, two per byte: " + std::string(text)};
    std::string out;
    for (std::size_t i = 0; i < text.size(); i += 2)
        out += static_cast<char>(nibble(text[i]) * 16 + nibble(text[i + 1]));
    return out;
}

// Reads an unsigned number, decimal or hex after "0x", and returns it as the bytes of a REG_DWORD.
// A sign or a blank is not a digit and is refused.
std::string DwordData(std::string_view text) {
    std::string digits(text);
    int base = 10;
    if (StartsWithIgnoringCase(digits, "0x")) {
        digits.erase(0, 2);
        base = 16;
    }
    std::uint64_t value = 0;
    // Ten digits are enough for 4294967295, and even ten hex digits stay below 2^40, so value
    // cannot overflow before the range check below. An eleventh digit is refused even when it is a
    // leading zero, and so is "0x" with nothing after it.
    bool ok = !digits.empty() && digits.size() <= 10;
    for (char c : digits) {
        int d = (c >= '0' && c <= '9') ? c - '0' : (base == 16 && AsciiLower(c) >= 'a' && AsciiLower(c) <= 'f') ? AsciiLower(c) - 'a' + 10 : -1;
        if (d < 0) ok = false;
        else value = value * static_cast<unsigned>(base) + static_cast<unsigned>(d);
    }
    if (!ok || value > 0xFFFFFFFFULL)
        throw UsageError{"REG_DWORD data must be a number from 0 to 4294967295 (or 0x0 to 0xFFFFFFFF): " +
                         std::string(text)};
    return corvane::DwordValueData(static_cast<std::uint32_t>(value));
}

std::string Number(std::string_view data) {
    std::uint64_t value = 0;
    // The data is little-endian, so the loop starts at the last byte: 10 00 00 00 becomes 0x10.
    // Callers pass 4 or 8 bytes, which fit the 64-bit value.
    for (std::size_t i = data.size(); i-- > 0;) value = (value << 8) | static_cast<unsigned char>(data[i]);
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "0x%llx", static_cast<unsigned long long>(value));
    return buffer;
}

// The name alone does not decide: the value must also lie directly in the settings key. The path
// is normalized first, so that another spelling of the same key is still recognised.
bool IsPassword(const std::string& key, const std::string& name) {
    return EqualsIgnoringCase(corvane::NormalizeKeyPath(key), corvane::kSettingsKey) &&
           corvane::IsSecretRegistryValue(name);
}

std::string Shown(const std::string& key, const RegistryValue& value) {
    switch (value.type) {
    case ValueType::REG_SZ:
    case ValueType::REG_EXPAND_SZ:
        // A password written in the clear (before the service protected it) stays hidden.
        if (IsPassword(key, value.name)) return "(hidden)";
        return corvane::StringFromValueData(value.data);
    case ValueType::REG_DWORD:
        // Data whose size does not fit the type is shown as raw hex, so a damaged value stays
        // visible as it is stored instead of being read as a number.
        return value.data.size() == 4 ? Number(value.data) : Hex(value.data);
    case ValueType::REG_QWORD:
        return value.data.size() == 8 ? Number(value.data) : Hex(value.data);
    default:
        return Hex(value.data);
    }
}

void PrintValue(const std::string& key, const RegistryValue& value) {
    std::cout << value.name << '\t' << corvane::ValueTypeName(value.type) << '\t' << Shown(key, value) << '\n';
}

// Checks the number of arguments. args[0] is the command itself, so the bounds are one higher than
// the operands: "set" with its four operands expects 5.
void Expect(const std::vector<std::string>& args, std::size_t low, std::size_t high, const char* form) {
    if (args.size() < low || args.size() > high) throw UsageError{std::string("usage: corvane-reg ") + form};
}

struct Flags {
    bool ifMissing = false;
    bool withSecrets = false;
};

int Export(const std::filesystem::path& hivePath, const std::vector<std::string>& args, bool withSecrets) {
    Expect(args, 1, 2, "export [KEY] [--with-secrets]");
    // Whoever may read the hive reads the settings, but secrets in the clear are root's alone.
    if (withSecrets && ::geteuid() != 0) throw UsageError{"--with-secrets is for root only"};
    Hive hive(hivePath, Hive::Mode::ReadOnly);
    // Stays empty without --with-secrets. ExportKeys then gets a null pointer, and the machine key
    // path is not even worked out.
    std::optional<corvane::DataProtector> opener;
    if (withSecrets) opener.emplace(corvane::MachineKeyPathFor(hivePath));
    const std::string key = args.size() == 2 ? KeyPath(args[1]) : std::string(corvane::kSettingsKey);
    std::cout << corvane::WriteRegFile(corvane::ExportKeys(hive, key, opener ? &*opener : nullptr));
    return kSuccess;
}

// Works in a fixed order: read the whole text, parse it, check it against the hive, write it, and
// only then ask the service to reload. An exception in the first steps leaves before WriteKeys is
// called.
int Import(const std::filesystem::path& hivePath, const std::vector<std::string>& args) {
    Expect(args, 2, 2, "import FILE");
    std::stringstream text;
    if (args[1] == "-") {
        // With empty input this sets the fail bit of text, but str() still returns the empty
        // string, so the parser decides what empty input means.
        text << std::cin.rdbuf();
    } else {
        std::ifstream file(args[1], std::ios::binary);
        if (!file) throw corvane::CorvaneError("cannot read " + args[1]);
        text << file.rdbuf();
    }
    const auto keys = corvane::ParseRegFile(text.str());
    Hive hive(hivePath, Hive::Mode::OpenExisting);
    corvane::DataProtector protector(corvane::MachineKeyPathFor(hivePath));
    // CheckedImport runs to its end before WriteKeys starts, since its result is the argument. A
    // value refused by an exception therefore keeps the whole import out of the hive.
    hive.WriteKeys(corvane::CheckedImport(keys, hive, protector));
    std::size_t count = 0;
    // Counts the values of the parsed text, not those that differ from what the hive held before.
    for (const auto& key : keys) count += key.values.size();
    std::cout << "Imported " << count << " values\n";
    // The values are already written at this point, so a service that is stopped or does not
    // answer is only reported and the exit code stays 0.
    try {
        corvane::ControlClient().ReloadSettings();
        std::cout << "The service reloaded its settings\n";
    } catch (const std::exception& e) {
        std::cout << "The service was not reloaded (" << e.what()
                  << "); it reads the settings when it starts, or on 'systemctl reload CorvaneSvc'\n";
    }
    return kSuccess;
}

// Runs one command and returns the exit code. args must not be empty, which main checks before the
// call. Usage errors are thrown; a key or value that is not found prints its own message and
// returns 1.
int Run(const std::filesystem::path& hivePath, const std::vector<std::string>& args, Flags flags) {
    const std::string& command = args[0];
    const bool ifMissing = flags.ifMissing;
    // main accepts the flags anywhere on the line, before it knows the command. A flag that does
    // not belong to the command is refused here instead of being silently ignored.
    if (ifMissing && command != "import-carriers") throw UsageError{"--if-missing belongs to import-carriers"};
    if (flags.withSecrets && command != "export") throw UsageError{"--with-secrets belongs to export"};
    if (command == "export") return Export(hivePath, args, flags.withSecrets);
    if (command == "import") return Import(hivePath, args);

    if (command == "set") {
        Expect(args, 5, 5, "set KEY NAME TYPE DATA");
        // For an unknown type name the result is empty and equals none of the types below, so the
        // last branch throws and *type is not reached without a value.
        auto type = corvane::ParseValueType(args[3]);
        std::string data;
        if (type == ValueType::REG_SZ || type == ValueType::REG_EXPAND_SZ) data = corvane::StringValueData(args[4]);
        else if (type == ValueType::REG_BINARY) data = FromHex(args[4]);
        else if (type == ValueType::REG_DWORD) data = DwordData(args[4]);
        else throw UsageError{"TYPE must be REG_SZ, REG_EXPAND_SZ, REG_BINARY or REG_DWORD, not " + args[3]};
        // Opened only after the type and data have been accepted, because this mode may create the
        // hive: a mistyped command must not leave a new file behind.
        Hive hive(hivePath, Hive::Mode::CreateIfMissing);
        hive.WriteValue(KeyPath(args[1]), args[2], *type, data);
        return kSuccess;
    }
    if (command == "query") {
        Expect(args, 2, 3, "query KEY [NAME]");
        std::string key = KeyPath(args[1]);
        Hive hive(hivePath, Hive::Mode::ReadOnly);
        // Tells a missing key, which is a failure, from a key without values, which prints nothing
        // and succeeds.
        if (!hive.KeyExists(key)) {
            std::cerr << "corvane-reg: the key " << args[1] << " does not exist\n";
            return kFailure;
        }
        if (args.size() == 3) {
            auto value = hive.ReadValue(key, args[2]);
            if (!value) {
                std::cerr << "corvane-reg: the value " << args[2] << " does not exist in " << args[1] << '\n';
                return kFailure;
            }
            PrintValue(key, *value);
        } else {
            for (const RegistryValue& value : hive.EnumValues(key)) PrintValue(key, value);
        }
        return kSuccess;
    }
    if (command == "delete") {
        Expect(args, 3, 3, "delete KEY NAME");
        Hive hive(hivePath, Hive::Mode::OpenExisting);
        // A value that was not there counts as a failure, so a script can tell it from a real
        // deletion.
        if (!hive.DeleteValue(KeyPath(args[1]), args[2])) {
            std::cerr << "corvane-reg: the value " << args[2] << " does not exist in " << args[1] << '\n';
            return kFailure;
        }
        return kSuccess;
    }
    if (command == "keys") {
        Expect(args, 2, 2, "keys KEY");
        std::string key = KeyPath(args[1]);
        Hive hive(hivePath, Hive::Mode::ReadOnly);
        // As in query, an unknown key fails, while a key without subkeys gives an empty list and
        // exit code 0.
        if (!hive.KeyExists(key)) {
            std::cerr << "corvane-reg: the key " << args[1] << " does not exist\n";
            return kFailure;
        }
        for (const std::string& sub : hive.EnumKeys(key)) std::cout << sub << '\n';
        return kSuccess;
    }
    if (command == "import-carriers") {
        Expect(args, 2, 2, "import-carriers FILE [--if-missing]");
        Hive hive(hivePath, Hive::Mode::CreateIfMissing);
        if (ifMissing) {
            // False means that the key was already there. That still counts as success, so a
            // set-up script can run the command again and again.
            if (!corvane::SeedDefaultCarrierTable(hive, args[1])) {
                std::cout << corvane::kProvidersKey << " already exists; nothing imported\n";
                return kSuccess;
            }
        } else {
            corvane::ImportCarrierTable(hive, args[1]);
        }
        // The number is read back from the hive, so it shows what is stored under the key and not
        // how many lines the file had.
        std::cout << "Imported " << hive.EnumValues(corvane::kProvidersKey).size() << " carriers into "
                  << corvane::kProvidersKey << '\n';
        return kSuccess;
    }
    throw UsageError{"unknown command: " + command};
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args;
    std::optional<std::filesystem::path> hivePath;
    Flags flags;
    try {
        // Becomes false at "--", after which each argument is taken literally. That lets value
        // data such as "--hive" be written: set KEY NAME REG_SZ -- --hive.
        bool options = true;
        for (int i = 1; i < argc; ++i) {
            std::string arg = argv[i];
            if (options && arg == "--") {
                options = false;
            } else if (options && (arg == "--help" || arg == "-h")) {
                // Takes effect as soon as it is met, so mistakes further along the line are not
                // reported and no hive is opened.
                std::cout << kUsage;
                return kSuccess;
            } else if (options && arg == "--hive") {
                if (i + 1 >= argc) throw UsageError{"--hive needs a file name"};
                // The increment consumes the file name, so the loop does not see it as an
                // argument. When --hive is given twice, the last one counts.
                hivePath = argv[++i];
            } else if (options && arg.rfind("--hive=", 0) == 0) {
                hivePath = arg.substr(7);
            } else if (options && arg == "--if-missing") {
                flags.ifMissing = true;
            } else if (options && arg == "--with-secrets") {
                flags.withSecrets = true;
            } else {
                // An unknown option lands here as well. It then fails as an unknown command or by
                // the argument count, unless it stands where a command takes free text.
                args.push_back(std::move(arg));
            }
        }
        if (args.empty()) throw UsageError{"no command given"};
        // Catches both "--hive=" and an empty argument after --hive, which would otherwise go on
        // as an empty path.
        if (hivePath && hivePath->empty()) throw UsageError{"--hive needs a file name"};
        return Run(hivePath.value_or(corvane::env::RegistryPath()), args, flags);
    } catch (const UsageError& e) {
        std::cerr << "corvane-reg: " << e.message << "\n\n" << kUsage;
        return kBadUsage;
    } catch (const std::exception& e) {
        std::cerr << "corvane-reg: " << e.what() << '\n';
        return kFailure;
    }
}
