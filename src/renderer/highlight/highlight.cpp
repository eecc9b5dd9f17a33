#include "highlight.h"

#include <srchilite/langdefmanager.h>
#include <srchilite/langmap.h>
#include <srchilite/regexrulefactory.h>
#include <srchilite/settings.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <unordered_map>
#include <utility>

#include "assets.h"
#include "html_escape.h"
#include "rule_matcher.h"
#include "shell_session.h"
#include "utf8_path.h"

namespace folvane::highlight {
namespace {

// Our own definitions (languages source-highlight lacks) live in this folder of
// the assets directory; every other definition comes from source-highlight's
// data directory.
constexpr std::string_view OWN_DEFINITIONS_DIR = "highlight";

// Longer fence words are not language names; not caching them keeps the
// name cache small whatever a document contains.
constexpr size_t MAX_LANGUAGE_NAME = 32;

// source-highlight's matching was quadratic in the length of a line (a 16 KB line of shell:
// 7 s), so a longer line, minified code say, stays plain text; pages keep that look.
constexpr size_t MAX_HIGHLIGHTED_LINE = 1'000;

// How a block uses its definition: as code throughout, or as a console transcript whose prompt
// lines carry commands in the language and whose other lines are program output.
enum class Layout { code, shell_session };

struct Alias {
    std::string_view name;
    std::string_view definition;
    Layout layout = Layout::code;
};

// Fence names, lower case, in front of source-highlight's lang.map, which is
// case-sensitive and misses many names people write after ```.
constexpr std::array ALIASES = {
    Alias{"bash", "sh.lang"},
    Alias{"c", "c.lang"},
    Alias{"c++", "cpp.lang"},
    Alias{"cjs", "javascript.lang"},
    Alias{"cmake", "cmake.lang"},
    Alias{"console", "sh.lang", Layout::shell_session},
    Alias{"cpp", "cpp.lang"},
    Alias{"cs", "csharp.lang"},
    Alias{"csharp", "csharp.lang"},
    Alias{"css", "css.lang"},
    Alias{"cxx", "cpp.lang"},
    Alias{"diff", "diff.lang"},
    Alias{"docker", "dockerfile.lang"},
    Alias{"dockerfile", "dockerfile.lang"},
    Alias{"go", "go.lang"},
    Alias{"golang", "go.lang"},
    Alias{"h", "cpp.lang"},
    Alias{"hpp", "cpp.lang"},
    Alias{"htm", "html.lang"},
    Alias{"html", "html.lang"},
    Alias{"http", "http.lang"},
    Alias{"ini", "desktop.lang"},
    Alias{"java", "java.lang"},
    Alias{"javascript", "javascript.lang"},
    Alias{"js", "javascript.lang"},
    Alias{"json", "json.lang"},
    Alias{"jsonc", "json.lang"},
    Alias{"jsx", "javascript.lang"},
    Alias{"make", "makefile.lang"},
    Alias{"makefile", "makefile.lang"},
    Alias{"markdown", "markdown.lang"},
    Alias{"md", "markdown.lang"},
    Alias{"mjs", "javascript.lang"},
    Alias{"patch", "diff.lang"},
    Alias{"perl", "perl.lang"},
    Alias{"php", "php.lang"},
    Alias{"powershell", "powershell.lang"},
    Alias{"ps1", "powershell.lang"},
    Alias{"pwsh", "powershell.lang"},
    Alias{"py", "python.lang"},
    Alias{"py3", "python.lang"},
    Alias{"python", "python.lang"},
    Alias{"python3", "python.lang"},
    Alias{"rb", "ruby.lang"},
    Alias{"rs", "rust.lang"},
    Alias{"ruby", "ruby.lang"},
    Alias{"rust", "rust.lang"},
    Alias{"scss", "scss.lang"},
    Alias{"sh", "sh.lang"},
    Alias{"sh-session", "sh.lang", Layout::shell_session},
    Alias{"shell", "sh.lang"},
    Alias{"shell-session", "sh.lang", Layout::shell_session},
    Alias{"shellsession", "sh.lang", Layout::shell_session},
    Alias{"sql", "sql.lang"},
    Alias{"svg", "xml.lang"},
    Alias{"toml", "toml.lang"},
    Alias{"ts", "typescript.lang"},
    Alias{"tsx", "typescript.lang"},
    Alias{"typescript", "typescript.lang"},
    Alias{"xml", "xml.lang"},
    Alias{"yaml", "yaml.lang"},
    Alias{"yml", "yaml.lang"},
    Alias{"zsh", "zsh.lang"},
};

static_assert(std::is_sorted(ALIASES.begin(), ALIASES.end(),
                             [](const Alias& a, const Alias& b) { return a.name < b.name; }));

// A light theme after GitHub's. Elements not listed (plain text, symbols,
// brackets) keep the page's text colour and get no element at all.
struct ElementColour {
    const char* element;
    std::string_view colour;
};
constexpr std::array THEME = {
    ElementColour{"keyword", "#cf222e"},   ElementColour{"preproc", "#cf222e"},
    ElementColour{"type", "#953800"},      ElementColour{"usertype", "#953800"},
    ElementColour{"classname", "#953800"}, ElementColour{"label", "#953800"},
    ElementColour{"variable", "#953800"},  ElementColour{"string", "#0a3069"},
    ElementColour{"regexp", "#0a3069"},    ElementColour{"value", "#0a3069"},
    ElementColour{"url", "#0a3069"},       ElementColour{"specialchar", "#0550ae"},
    ElementColour{"number", "#0550ae"},    ElementColour{"predef_var", "#0550ae"},
    ElementColour{"property", "#0550ae"},  ElementColour{"date", "#0550ae"},
    ElementColour{"time", "#0550ae"},      ElementColour{"file", "#0550ae"},
    ElementColour{"function", "#8250df"},  ElementColour{"predef_func", "#8250df"},
    ElementColour{"selector", "#116329"},  ElementColour{"key", "#116329"},
    ElementColour{"keyquote", "#116329"},  ElementColour{"valquote", "#0a3069"},
    ElementColour{"newfile", "#116329"},   ElementColour{"oldfile", "#82071e"},
    ElementColour{"difflines", "#8250df"}, ElementColour{"comment", "#6e7781"},
    ElementColour{"todo", "#6e7781"},
};
// GitHub's colour for the user@host part of a console prompt, here for the whole prompt.
constexpr std::string_view PROMPT_COLOUR = "#8250df";

// Collects the fragment of one block. Runs of one colour become one element, so
// a block costs few elements no matter how the language splits its tokens. The
// element is <font color>: Qt's import reads the attribute directly, where a
// style attribute is parsed as a stylesheet of its own for every run.
class SpanWriter {
public:
    void begin(std::string& out) {
        out_ = &out;
        open_colour_ = {};
    }

