#pragma once
// The service's names: its unit's, which is also the source of its own event-log entries, and
// the one shown to people.
namespace corvane {

inline constexpr const char* kServiceName = "CorvaneSvc";
inline constexpr const char* kServiceDisplayName = "CorvaneService";

}  // namespace corvane
