#include "config.h"

namespace folvane::config {

const Settings DEFAULT_SETTINGS = {
    {"reopen_on_startup", true}, {"last_file", ""}, {"last_scroll_y", 0}};

}  // namespace folvane::config
