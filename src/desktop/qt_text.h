#pragma once
// Texts between the shared library (std::string) and Qt (QString).
#include <QString>
#include <string>

namespace corvane {

inline QString ToQString(const std::string& text) { return QString::fromStdString(text); }
inline std::string ToStdString(const QString& text) { return text.toStdString(); }

}  // namespace corvane
