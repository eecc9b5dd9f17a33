#include "find_bar.h"
