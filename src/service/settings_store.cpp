#include "service/settings_store.h"

#include <array>

#include "common/errors.h"
#include "platform/host_lookup.h"

namespace corvane {

namespace {

// One stored field: its registry value name and either a text or a boolean member.
struct StoredField {
    std::string_view name;
    std::string TServiceSettings::*text = nullptr;
    bool TServiceSettings::*flag = nullptr;
    bool secret = false;
};

// Fields 4 to 21 in record order: line j of a SaveSettings request is entry j - 1.
const std::array<StoredField, 18> kConfigFields{{
    {"EmailEnabled", nullptr, &TServiceSettings::EmailEnabled},
    {"SMSTextEnabled", nullptr, &TServiceSettings::SMSTextEnabled},
    {"RunProgramEnabled", nullptr, &TServiceSettings::RunProgramEnabled},
    {"FTPEnabled", nullptr, &TServiceSettings::FTPEnabled},
    {"EmailAddress", &TServiceSettings::EmailAddress},
    {"SMTPServer", &TServiceSettings::SMTPServer},
    {"SMTPPort", &TServiceSettings::SMTPPort},
    {"SMTPUseSSL", nullptr, &TServiceSettings::SMTPUseSSL},
    {"SMTPAuthenticate", nullptr, &TServiceSettings::SMTPAuthenticate},
    {"SMTPUsername", &TServiceSettings::SMTPUsername},
    {"SMTPPassword", &TServiceSettings::SMTPPassword, nullptr, true},
    {"SMSTextPhoneNumber", &TServiceSettings::SMSTextPhoneNumber},
    {"SMSTextProvider", &TServiceSettings::SMSTextProvider},
    {"RunProgramPath", &TServiceSettings::RunProgramPath},
    {"FTPHost", &TServiceSettings::FTPHost},
    {"FTPUsername", &TServiceSettings::FTPUsername},
    {"FTPPassword", &TServiceSettings::FTPPassword, nullptr, true},
    {"HideSysTrayIcon", nullptr, &TServiceSettings::HideSysTrayIcon},
}};

bool IsSecret(std::string_view name) { return name == "SMTPPassword" || name == "FTPPassword"; }

bool IsStringType(ValueType type) { return type == ValueType::REG_SZ || type == ValueType::REG_EXPAND_SZ; }

[[noreturn]] void ThrowInvalidType(std::string_view name) {
    throw RegistryError("Invalid data type for '" + std::string(name) + "'");
}

// A value as text: missing reads as "", string types unchanged up to the first NUL, protected
// binary (passwords only) decrypted; any other type is a registry error.
std::string ReadText(const SettingsStorage& storage, std::string_view name, bool secret) {
    auto value = storage.hive.ReadValue(kSettingsKey, name);
    if (!value) return {};
    if (IsStringType(value->type)) return StringFromValueData(value->data);
    if (secret && value->type == ValueType::REG_BINARY) return storage.protector.Unprotect(value->data);
    ThrowInvalidType(name);
}

}  // namespace

void ReadSettingsFromRegistry(SettingsRecord& settings, const SettingsStorage& storage) {
    try {
        storage.hive.CreateKey(kSettingsKey);
    } catch (const RegistryError&) {
        return;  // neither openable nor creatable: the record keeps what it has
    }
    settings.Set(&TServiceSettings::PublicIPAddress, ReadText(storage, "PublicIPAddress", false));
    settings.Set(&TServiceSettings::PublicIPv6Address, ReadText(storage, "PublicIPv6Address", false));
    for (const StoredField& field : kConfigFields) {
        std::string text = ReadText(storage, field.name, field.secret);
        if (field.flag) {
            if (!text.empty()) settings.Set(field.flag, StrToBool(text));
        } else if (field.text == &TServiceSettings::SMTPPort && text.empty()) {
            settings.Set(field.text, std::string("25"));
        } else {
            settings.Set(field.text, std::move(text));
        }
    }
}

void WriteSettingValue(const SettingsStorage& storage, std::string_view name, std::string_view value) {
    try {
        storage.hive.CreateKey(kSettingsKey);
    } catch (const RegistryError&) {
        return;  // a key that cannot be opened takes nothing and reports nothing
    }
    if (IsSecret(name))
        storage.hive.WriteValue(kSettingsKey, name, ValueType::REG_BINARY, storage.protector.Protect(value));
    else
        storage.hive.WriteValue(kSettingsKey, name, ValueType::REG_SZ, StringValueData(value));
}

StringList BuildSettingsList(const SettingsRecord& settings) {
    TServiceSettings s = settings.Snapshot();
    return {
        "21",
        s.ComputerName,
        s.PublicIPAddress,
        s.LocalIPAddress,
        BoolToStr(s.EmailEnabled),
        BoolToStr(s.SMSTextEnabled),
        BoolToStr(s.RunProgramEnabled),
        BoolToStr(s.FTPEnabled),
        s.EmailAddress,
        s.SMTPServer,
        s.SMTPPort,
        BoolToStr(s.SMTPUseSSL),
        BoolToStr(s.SMTPAuthenticate),
        s.SMTPUsername,
        s.SMTPPassword,
        s.SMSTextPhoneNumber,
        s.SMSTextProvider,
        s.RunProgramPath,
        s.FTPHost,
        s.FTPUsername,
        s.FTPPassword,
        BoolToStr(s.HideSysTrayIcon),
    };
}

StringList BuildStatusList(SettingsRecord& settings) {
    settings.Set(&TServiceSettings::ComputerName, LookupComputerName());
    settings.Set(&TServiceSettings::LocalIPAddress, LookupLocalIPAddress());
    TServiceSettings s = settings.Snapshot();
    return {"3", s.ComputerName, s.PublicIPAddress, s.LocalIPAddress};
}

StringList BuildPublicIPv6List(const SettingsRecord& settings) {
    TServiceSettings s = settings.Snapshot();
    return {"1", s.WatchPublicIPv6 ? s.PublicIPv6Address : std::string()};
}

void ApplySettingsList(SettingsRecord& settings, const SettingsStorage& storage, const StringList& list) {
    for (std::size_t j = 1; j <= kConfigFields.size(); ++j) {
        const StoredField& field = kConfigFields[j - 1];
        const std::string& line = ListAt(list, static_cast<long long>(j));
        // Convert, then write, then store: a position that fails is left untouched everywhere.
        bool flag = field.flag ? StrToBool(line) : false;
        WriteSettingValue(storage, field.name, line);
        if (field.flag) settings.Set(field.flag, flag);
        else settings.Set(field.text, line);
    }
}

}  // namespace corvane
