/*
 * Keeps visited entries in a list with an index to the current one. Both peek and move take their
 * bounds from _target, so a step peek finds nothing for is one move ignores.
 */
#include "navigation_history.h"

#include <utility>

namespace folvane {

void NavigationHistory::push(std::string path, double leaving_scroll_y) {
    if (_current) {
        _entries[*_current].scroll_y = leaving_scroll_y;
        // With A, B, C and B current, pushing D leaves A, B, D.
        _entries.resize(*_current + 1);
    }
    _entries.push_back({std::move(path), 0.0});
    if (_entries.size() > MAX_ENTRIES) _entries.erase(_entries.begin());
    _current = _entries.size() - 1;
}

std::optional<std::size_t> NavigationHistory::_target(int steps) const {
    if (!_current || steps == 0) return std::nullopt;
    // Signed, so one step back from index 0 gives -1 and is refused instead of wrapping round.
    const auto here = static_cast<long long>(*_current);
    const long long there = here + steps;
    if (there < 0 || there >= static_cast<long long>(_entries.size())) return std::nullopt;
    return static_cast<std::size_t>(there);
}

std::optional<NavigationHistory::Entry> NavigationHistory::peek(int steps) const {
    const std::optional<std::size_t> target = _target(steps);
    if (!target) return std::nullopt;
    return _entries[*target];
}

void NavigationHistory::move(int steps, double leaving_scroll_y) {
    const std::optional<std::size_t> target = _target(steps);
    if (!target) return;
    _entries[*_current].scroll_y = leaving_scroll_y;
    _current = target;
}

}  // namespace folvane
