/*
 * Checks the HTML that `code_to_html` and `append_code_html` make from a code block and its fence
 * name, and the split of a console line that `find_prompt` reports. Many tests turn the HTML back
 * into text with `visible_text` and demand the input unchanged, so colouring may add spans but not
 * lose or alter a byte; `expect_compact_spans` then checks how those spans are laid out. Which
 * colour goes where is pinned by comparing substrings or the whole output. Tests that set
 * environment variables do so inside `EXPECT_EXIT`, in a child process, and report their result
 * through its exit code.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "highlight.h"
#include "shell_session.h"

namespace {

using folvane::highlight::code_to_html;
using ::testing::HasSubstr;
using ::testing::Not;

// Finding this in the output proves that something was coloured: a `<` in the input comes out as
// `&lt;`, so the code itself cannot produce it.
constexpr const char* SPAN_OPEN_PREFIX = "<font color=\"#";

// Called only inside `EXPECT_EXIT` statements, so the changed environment ends with the child
// process and other tests keep theirs.
void set_env(const char* name, const std::string& value) {
#if defined(_WIN32)
    _putenv_s(name, value.c_str());
#else
    // The last argument makes `setenv` replace a value that is already set, as `_putenv_s` does on
    // Windows.
    setenv(name, value.c_str(), 1);
#endif
}

// What a reader sees: tags removed, entities decoded. Fails the test on any
// markup other than our colour spans.
std::string visible_text(const std::string& html) {
    // Anchored with `^`, so it matches a tag at the current position and not one further on.
    // Colours must be six lowercase hex digits; `#0A3069` would be reported as unexpected markup.
    static const std::regex SPAN_OPEN(R"re(^<font color="#[0-9a-f]{6}">)re");
    std::string text;
    // The loop header does not advance `i`: a branch either moves it past what it has read or
    // returns.
    for (size_t i = 0; i < html.size();) {
        if (html[i] == '<') {
            std::smatch match;
            // An opening tag is 22 characters long, so a window of 40 holds it whole without
            // copying the rest of the page at each `<`. It needs a name because `match` refers
            // into the string, and `regex_search` does not accept a temporary here.
            const std::string rest = html.substr(i, 40);
            if (std::regex_search(rest, match, SPAN_OPEN)) {
                i += static_cast<size_t>(match.length(0));
            } else if (html.compare(i, 7, "</font>") == 0) {
                i += 7;
            } else {
                // Returning an empty string also makes the caller's comparison with the original
                // code fail, unless that code was empty.
                ADD_FAILURE() << "unexpected markup at " << html.substr(i, 20);
                return {};
            }
        } else if (html[i] == '&') {
            const auto end = html.find(';', i);
            // The entity is taken with both its ends: for `&lt;` at 5, `end` is 8, the length is 4
            // and reading goes on at 9.
            const std::string entity = html.substr(i, end - i + 1);
            if (entity == "&amp;")
                text += '&';
            else if (entity == "&lt;")
                text += '<';
            else if (entity == "&gt;")
                text += '>';
            else
                ADD_FAILURE() << "unexpected entity " << entity;
            i = end + 1;
        } else if (html[i] == '>') {
            // The `>` of a valid span tag does not get here, since the first branch skips the tag
            // whole. What remains is a `>` from the code that should have become `&gt;`.
            ADD_FAILURE() << "unescaped > at " << i;
            return {};
        } else {
            text += html[i++];
        }
    }
    return text;
}

// The spans are flat, never empty, and neighbours differ in colour unless
// visible text separates them.
void expect_compact_spans(const std::string& html) {
    // Splits the HTML into opening tags, with the colour in group 1, closing tags, and runs of
    // text up to the next `<`. Other markup is not reported here: the iterator passes over what
    // does not match, and `visible_text` is the check that rejects it.
    static const std::regex TOKEN(R"re(<font color="(#[0-9a-f]{6})">|</font>|[^<]+)re");
    int depth = 0;
    std::string last_colour;
    // True at the start because no span precedes the first one.
    bool text_since_last_span = true;
    bool span_has_text = false;
    for (auto it = std::sregex_iterator(html.begin(), html.end(), TOKEN);
         it != std::sregex_iterator(); ++it) {
        const std::string token = (*it)[0];
        if (token.starts_with("<font")) {
            EXPECT_EQ(depth, 0) << "nested span";
            const std::string colour = (*it)[1];
            // Whitespace between two spans does not excuse equal colours: `x` and `y` in the same
            // colour with just a space between them should have been one span. A plain `=` between
            // them does separate them.
            EXPECT_FALSE(!text_since_last_span && colour == last_colour)
                << "two adjacent spans of " << colour;
            last_colour = colour;
            ++depth;
            // Reset at each opening tag, so text seen before the span does not make an empty span
            // pass.
            span_has_text = false;
        } else if (token == "</font>") {
            EXPECT_TRUE(span_has_text) << "empty span";
            --depth;
            text_since_last_span = false;
        } else {
            span_has_text = true;
            // Only text outside a span can separate two spans, and it must hold something other
            // than spaces, tabs and newlines.
            if (depth == 0 && token.find_first_not_of(" \t\n") != std::string::npos) {
                text_since_last_span = true;
            }
        }
    }
    // Catches a last span that is still open, which the check at the next opening tag cannot see.
    EXPECT_EQ(depth, 0) << "unclosed span";
}

// `language` is passed on as the fence name and also labels failures; `code` is both the input and
// the text expected back.
struct Sample {
    const char* language;
    const char* code;
};

// One small program per language family, each with comments, strings and
// characters that need escaping.
const std::vector<Sample>& samples() {
    // Built at the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const std::vector<Sample> all = {
        {"cpp", "#include <map>\n/* multi\n   line */\nint main() { return 1 < 2 && \"s\"[0]; }"},
        {"python", "def f(a):\n    \"\"\"Doc.\"\"\"\n    return a < 3 and 'x'  # done"},
        {"rust", "fn main() { let v = vec![1, 2]; println!(\"{}\", v.len() > 1); }"},
        {"js", "const f = (a) => a && /re+/g.test(`t${a}`); // note <b>"},
        {"sh", "for f in *.md; do echo \"$f\" > /dev/null && ls; done # loop"},
        {"json", "{\"key\": [1, true, null, \"v<\"]}"},
        {"typescript",
         "interface P { x: number }\n/** Doc @param a */\nexport const f = <T>(a: T): T => a; "
         "// <T>"},
        {"yaml", "# settings\nname: \"a & b\"\nitems:\n  - one: 1\n    two: true\nblock: |\n  x"},
        {"toml",
         "# settings\n[table]\nname = \"a & b\"\nlist = [1, 2.5, true]\nwhen = "
         "1979-05-27T07:32:00Z"},
        {"dockerfile",
         "# build\nFROM debian:12 AS build\nRUN apt-get update && echo \"$HOME\" > /tmp/x\n"
         "COPY --chown=app . /src"},
        {"cmake",
         "# build\ncmake_minimum_required(VERSION 3.25)\nif(NOT TARGET x)\n  set(NAME \"a ${B}\")\n"
         "endif()\ntarget_link_libraries(app PRIVATE Qt6::Widgets)"},
        {"powershell",
         "<# help #>\nparam([string]$Path = \"C:\\x $env:TEMP\")\nif ($Path -eq '') { "
         "Get-ChildItem -Path $Path -Force | Where-Object { $_.Length -gt 1kb } } # done"},
        {"markdown",
         "# Title\n\nSome **bold** and *em* text, `code` and a [link](https://x.org).\n\n- item\n"
         "> quote\n<!-- note -->\n```sh\nls < x\n```"},
        {"http",
         "POST /api/items?id=1 HTTP/1.1\nHost: example.org\nContent-Type: application/json\n\n"
         "{\"a\": 1}\n\nHTTP/1.1 201 Created\nLocation: /api/items/2"},
        {"scss",
         "// vars\n$gap: 16px;\n@mixin box($r) { border-radius: $r; }\n.card > a:hover {\n"
         "  color: #0969da !important;\n  margin: -1.5em 0 calc(100% - 2px);\n  /* note */\n}"},
    };
    return all;
}

