// A room may include its own pane's other rooms and any layer below the pane.
#include "preview/FilePreview.h"
#include "preview/media/ImagePreview.h"
#include "markdown/MarkdownParser.h"
