#pragma once
// The service's one settings record, its registry store and the three protocol lists.
#include <mutex>
#include <string>
#include <string_view>

#include "common/text_rules.h"
#include "platform/data_protection.h"
#include "platform/registry.h"

namespace corvane {

struct TServiceSettings {
    std::string ComputerName;
    std::string PublicIPAddress;
    std::string LocalIPAddress;
    bool EmailEnabled = false;
    bool SMSTextEnabled = false;
    bool RunProgramEnabled = false;
    bool FTPEnabled = false;
    std::string EmailAddress;
    std::string SMTPServer;
    std::string SMTPPort;
    bool SMTPUseSSL = false;
    bool SMTPAuthenticate = false;
    std::string SMTPUsername;
    std::string SMTPPassword;
    std::string SMSTextPhoneNumber;
    std::string SMSTextProvider = "-1";
    std::string RunProgramPath;
    std::string FTPHost;
    std::string FTPUsername;
    std::string FTPPassword;
    bool HideSysTrayIcon = false;

    // Beyond the 21 fields, never in a protocol list: the IPv6 watch, refreshed from the hive
    // by every check, and the last IPv6 address it saw.
    bool WatchPublicIPv6 = false;
    std::string PublicIPv6Address;
};

// The record shared by the service thread, the timer's checks and the connection threads.
// Every field is read and replaced whole under one lock, so no reader sees a torn text.
class SettingsRecord {
public:
    TServiceSettings Snapshot() const {
        std::lock_guard lock(mutex_);
        return data_;
    }
    template <class T>
    T Get(T TServiceSettings::*field) const {
        std::lock_guard lock(mutex_);
        return data_.*field;
    }
    template <class T, class V>
    void Set(T TServiceSettings::*field, V&& value) {
        std::lock_guard lock(mutex_);
        data_.*field = std::forward<V>(value);
    }

private:
    mutable std::mutex mutex_;
    TServiceSettings data_;
};

// The settings key's store: the hive plus the protector for the two passwords.
struct SettingsStorage {
    Hive& hive;
    DataProtector& protector;
};

// Loads the record from SOFTWARE\Corvane. Throws ConvertError or RegistryError at the first
// bad value; the fields read before it keep their new values.
void ReadSettingsFromRegistry(SettingsRecord& settings, const SettingsStorage& storage);

// Writes one value (REG_SZ; the passwords protected as REG_BINARY). A key that cannot be
// opened writes nothing and reports nothing; a refused write throws RegistryError.
void WriteSettingValue(const SettingsStorage& storage, std::string_view name, std::string_view value);

StringList BuildSettingsList(const SettingsRecord& settings);  // the 22-line GetSettings reply
StringList BuildStatusList(SettingsRecord& settings);          // refreshes two fields, 4 lines
// The GetPublicIPv6 reply: "1" and the last IPv6 address seen, or the empty text while the
// IPv6 address is not watched.
StringList BuildPublicIPv6List(const SettingsRecord& settings);
// Applies a SaveSettings request (line 0 included); stops with an error at the first bad
// line, keeping what was applied before it.
void ApplySettingsList(SettingsRecord& settings, const SettingsStorage& storage, const StringList& list);

}  // namespace corvane