    void write(std::string_view text, std::string_view colour) {
        if (text.empty()) return;
        // Blanks look the same in any colour; letting them join the open run
        // saves an element around most separators.
        if (colour != open_colour_ && !is_blank(text)) {
            if (!open_colour_.empty()) *out_ += "</font>";
            if (!colour.empty()) {
                *out_ += "<font color=\"";
                *out_ += colour;
                *out_ += "\">";
            }
            open_colour_ = colour;
        }
        renderer::append_escaped_html(*out_, text);
    }

    // Line feeds and blanks between tokens: the open run continues across them.
    void write_blank(std::string_view text) { *out_ += text; }

    void end() {
        if (!open_colour_.empty()) *out_ += "</font>";
        open_colour_ = {};
        out_ = nullptr;
    }

private:
    static bool is_blank(std::string_view text) {
        return text.find_first_not_of(" \t") == std::string_view::npos;
    }

    std::string* out_ = nullptr;
    std::string_view open_colour_;
};

// The theme's colour of an element; none for plain text.
std::string_view colour_of(const std::string& element) {
    for (const auto& [name, colour] : THEME) {
        if (element == name) return colour;
    }
    return {};
}

// source-highlight crashes when definitions load on two threads at once: one load at a time in
// the whole process, lang.map's included.
std::mutex& definition_lock() {
    // Never destroyed: a render may still be finishing on its thread while the process exits.
    static std::mutex* const lock = new std::mutex;
    return *lock;
}

// Everything loaded once per thread: parsing a language definition costs far more than
// colouring a typical block. Matching changes the matchers' state, so threads don't share one.
class Engine {
public:
    Engine() : definitions_(&rule_factory_) {}

    // Returns false (having appended nothing) when `language` can't be coloured.
    bool append_highlighted(std::string& out, std::string_view code, std::string_view language) {
        const Language found = language_for(language);
        if (found.matcher == nullptr) return false;

        const size_t rollback_size = out.size();
        try {
            RuleMatcher& matcher = *found.matcher;
            matcher.start_afresh();
            writer_.begin(out);
            // The definitions work line by line; the line feeds between lines
            // are written as plain text so a coloured run may go across them.
            for (size_t start = 0;;) {
                const size_t end = std::min(code.find('\n', start), code.size());
                const std::string_view text = code.substr(start, end - start);
                if (text.size() > MAX_HIGHLIGHTED_LINE) {
                    // What the line left open is unknown, so the next line starts afresh.
                    writer_.write(text, {});
                    matcher.start_afresh();
                } else if (found.layout == Layout::shell_session) {
                    write_session_line(matcher, text);
                } else {
                    matcher.colour_line(text, sink_);
                }
                if (end == code.size()) break;
                writer_.write_blank("\n");
                start = end + 1;
            }
            writer_.end();
            return true;
        } catch (...) {
            writer_.end();
            out.resize(rollback_size);
            return false;
        }
    }

private:
    struct Language {
        RuleMatcher* matcher = nullptr;
        Layout layout = Layout::code;
    };

