// A file helper that uses the rest of the core: allowed.
#include "engine/StrictUtf8.h"
#include "platform/Log.h"
