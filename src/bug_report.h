#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace folvane::bug_report {

inline constexpr std::string_view SUPPORT_EMAIL = FOLVANE_SUPPORT_EMAIL;
inline constexpr std::string_view SUBJECT = "Folvane bug report";
inline constexpr std::string_view VERSION = FOLVANE_VERSION;

// A mailto: URL to SUPPORT_EMAIL whose subject is SUBJECT and whose body holds
// the description followed by one "key: value" line per diagnostic, in order.
std::string build_mailto(std::string_view description,
                         const std::vector<std::pair<std::string, std::string>>& diagnostics);

}  // namespace folvane::bug_report