TEST(Highlight, EveryLanguageKeepsTheTextAndColoursIt) {
    for (const Sample& sample : samples()) {
        SCOPED_TRACE(sample.language);
        const std::string html = code_to_html(sample.code, sample.language);
        // Needed beside the two checks below: for an unknown language the output is escaped plain
        // text, which would pass both of them.
        EXPECT_THAT(html, HasSubstr(SPAN_OPEN_PREFIX)) << html;
        EXPECT_EQ(visible_text(html), sample.code);
        expect_compact_spans(html);
    }
}

TEST(Highlight, CommentsAndStringsGetTheirOwnColours) {
    const std::string html = code_to_html("int x = 42; // note\nreturn \"s\";", "cpp");
    // The first two checks fix the colour and where the span begins, but not where it ends. The
    // one for `42` includes the closing tag, so the number must stand alone in its span.
    EXPECT_THAT(html, HasSubstr("<font color=\"#6e7781\">// note"));
    EXPECT_THAT(html, HasSubstr("<font color=\"#0a3069\">\"s\""));
    EXPECT_THAT(html, HasSubstr("<font color=\"#0550ae\">42</font>"));
    // Plain identifiers and punctuation keep the page colour: no span at all.
    EXPECT_THAT(html, HasSubstr("x = "));
}

