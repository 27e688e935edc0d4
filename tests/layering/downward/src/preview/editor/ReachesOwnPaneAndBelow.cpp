// A room may include its own pane's other rooms and any layer below the pane.
#include "markdown/MarkdownParser.h"
#include "preview/FilePreview.h"
#include "preview/media/ImagePreview.h"
