// SPDX-License-Identifier: MIT
// Must not build: the board layer cannot see maint/.
#include "maint/config/settings.h"
