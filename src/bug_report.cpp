#include "bug_report.h"

namespace folvane::bug_report {}
