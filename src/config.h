#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// The settings and recent-files store. Holds nothing in memory: each query
// reads its file afresh, each change rewrites it. Best-effort throughout: no
// operation throws or reports a failure. A damaged file gives what is still
// whole in it (the rest reads as the defaults) and is kept beside the store's
// files, as settings.json.damaged or recent.json.damaged, before it is
// written over.
namespace folvane::config {

using Settings = nlohmann::ordered_json;  // a JSON object, keys in DEFAULT_SETTINGS order
extern const Settings DEFAULT_SETTINGS;

std::vector<std::string> load_recent();
void save_recent(const std::vector<std::string>& paths);
std::vector<std::string> add_recent(const std::string& path);
Settings load_settings();
void save_settings(const Settings& record);
bool get_reopen_on_startup();
void set_reopen_on_startup(bool value);
void save_last_session(const std::string& path, double scroll_y);
std::optional<std::pair<std::string, double>> load_last_session();

// Keys of settings.json beyond DEFAULT_SETTINGS: written only once they have been set, and
// kept by every other write from then on.
extern const std::vector<std::string> VIEW_KEYS;

// The page's colours: "follow_desktop" (also for a missing or unknown value), "light", "dark".
std::string get_page_theme();
void set_page_theme(const std::string& value);

// How the window was left. Each part is empty where the stored value is missing or of the
// wrong type; whether a value fits the screens is the window's to judge.
struct WindowView {
    std::optional<double> zoom;  // page text size, in points from the default
    std::optional<bool> contents_shown;
    std::optional<int> contents_width;
    std::optional<int> x, y, width, height;  // the window's normal (not maximised) frame
    std::optional<bool> maximized;

    friend bool operator==(const WindowView&, const WindowView&) = default;
};
WindowView load_window_view();
// Stores every part that is set, keeping the other keys.
void save_window_view(const WindowView& view);

}  // namespace folvane::config
