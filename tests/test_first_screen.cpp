/*
 * Checks where first_screen_length cuts a Markdown text so that the part before the cut can be
 * rendered alone. Small texts go through one parameterized test, which compares what follows the
 * cut with the row's expected rest, or expects no cut. The last test cuts a longer document at
 * many targets, renders each prefix and requires its body to open the whole page's body.
 */
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "renderer.h"

namespace {

using folvane::renderer::first_screen_length;

struct CutCase {
    const char* name;
    // A view into a string literal, which lives as long as the program. A row built from a
    // temporary std::string would leave it dangling when the test runs.
    std::string_view markdown;
    // The text after the cut, or nothing when there must be none.
    std::optional<std::string_view> rest;
    // With 1, the first boundary is far enough. The row with 8 has boundaries at 6 and 12; 6 falls
    // short, so the cut is at 12.
    size_t target = 1;
    // With target 100 and limit 10, neither boundary, 6 or 12, reaches the target and 12 is past
    // the limit, so the cut falls back to 6.
    size_t search_limit = 1 << 20;
};

// gtest finds this by argument-dependent lookup, so it must stay in the namespace of CutCase.
void PrintTo(const CutCase& row, std::ostream* out) {
    *out << row.name;
}

class FirstScreenCut : public ::testing::TestWithParam<CutCase> {};

TEST_P(FirstScreenCut, EndsAtATopLevelBlockBoundary) {
    const CutCase& c = GetParam();
    const std::optional<size_t> length = first_screen_length(c.markdown, c.target, c.search_limit);
    if (!c.rest) {
        EXPECT_EQ(length, std::nullopt);
        return;
    }
    ASSERT_TRUE(length.has_value());
    // Blank lines before the boundary belong to the prefix: "a\n\nb\n" is cut at 3, which leaves
    // "b\n".
    EXPECT_EQ(c.markdown.substr(*length), *c.rest);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FirstScreenCut,
    ::testing::Values(
        CutCase{"paragraphs", "a\n\nb\n", "b\n"},
        CutCase{"no blank line", "a\nb\n# c\n", std::nullopt},
        CutCase{"only trailing blank lines", "a\n\n\n", std::nullopt},
        CutCase{"blank line in a fence", "```\na\n\nb\n```\n\nc\n", "c\n"},
        CutCase{"fence closed only by a long enough run", "~~~~\n~~~\n\nx\n~~~~\n\nc\n", "c\n"},
        CutCase{"backticks in the info string make no fence", "``` a ` b\n\nc\n", "c\n"},
        CutCase{"unclosed fence", "```\na\n\nb\n", std::nullopt},
        CutCase{"loose list", "- a\n\n- b\n\n  c\n\nd\n", "d\n"},
        CutCase{"ordered list", "1. a\n\n2) b\n\ntext\n", "text\n"},
        CutCase{"fence inside a list item", "- a\n  ```\n  x\n\ny\n  ```\n\nz\n",
                "y\n  ```\n\nz\n"},
        CutCase{"lazy line stays in the item", "- a\nlazy\n\nz\n", "z\n"},
        CutCase{"fence at column 0 ends a list", "- a\n```\n\nin fence\n```\n\nz\n", "z\n"},
        CutCase{"thematic break is no list", "- - -\n\nz\n", "z\n"},
        CutCase{"block quote", "> a\n>\n> b\n\nc\n", "c\n"},
        CutCase{"fence in a block quote ends with it", "> ```\n> x\n\ny\n", "y\n"},
        CutCase{"list inside a block quote", "> - a\n>\n>   b\n\nc\n", "c\n"},
        CutCase{"HTML comment", "<!--\n\nx\n-->\n\ny\n", "y\n"},
        CutCase{"one-line HTML comment", "<!-- c -->\n\nx\n", "x\n"},
        CutCase{"pre element", "<PRE>\n\nx\n</pre>\n\ny\n", "y\n"},
        CutCase{"details holding Markdown",
                "<details>\n<summary>s</summary>\n\nbody\n\n</details>\n\nafter\n", "after\n"},
        CutCase{"nested div elements", "<div>\n<div>\n\nx\n</div>\n\ny\n</div>\n\nz\n", "z\n"},
        CutCase{"front matter", "---\na: 1\n\nb: 2\n---\n\ntext\n", "text\n"},
        CutCase{"front matter closed by dots", "---\na: 1\n\n...\n\ntext\n", "text\n"},
        CutCase{"unclosed front matter", "---\na: 1\n\nb\n", std::nullopt},
        CutCase{"indented code", "    a\n\n    b\n\nc\n", "c\n"},
        CutCase{"first boundary at or past the target", "aaaa\n\nbbbb\n\ncccc\n", "cccc\n", 8},
        CutCase{"else the last one before the search limit", "aaaa\n\nbbbb\n\ncccc\n",
                "bbbb\n\ncccc\n", 100, 10},
        CutCase{"none within the search limit", "aaaa\naaaa\n\nbbbb\n", std::nullopt, 1, 6}),
    [](const ::testing::TestParamInfo<CutCase>& row) {
        std::string name = row.param.name;
        // gtest takes only letters, digits and underscores here, and names must be unique: two
        // rows that differ only in punctuation would collide.
        for (char& c : name) {
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        }
        return name;
    });

// The page of the prefix is the top of the whole page: the blocks before the cut render the
// same with or without what follows (this document has no reference links or footnotes,
// whose definitions further down may change the top).
TEST(FirstScreen, PrefixPageIsTheTopOfTheWholePage) {
    const std::string block =
        "# Title\n\nSome *text* and `code`.\n\n- one\n- two\n\n  more of two\n\n"
        "```cpp\nint main() {\n\n  return 0;\n}\n```\n\n> quote\n>\n> - item\n\n"
        "| a | b |\n|---|---|\n| 1 | 2 |\n\n<details>\n<summary>More</summary>\n\nHidden\n\n"
        "</details>\n\n1. first\n\n2. second\n\n";
    std::string markdown;
    while (markdown.size() < 4000) markdown += block;
    const auto body = [](const std::string& page) {
        const size_t start = page.find("<body>\n");
        return page.substr(start, page.rfind("</body>") - start);
    };
    // The block is 229 bytes and the step 97, so the targets fall at different places in its
    // copies, such as inside the list, the fence or the details.
    for (size_t target = 1; target < markdown.size(); target += 97) {
        const std::optional<size_t> length = first_screen_length(markdown, target);
        if (!length) continue;
        const std::string prefix_body =
            body(folvane::renderer::render_markdown(markdown.substr(0, *length)).html);
        const std::string whole_body = body(folvane::renderer::render_markdown(markdown).html);
        // A shorter prefix body shows that the cut left something out, and that the substr below
        // covers the full length compared.
        ASSERT_LT(prefix_body.size(), whole_body.size());
        EXPECT_EQ(prefix_body, whole_body.substr(0, prefix_body.size())) << "cut at " << *length;
    }
}

}  // namespace
