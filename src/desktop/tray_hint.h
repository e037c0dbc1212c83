#pragma once
// The tray icon's hint: its lines joined by CR LF within the tray's 127 characters. Where the
// values are too long, the longest are shortened first, each ending in an ellipsis, so every
// line keeps its label and the hint is never cut off.
#include <QString>
#include <QStringList>
#include <utility>
#include <vector>

namespace corvane {

inline constexpr int kTrayHintLimit = 127;

// A line's label ("Computer Name: ") and its value.
using HintLine = std::pair<QString, QString>;

QString FitTrayHint(const QStringList& heading, const std::vector<HintLine>& lines, int limit = kTrayHintLimit);

}  // namespace corvane
