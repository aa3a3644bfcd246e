// Must not build: the platform layer cannot see board/.
#include "board/calendar.h"
