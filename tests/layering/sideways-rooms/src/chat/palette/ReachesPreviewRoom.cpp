// A room of one pane that includes a room of its sibling: a sub-folder takes its pane's rank, so the
// layer check must refuse it.
#include "preview/editor/CodeTextEditor.h"
