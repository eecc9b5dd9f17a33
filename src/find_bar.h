#pragma once

#include <QWidget>

namespace folvane {}
