#pragma once

namespace folvane {

// Tells the Windows shell which application this process is, so its taskbar button groups and
// pins under the program's own identity. Must run before any window exists. Does nothing on
// other systems, and nothing when the shell function is missing or fails.
void announce_app_user_model_id();

}  // namespace folvane
