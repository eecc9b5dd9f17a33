/*
 * Checks the report link by comparing build_mailto's whole result with text encoded by hand, put
 * together from a fixed prefix, a body heading, the encoded description and a diagnostics heading.
 * A table of descriptions drives the trimming and percent-encoding cases with no diagnostics
 * passed, and separate tests cover the diagnostics lines, one complete link and the plain address.
 * The last tests check the platform and toolchain lines, the second against the macros of the
 * compiler that builds the test.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bug_report.h"

namespace {

using folvane::bug_report::build_mailto;
using Diagnostics = std::vector<std::pair<std::string, std::string>>;

// Hand-encoded so that the test does not share the encoder it checks.
constexpr std::string_view SUBJECT_PART = "?subject=Folvane%20bug%20report&body=";
// Ends in two encoded line breaks, so the description starts after a blank line.
constexpr std::string_view BODY_HEAD =
    "Describe%20the%20bug%20%28what%20happened%2C%20steps%20to%20reproduce%29%3A%0A%0A";
// Ends without a line break: each diagnostics line brings its own leading %0A, so an empty list
// leaves nothing after the dashes.
constexpr std::string_view BODY_TAIL = "%0A%0A---%20Diagnostics%20%28please%20keep%29%20---";

std::string mail_prefix() {
    return "mailto:" + std::string(folvane::bug_report::SUPPORT_EMAIL) + std::string(SUBJECT_PART);
}

struct DescriptionCase {
    const char* name;
    std::string description;
    std::string encoded;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the row's name when a
// case fails.
void PrintTo(const DescriptionCase& row, std::ostream* out) {
    *out << row.name;
}

class DescriptionEncoding : public ::testing::TestWithParam<DescriptionCase> {};

TEST_P(DescriptionEncoding, BodyCarriesTheTrimmedEncodedDescription) {
    const DescriptionCase& row = GetParam();
    EXPECT_EQ(build_mailto(row.description, {}),
              mail_prefix() + std::string(BODY_HEAD) + row.encoded + std::string(BODY_TAIL));
}

// Expected text is the UTF-8 bytes in percent form, so U+00E9 gives %C3%A9. The row with a NUL
// passes its length, 4, because the literal would otherwise end after "a". In the last two rows
// the trim must take the spaces and leave the 0x8E bytes beside them.
const DescriptionCase DESCRIPTION_CASES[] = {
    {"empty", "", "%28no%20description%20provided%29"},
    {"blank", " \t\r\n \n", "%28no%20description%20provided%29"},
    {"unicode_blank", "\u00a0\u3000 \u2003", "%28no%20description%20provided%29"},
    {"trimmed_both_ends", "  crash on open \n", "crash%20on%20open"},
    {"trims_no_break_space", "\u00a0crash\u00a0", "crash"},
    {"inner_space_kept", "a  b", "a%20%20b"},
    {"multi_line", "line one\nline two\n\nline four", "line%20one%0Aline%20two%0A%0Aline%20four"},
    {"carriage_return_inside", "a\r\nb", "a%0D%0Ab"},
    {"accented", "caf\u00e9 \u00c4", "caf%C3%A9%20%C3%84"},
    {"beyond_bmp", "\U0001F600 \U00020000", "%F0%9F%98%80%20%F0%A0%80%80"},
    {"reserved", "a /:&=?#+%", "a%20%2F%3A%26%3D%3F%23%2B%25"},
    {"other_punctuation", "!*'();@$,[]\"<>\\^`{|}",
     "%21%2A%27%28%29%3B%40%24%2C%5B%5D%22%3C%3E%5C%5E%60%7B%7C%7D"},
    {"unreserved_kept", "AZaz09-._~", "AZaz09-._~"},
    {"nul_and_controls", std::string("a\0b\x7f", 4), "a%00b%7F"},
    {"invalid_utf8_bytes_passed_through", "\xff\xc3", "%FF%C3"},
    {"space_trimmed_before_stray_continuation_bytes", "   \x8e\x8e )", "%8E%8E%20%29"},
    {"space_trimmed_after_stray_continuation_bytes", "( \x8e\x8e   ", "%28%20%8E%8E"},
};

// Row names become part of the test names, so they must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(BuildMailto, DescriptionEncoding, ::testing::ValuesIn(DESCRIPTION_CASES),
                         [](const auto& row_info) { return std::string(row_info.param.name); });

TEST(BuildMailto, SubjectPartIsExact) {
    const std::string url = build_mailto("x", {});
    // A reverse search limited to position 0 can match only at the start, which makes this a
    // prefix check.
    EXPECT_EQ(url.rfind(mail_prefix(), 0), 0U) << url;
    EXPECT_NE(url.find("subject=Folvane%20bug%20report&"), std::string::npos);
}

TEST(BuildMailto, DiagnosticsKeepTheirOrderAsKeyColonValueLines) {
    // The keys are out of alphabetical order, so sorting them would fail the test. An empty value
    // keeps its separator: "Alpha" yields Alpha%3A%20.
    const Diagnostics diagnostics = {
        {"Zeta", "last"}, {"App", "Folvane (desktop)"}, {"Alpha", ""}, {"Document", "a/b c.md"}};
    const std::string url = build_mailto("d", diagnostics);
    const std::string expected_lines =
        "%0AZeta%3A%20last%0AApp%3A%20Folvane%20%28desktop%29%0AAlpha%3A%20"
        "%0ADocument%3A%20a%2Fb%20c.md";
    EXPECT_EQ(url, mail_prefix() + std::string(BODY_HEAD) + "d" + std::string(BODY_TAIL) +
                       expected_lines);
}

TEST(BuildMailto, FullUrlForATypicalReport) {
    const Diagnostics diagnostics = {{"App", "Folvane (desktop)"},
                                     {"Platform", "Debian GNU/Linux 12 (linux 6.1)"},
                                     {"C++", "GCC 12.2.0, libstdc++"},
                                     {"Qt", "6.4.2"},
                                     {"Document", "(none)"}};
    const std::string expected =
        "mailto:" + std::string(folvane::bug_report::SUPPORT_EMAIL) +
        "?subject=Folvane%20bug%20report"
        "&body=Describe%20the%20bug%20%28what%20happened%2C%20steps%20to%20reproduce%29%3A%0A"
        "%0A"
        "The%20window%20froze%20%E2%80%94%20twice.%0A"
        "%0A"
        "---%20Diagnostics%20%28please%20keep%29%20---%0A"
        "App%3A%20Folvane%20%28desktop%29%0A"
        "Platform%3A%20Debian%20GNU%2FLinux%2012%20%28linux%206.1%29%0A"
        "C%2B%2B%3A%20GCC%2012.2.0%2C%20libstdc%2B%2B%0A"
        "Qt%3A%206.4.2%0A"
        "Document%3A%20%28none%29";
    // The outer line break and spaces are trimmed away, while the dash inside, U+2014, becomes the
    // three bytes E2 80 94.
    EXPECT_EQ(build_mailto("\n The window froze \u2014 twice.  ", diagnostics), expected);
}

TEST(BuildMailto, AddressIsConfiguredAndLeftUnencoded) {
    const std::string_view address = folvane::bug_report::SUPPORT_EMAIL;
    ASSERT_NE(address.find('@'), std::string_view::npos) << address;
    // The 7 is the length of "mailto:". An encoded address would differ here, since @ becomes %40
    // in the body.
    EXPECT_EQ(build_mailto("x", {}).substr(0, 7 + address.size()),
              "mailto:" + std::string(address));
}

}  // namespace

namespace {

TEST(Diagnostics, PlatformLineNamesTheProductThenKernelInParentheses) {
    EXPECT_EQ(folvane::bug_report::platform_description("Debian GNU/Linux 12", "linux", "6.1.0"),
              "Debian GNU/Linux 12 (linux 6.1.0)");
}

TEST(Diagnostics, ToolchainLineNamesCompilerLibraryAndLanguageLevel) {
    const std::string line = folvane::bug_report::toolchain_description();
#if defined(__GNUC__) && !defined(__clang__)
    // __VERSION__ is a string literal and joins "GCC " at compile time. The match needs the tested
    // code to be built by the same compiler as this test.
    EXPECT_EQ(line.rfind("GCC " __VERSION__, 0), 0u) << line;
#endif
#if defined(__GLIBCXX__)
    EXPECT_NE(line.find(", libstdc++ " + std::to_string(__GLIBCXX__)), std::string::npos) << line;
#endif
    // The language level has to close the line, whatever the compiler and library parts before it
    // say.
    EXPECT_TRUE(line.ends_with(", C++ " + std::to_string(__cplusplus))) << line;
}

}  // namespace
