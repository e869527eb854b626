#include "core/constants.h"

// The constants are inline; this file anchors the library until its modules land.