TEST(Highlight, FenceNamesFindTheirLanguage) {
    struct Case {
        const char* alias;
        const char* code;
    };
    // Names differ in case, as `Python` and `YAML`, or are short forms, as `py` and `yml`. Each
    // snippet must contain something its language colours, or the check for a span below would
    // fail even though the name was found.
    const Case cases[] = {
        {"c++", "int x; // c"},
        {"C++", "int x; // c"},
        {"golang", "func f() {}"},
        {"Python", "def f(): pass"},
        {"py", "def f(): pass"},
        {"rs", "fn f() {}"},
        {"Rust", "fn f() {}"},
        {"bash", "echo \"$x\""},
        {"shell", "echo \"$x\""},
        {"JavaScript", "var x = 1;"},
        {"ts", "let x: number = 1;"},
        {"tsx", "let x: number = 1;"},
        {"yml", "key: 1"},
        {"YAML", "key: 1"},
        {"Dockerfile", "FROM x"},
        {"docker", "FROM x"},
        {"TOML", "a = 1"},
        {"java", "class A {}"},
        {"html", "<p>x</p>"},
        {"diff", "+added\n-removed"},
        {"ini", "[s]\na=1"},
        {"CMake", "set(X 1)"},
        {"ps1", "Get-Item $x"},
        {"pwsh", "Get-Item $x"},
        {"PowerShell", "Get-Item $x"},
        {"md", "# Title"},
        {"HTTP", "GET / HTTP/1.1"},
        {"SCSS", "$x: 1px;"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.alias);
        const std::string html = code_to_html(c.code, c.alias);
        // A name that is not found gives plain text, so a span shows that the name led to some
        // definition. It does not show which one.
        EXPECT_THAT(html, HasSubstr(SPAN_OPEN_PREFIX)) << html;
        EXPECT_EQ(visible_text(html), c.code);
    }
}

