// SPDX-License-Identifier: MIT
// Must not build: the platform layer cannot see board/.
#include "board/calendar.h"
