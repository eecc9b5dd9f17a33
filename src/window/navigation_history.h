#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace folvane {

// The documents opened in one window, in the order they were opened, and where each was
// scrolled to when it was left. Paths are kept as they were opened (UTF-8).
class NavigationHistory {
public:
    struct Entry {
        std::string path;
        double scroll_y = 0.0;
    };

    // Older entries are dropped past this many, so a long session can't grow without bound.
    static constexpr std::size_t MAX_ENTRIES = 100;

    // A document was opened: it follows the current one, and whatever lay ahead is dropped.
    // `leaving_scroll_y` is where the current document was when it was left.
    void push(std::string path, double leaving_scroll_y);

    // The entry `steps` away from the current one (negative: back), if there is one.
    std::optional<Entry> peek(int steps) const;

    // The document `steps` away is now shown; call only once it loaded, so an entry whose file
    // fails to load stays where it is and the current one stays current.
    void move(int steps, double leaving_scroll_y);

    bool can_go_back() const { return peek(-1).has_value(); }
    bool can_go_forward() const { return peek(1).has_value(); }
    const std::vector<Entry>& entries() const { return _entries; }
    std::optional<std::size_t> current_index() const { return _current; }

private:
    std::optional<std::size_t> _target(int steps) const;

    std::vector<Entry> _entries;
    std::optional<std::size_t> _current;
};

}  // namespace folvane