// No colour starts or ends inside a run of letters, digits and "_": a shell option such as
// -DCMAKE_BUILD_TYPE=Release is not coloured from its middle.
TEST(Highlight, ShellWordsAreColouredWholeOrNotAtAll) {
    const char* lines[] = {
        "cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=ON",
        "./configure --with-ssl_dir=/opt/ssl --prefix=/usr",
        "export PATH_EXTRA=$HOME/bin; echo ${HOME}_x $my_var",
        "make -j4 install_prefix=/usr && done_file=1",
        "docker run --rm -e NODE_ENV=production my_image:latest",
    };
    // Matches a tag with a word character directly on both sides, as in `CMAKE<font
    // color="#0550ae">_BUILD`. A span that opens after a space or closes before `=` does not
    // match.
    static const std::regex INSIDE_A_WORD(R"re([[:alnum:]_](<font color="#[0-9a-f]{6}">|</font>)[[:alnum:]_])re");
    for (const char* language : {"sh", "bash", "console"}) {
        for (const char* line : lines) {
            SCOPED_TRACE(std::string(language) + ": " + line);
            // In a console block a line without a prompt is output and stays plain, so the check
            // would prove nothing there. The `$ ` makes the line a command.
            const std::string code = std::string(language) == "console" ? std::string("$ ") + line
                                                                        : std::string(line);
            const std::string html = code_to_html(code, language);
            EXPECT_EQ(visible_text(html), code);
            EXPECT_FALSE(std::regex_search(html, INSIDE_A_WORD)) << html;
        }
    }
    // Still coloured where a word is a variable, keyword or string.
    const std::string html = code_to_html("for f in x; do A_B=\"$f\"; done", "sh");
    // Guards against passing the loop above by colouring nothing at all.
    EXPECT_THAT(html, HasSubstr(">A_B</font>"));
    EXPECT_THAT(html, HasSubstr(">for</font>"));
}

TEST(Highlight, UnknownOrAbsentLanguageGivesEscapedPlainText) {
    const char* code = "int main() { return a < b && c > d; } // \"x\"";
    // Double quotes stay as they are, because the result is element text and not an attribute
    // value.
    const char* expected = "int main() { return a &lt; b &amp;&amp; c &gt; d; } // \"x\"";
    // Includes names shaped like paths or definition files, such as `../cpp` and `cpp.lang`:
    // although `cpp` is a known language, these must not reach its definition.
    for (const char* language : {"", "klingon", "{.python}", "c.lang", "../cpp", "cpp.lang",
                                 "python3.12", "averyveryveryveryveryveryverylonglanguagename"}) {
        SCOPED_TRACE(language);
        EXPECT_EQ(code_to_html(code, language), expected);
    }
}

TEST(Highlight, EdgeCasesOfTheCode) {
    // Empty code gives an empty string, without even an empty span.
    EXPECT_EQ(code_to_html("", "cpp"), "");
    EXPECT_EQ(visible_text(code_to_html("\n\n", "cpp")), "\n\n");
    // The final newline must survive, and none may be added to code that lacks one.
    EXPECT_EQ(visible_text(code_to_html("x\n", "python")), "x\n");
    // The escapes are UTF-8 bytes of an accented letter and a currency sign, which must pass
    // through without being split or changed.
    EXPECT_EQ(visible_text(code_to_html("caf\xc3\xa9 = '\xe2\x82\xac'", "python")),
              "caf\xc3\xa9 = '\xe2\x82\xac'");
}

TEST(Highlight, StateDoesNotLeakFromOneBlockToTheNext) {
    // The first block ends inside an open comment.
    code_to_html("int a; /* never closed", "cpp");
    // If the open comment carried over, `return` would get the comment colour `#6e7781` instead of
    // the keyword colour `#cf222e`.
    const std::string html = code_to_html("return 1;", "cpp");
    EXPECT_THAT(html, HasSubstr("<font color=\"#cf222e\">return"));
    EXPECT_THAT(html, Not(HasSubstr("#6e7781")));
}

TEST(Highlight, ALineTooLongToColourStaysPlainAndTheNextStartsAfresh) {
    // Minified code: colouring it would take the highlighter seconds.
    const std::string minified = "/* " + std::string(20'000, 'x') + "\n";
    const std::string html = code_to_html(minified + "return 1;", "cpp");
    EXPECT_EQ(visible_text(html), minified + "return 1;");
    EXPECT_THAT(html, Not(HasSubstr("#6e7781")));  // the unclosed comment colours nothing
    EXPECT_THAT(html, HasSubstr("<font color=\"#cf222e\">return"));

    // The same bound within a transcript: the long line begins with a prompt, yet even that prompt
    // stays plain, and the short command after it is coloured as usual.
    const std::string session =
        code_to_html("$ echo " + std::string(20'000, 'a') + "\n$ ls", "console");
    EXPECT_EQ(visible_text(session), "$ echo " + std::string(20'000, 'a') + "\n$ ls");
    // Only the second prompt is coloured: the long line went by as it is.
    EXPECT_THAT(session, Not(HasSubstr(">$ </font>echo")));
    EXPECT_THAT(session, HasSubstr(">$ </font>ls"));
}

TEST(Highlight, AppendKeepsWhatIsAlreadyThere) {
    // Both calls append to the same string. The empty language name only escapes, and the space
    // before `// c` stays outside the comment's span.
    std::string out = "<pre>";
    folvane::highlight::append_code_html(out, "a < b", "");
    folvane::highlight::append_code_html(out, " // c", "cpp");
    EXPECT_EQ(out, "<pre>a &lt; b <font color=\"#6e7781\">// c</font>");
}

TEST(Highlight, ManyBlocksOfOneLanguageLoadItOnce) {
    // Loading cpp.lang costs milliseconds; doing it per block would take far longer.
    const auto start = std::chrono::steady_clock::now();
    // The limit of five seconds for 3000 blocks allows about 1.7 ms a block on average, including
    // the first, which loads the definition.
    for (int i = 0; i < 3000; ++i) code_to_html("int x = 1; // c", "cpp");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

// Opening tag of a prompt's span. Unlike `SPAN_OPEN_PREFIX` it names one colour, so its absence
// shows that no prompt was marked even where other colours appear.
constexpr const char* PROMPT_SPAN = "<font color=\"#8250df\">";

TEST(HighlightConsole, PromptsCarryShellCommandsAndOutputStaysPlain) {
    struct Case {
        const char* name;
        const char* code;
        const char* html;
    };
    // The expected HTML is complete, so it also fixes the span borders: the blank after a prompt
    // belongs to the prompt's span, and a string's span takes in the space or newline that follows
    // it.
    const Case cases[] = {
        {"the command after a prompt is coloured as shell", "$ echo \"hi\" # note",
         "<font color=\"#8250df\">$ </font>echo <font color=\"#0a3069\">\"hi\" "
         "</font><font color=\"#6e7781\"># note</font>"},
        {"output is plain and escaped", "$ ls\na < b & c # not a comment",
         "<font color=\"#8250df\">$ </font>ls\na &lt; b &amp; c # not a comment"},
        {"a root prompt, then output lines that read as comments", "# apt install x\n#!/bin/sh\n#x",
         "<font color=\"#8250df\"># </font>apt install x\n#!/bin/sh\n#x"},
        {"a user@host prompt is one prompt", "user@host:~/src$ make -j4",
         "<font color=\"#8250df\">user@host:~/src$ </font>make -j4"},
        {"a quote left open does not colour the output after it",
         "$ echo \"open\noutput \"x\"\n$ ls",
         "<font color=\"#8250df\">$ </font>echo <font color=\"#0a3069\">\"open\n"
         "</font>output \"x\"\n<font color=\"#8250df\">$ </font>ls"},
        {"a continuation prompt", "$ cat <<EOF\n> a & b",
         "<font color=\"#8250df\">$ </font>cat &lt;&lt;EOF\n<font "
         "color=\"#8250df\">&gt; </font>a &amp; b"},
        {"CRLF lines keep their prompts", "$ ls\r\nout<\r\n$ pwd\r",
         "<font color=\"#8250df\">$ </font>ls\r\nout&lt;\r\n<font "
         "color=\"#8250df\">$ </font>pwd\r"},
        {"a fence without prompts is all output", "total 0\n-rw-r--r-- 1 a b 0 x.sh\n\"q\" # c",
         "total 0\n-rw-r--r-- 1 a b 0 x.sh\n\"q\" # c"},
        {"an empty fence", "", ""},
        {"blank lines between commands", "$ ls\n\n$ pwd",
         "<font color=\"#8250df\">$ </font>ls\n\n<font color=\"#8250df\">$ "
         "</font>pwd"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string html = code_to_html(c.code, "console");
        EXPECT_EQ(html, c.html);
        // With the output already compared, this and the next check also guard the handwritten
        // expectations against a slip in escaping or span layout.
        EXPECT_EQ(visible_text(html), c.code);
        expect_compact_spans(html);
    }
}

TEST(HighlightConsole, SessionNamesAreTranscriptsAndShellNamesStayScripts) {
    // The two readings differ on both lines: in a transcript the `$ ` is a prompt and the second
    // line is output, while in a script the second line is a command whose string is coloured.
    const char* code = "$ echo \"x\"\necho \"output\"";
    for (const char* name : {"console", "Console", "shellsession", "sh-session", "shell-session"}) {
        SCOPED_TRACE(name);
        const std::string html = code_to_html(code, name);
        EXPECT_THAT(html, HasSubstr(std::string(PROMPT_SPAN) + "$ </font>echo "));
        // The second line must be wholly plain. The newline before it lies inside the span of
        // `"x"`, which is why `</font>` stands directly before `echo`.
        EXPECT_THAT(html, ::testing::EndsWith("</font>echo \"output\""));
    }
    for (const char* name : {"bash", "sh", "shell"}) {
        SCOPED_TRACE(name);
        const std::string html = code_to_html(code, name);
        EXPECT_THAT(html, Not(HasSubstr(PROMPT_SPAN)));
        EXPECT_THAT(html, HasSubstr("echo <font color=\"#0a3069\">\"output\""));
    }
}

TEST(HighlightConsole, PromptShapes) {
    struct Case {
        const char* line;
        const char* prompt;  // nullptr: the line is output
        const char* command;
    };
    // A sign counts as a prompt only with a blank after it: `$ls` and a bare `$` are output,
    // whereas `# ` is a prompt with an empty command. Indented lines are output, and text before
    // the sign has to fit a known shape, so `sh-5.2$ ` is accepted but `bash-5.2$ ` and `key:
    // value $ ` are not.
    const Case cases[] = {
        {"$ ls", "$", "ls"},
        {"%\tls", "%", "ls"},
        {"$   ls -l", "$", "ls -l"},
        {"# ", "#", ""},
        {"\xe2\x9e\x9c git status", "\xe2\x9e\x9c", "git status"},
        {"\xce\xbb ls", "\xce\xbb", "ls"},  // a Greek letter
        {"sh-5.2$ cd /", "sh-5.2$", "cd /"},
        {"user@host:~$ echo $HOME", "user@host:~$", "echo $HOME"},
        {"root@box:/srv# ls", "root@box:/srv#", "ls"},
        {"user@host ~/src % make", "user@host ~/src %", "make"},
        {"(venv) user@host:~$ pip install x", "(venv) user@host:~$", "pip install x"},
        {"[user@host dir]$ ls > out", "[user@host dir]$", "ls > out"},
        {"$ls", nullptr, nullptr},
        {"$", nullptr, nullptr},
        {"#!/bin/sh", nullptr, nullptr},
        {"  $ indented", nullptr, nullptr},
        {"bash-5.2$ ls", nullptr, nullptr},
        {"key: value $ x", nullptr, nullptr},
        {"a + b = c", nullptr, nullptr},
        {"\xcf\xa2 Coptic", nullptr, nullptr},
        {"", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const std::string_view line = c.line;
        const auto prompt = folvane::highlight::find_prompt(line);
        if (c.prompt == nullptr) {
            EXPECT_FALSE(prompt.has_value());
            continue;
        }
        // Ends the test at a missing prompt, since the lines below read through the optional.
        ASSERT_TRUE(prompt.has_value());
        // The two offsets leave out the blanks between them: for `$   ls -l`, `prompt_end` is 1
        // and `command_start` is 4.
        EXPECT_EQ(line.substr(0, prompt->prompt_end), c.prompt);
        EXPECT_EQ(line.substr(prompt->command_start), c.command);
    }
}

TEST(HighlightConsole, HostileLinesEndTheSearchAtTheBound) {
    // Every `)` of a long run starts another search; the bound keeps the cost per line small.
    std::string nested;
    while (nested.size() < 100000) nested += "(a)a@:";
    EXPECT_FALSE(folvane::highlight::find_prompt(nested).has_value());
    // The `$` comes after more than `MAX_PROMPT_LENGTH` characters, so the search must give up
    // before reaching it.
    const std::string late = std::string(folvane::highlight::MAX_PROMPT_LENGTH, 'x') + "@h$ ls";
    EXPECT_FALSE(folvane::highlight::find_prompt(late).has_value());
    // Neither line holds a character that needs escaping, so output without prompts equals the
    // input exactly.
    EXPECT_EQ(code_to_html(nested + "\n" + late, "console"), nested + "\n" + late);
}

// The cases below change process-wide state of source-highlight or of our
// language cache, so each runs in a freshly started copy of this program.
class HighlightIsolated : public ::testing::Test {
protected:
    // The "threadsafe" style starts the program again for the `EXPECT_EXIT` statement instead of
    // only forking, so the child has loaded no language yet and reads the variables the test sets.
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(HighlightIsolated, BadDataDirectoryGivesPlainText) {
    // The code is converted twice because the second call meets whatever the failed first load
    // left behind, and it must give plain text as well. `std::exit` hands the verdict to the
    // parent, where 0 means that both results were right.
    EXPECT_EXIT(
        {
            set_env("SOURCE_HIGHLIGHT_DATADIR", "/nonexistent/source-highlight");
            const bool plain = code_to_html("int a < b;", "cpp") == "int a &lt; b;" &&
                               code_to_html("int a;", "cpp") == "int a;";
            std::exit(plain ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(HighlightIsolated, OwnDefinitionsComeFromTheAssetsDirectory) {
    // The directory holds a `toml.lang` and nothing else, with a keyword made up for the test, so
    // a coloured `shiny` can only come from this file. The temporary stream closes at the end of
    // its statement, so the file is complete before it is read. The directory is removed before
    // `std::exit`, which would not run the destructors of local objects.
    EXPECT_EXIT(
        {
            const auto dir = std::filesystem::temp_directory_path() / "folvane_highlight_assets";
            std::filesystem::create_directories(dir / "highlight");
            std::ofstream(dir / "highlight" / "toml.lang") << "keyword = \"shiny\"\n";
            set_env("FOLVANE_ASSETS_DIR", dir.string());
            const std::string html = code_to_html("shiny = 1", "toml");
            // Not shipped in that directory: stays plain, while system languages still work.
            const bool own_used = html == "<font color=\"#cf222e\">shiny</font> = 1";
            const bool missing_is_plain = code_to_html("let x: number;", "ts") == "let x: number;";
            const bool system_works =
                code_to_html("int x;", "cpp").find(SPAN_OPEN_PREFIX) != std::string::npos;
            std::filesystem::remove_all(dir);
            std::exit(own_used && missing_is_plain && system_works ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(HighlightIsolated, BrokenDefinitionGivesPlainText) {
    // Both files exist but cannot be used, so loading fails later than for a missing file. The
    // yaml definition is asked for under two names, which also covers a request after a failed
    // load.
    EXPECT_EXIT(
        {
            const auto dir = std::filesystem::temp_directory_path() / "folvane_highlight_broken";
            std::filesystem::create_directories(dir / "highlight");
            std::ofstream(dir / "highlight" / "yaml.lang")
                << "keyword = \"unterminated\n(x,y = `(`\n";
            std::ofstream(dir / "highlight" / "toml.lang") << "(a,b) = `x(y)`\n";
            set_env("FOLVANE_ASSETS_DIR", dir.string());
            const bool plain = code_to_html("key: <1>", "yaml") == "key: &lt;1&gt;" &&
                               code_to_html("key: <1>", "yml") == "key: &lt;1&gt;" &&
                               code_to_html("a = 1", "toml") == "a = 1";
            std::filesystem::remove_all(dir);
            std::exit(plain ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
