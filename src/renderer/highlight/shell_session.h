#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace folvane::highlight {

// A shell-session line that starts with a prompt: the prompt is [0, prompt_end), ending with the
// prompt sign; the command starts at command_start, after the blanks that follow the sign.
struct PromptLine {
    size_t prompt_end = 0;
    size_t command_start = 0;
};

// Splits a line of a console transcript the way GitHub's shell-session grammar does: an optional
// prefix (`user@host:~`, `sh-5.2`, `[user@host dir]`, each may follow a `(venv)`), a sign out of
// `$ # % > ❯ ➜` or a Greek letter, then at least one blank. Any other line is program output
// and gives nothing. The sign must lie within the first MAX_PROMPT_LENGTH bytes, which bounds
// the work on hostile lines.
std::optional<PromptLine> find_prompt(std::string_view line);

constexpr size_t MAX_PROMPT_LENGTH = 256;

}  // namespace folvane::highlight
