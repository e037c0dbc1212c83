/*
 * Stores one per-user switch in an INI file. Each call opens its own QSettings object, so the
 * getter and the setter share nothing but the file and the key.
 */
#include "desktop/user_preferences.h"

#include <QSettings>

#include "core/errors.h"

namespace corvane::preferences {

namespace {
const QString kNotifyKey = QStringLiteral("Notifications/AddressChange");

QSettings UserSettings() {
    return QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Corvane"), QStringLiteral("Corvane"));
}
}  // namespace

bool NotifyOnAddressChange() { return UserSettings().value(kNotifyKey, false).toBool(); }

void SetNotifyOnAddressChange(bool on) {
    QSettings settings = UserSettings();
    settings.setValue(kNotifyKey, on);
    // setValue alone may leave the change in memory; sync writes it now, so the status below can
    // show a failed write.
    settings.sync();
    if (settings.status() != QSettings::NoError)
        throw CorvaneError("Your choice could not be saved in " + settings.fileName().toStdString());
}

}  // namespace corvane::preferences
