// A pane that includes a sibling pane: the layer check must refuse it.
#include "preview/FilePreview.h"
