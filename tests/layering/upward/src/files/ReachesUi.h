// A file helper that includes a view: the layer check must refuse it, files/ is part of the core.
#include "preview/FilePreview.h"
