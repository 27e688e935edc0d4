// A core file that reaches into the UI: the layer check must refuse it.
#include "theme/AppPalette.h"
