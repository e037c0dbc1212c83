#pragma once
// The desktop user's own choices, kept apart from the service's settings: a QSettings file in
// the user's configuration folder (~/.config/Corvane/Corvane.ini).
namespace corvane::preferences {

bool NotifyOnAddressChange();   // off unless the user turned it on
// Throws CorvaneError when the choice could not be written.
void SetNotifyOnAddressChange(bool on);

}  // namespace corvane::preferences