    // Only the command of a prompt line goes through the definition: output is plain text, and
    // each command starts afresh, so a quote left open in one can't colour the lines after it.
    void write_session_line(RuleMatcher& matcher, std::string_view text) {
        const std::string_view unterminated =
            text.ends_with('\r') ? text.substr(0, text.size() - 1) : text;
        const std::optional<PromptLine> prompt = find_prompt(unterminated);
        if (!prompt) {
            writer_.write(text, {});
            return;
        }
        writer_.write(text.substr(0, prompt->prompt_end), PROMPT_COLOUR);
        writer_.write(text.substr(prompt->prompt_end, prompt->command_start - prompt->prompt_end),
                      {});
        matcher.start_afresh();
        matcher.colour_line(text.substr(prompt->command_start), sink_);
    }

    Language language_for(std::string_view language) {
        if (language.size() > MAX_LANGUAGE_NAME) return {};
        std::string name(language);
        for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        auto [by_name, name_is_new] = by_name_.try_emplace(std::move(name));
        if (!name_is_new) return by_name->second;

        const Definition definition = definition_for(by_name->first);
        if (definition.file.empty()) return {};
        auto [by_file, file_is_new] = by_definition_.try_emplace(definition.file);
        // A definition that failed once stays absent for the rest of the run
        // rather than being parsed again for every block.
        if (file_is_new) by_file->second = load(by_file->first);
        by_name->second = Language{by_file->second.get(), definition.layout};
        return by_name->second;
    }

    std::unique_ptr<RuleMatcher> load(const std::string& definition) {
        try {
            const std::lock_guard<std::mutex> one_load(definition_lock());
            std::error_code error;
            const std::filesystem::path own_dir = assets::asset_path(OWN_DEFINITIONS_DIR);
            const bool is_own = std::filesystem::is_regular_file(own_dir / definition, error);
            const std::string dir =
                is_own ? path_to_utf8(own_dir) : srchilite::Settings::retrieveDataDir();
            return RuleMatcher::build(definitions_.getHighlightState(dir, definition), colour_of);
        } catch (...) {
            return nullptr;
        }
    }

    struct Definition {
        std::string file;
        Layout layout = Layout::code;
    };

    // No guessing: a language that neither our table nor lang.map names stays plain.
    Definition definition_for(const std::string& name) {
        const auto alias = std::lower_bound(
            ALIASES.begin(), ALIASES.end(), name,
            [](const Alias& entry, const std::string& key) { return entry.name < key; });
        if (alias != ALIASES.end() && alias->name == name) {
            return {std::string(alias->definition), alias->layout};
        }
        try {
            const std::lock_guard<std::mutex> one_load(definition_lock());
            if (!lang_map_) {
                lang_map_ = std::make_unique<srchilite::LangMap>(
                    srchilite::Settings::retrieveDataDir(), "lang.map");
            }
            return {lang_map_->getMappedFileName(name)};
        } catch (...) {
            return {};
        }
    }

    SpanWriter writer_;
    const RuleMatcher::Sink sink_ = [this](std::string_view text, std::string_view colour) {
        writer_.write(text, colour);
    };
    srchilite::RegexRuleFactory rule_factory_;
    srchilite::LangDefManager definitions_;
    std::unique_ptr<srchilite::LangMap> lang_map_;
    std::unordered_map<std::string, std::unique_ptr<RuleMatcher>> by_definition_;
    std::unordered_map<std::string, Language> by_name_;
};

Engine* engine() {
    try {
        thread_local Engine instance;
        return &instance;
    } catch (...) {
        return nullptr;
    }
}

}  // namespace

void append_code_html(std::string& out, std::string_view code, std::string_view language) {
    if (!language.empty()) {
        if (Engine* coloured = engine();
            coloured && coloured->append_highlighted(out, code, language)) {
            return;
        }
    }
    renderer::append_escaped_html(out, code);
}

std::string code_to_html(std::string_view code, std::string_view language) {
    std::string html;
    html.reserve(code.size() + code.size() / 4);
    append_code_html(html, code, language);
    return html;
}

std::vector<std::string_view> theme_colours() {
    std::vector<std::string_view> colours{PROMPT_COLOUR};
    for (const auto& [element, colour] : THEME) colours.push_back(colour);
    return colours;
}

}  // namespace folvane::highlight
