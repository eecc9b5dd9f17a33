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

// The system the program runs on as the report names it: "product (kernel version)". The
// names come from the caller, so this module needs no system library of its own.
std::string platform_description(std::string_view product, std::string_view kernel_type,
                                 std::string_view kernel_version);

// The compiler and standard library the program was built with, and the language level.
std::string toolchain_description();

}  // namespace folvane::bug_report
