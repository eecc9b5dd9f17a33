#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace folvane::bug_report {

inline constexpr std::string_view SUPPORT_EMAIL = FOLVANE_SUPPORT_EMAIL;
inline constexpr std::string_view SUBJECT = "Folvane bug report";
inline constexpr std::string_view VERSION = FOLVANE_VERSION;

// The report's text: the description, trimmed, followed by one "key: value" line per
// diagnostic, in order.
std::string build_body(std::string_view description,
                       const std::vector<std::pair<std::string, std::string>>& diagnostics);

// The whole report as plain text to paste into a message by hand: the address, the subject
// and the body.
std::string build_plain_report(std::string_view description,
                               const std::vector<std::pair<std::string, std::string>>& diagnostics);

// A mailto: URL to SUPPORT_EMAIL whose subject is SUBJECT and whose body holds
// the description followed by one "key: value" line per diagnostic, in order.
std::string build_mailto(std::string_view description,
                         const std::vector<std::pair<std::string, std::string>>& diagnostics);

}  // namespace folvane::bug_report
