// A pane that uses the layers below it and the core: allowed.
#include "components/OverlayPanel.h"
#include "engine/ChatModel.h"
#include "files/TextFileIO.h"
#include "theme/AppPalette.h"
#include "transcript/Row.h"
