#include "desktop/tray_hint.h"

#include <algorithm>

namespace corvane {

namespace {

const QString kLineEnd = QStringLiteral("\r\n");
const QChar kEllipsis(0x2026);

// A value of at most `length` characters: cut, the last one replaced by the ellipsis.
QString Shortened(const QString& value, int length) {
    if (value.size() <= length) return value;
    if (length <= 0) return {};
    return value.left(length - 1) + kEllipsis;
}

}  // namespace

QString FitTrayHint(const QStringList& heading, const std::vector<HintLine>& lines, int limit) {
    QStringList hint = heading;
    int room = limit;
    for (const QString& line : heading) room -= static_cast<int>(line.size());
    for (const auto& [label, value] : lines) room -= static_cast<int>(label.size());
    room -= static_cast<int>(kLineEnd.size()) * std::max(0, static_cast<int>(heading.size() + lines.size()) - 1);

    // The largest length that every value may keep: the shorter values stay whole and the
    // longest give up what is too much.
    int total = 0;
    for (const auto& line : lines) total += static_cast<int>(line.second.size());
    int cap = 0;
    for (const auto& line : lines) cap = std::max(cap, static_cast<int>(line.second.size()));
    while (total > std::max(room, 0) && cap > 0) {
        --cap;
        total = 0;
        for (const auto& line : lines) total += std::min(cap, static_cast<int>(line.second.size()));
    }
    for (const auto& [label, value] : lines) hint << label + Shortened(value, cap);
    return hint.join(kLineEnd);
}

}  // namespace corvane
