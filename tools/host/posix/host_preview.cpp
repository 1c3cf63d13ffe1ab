// vexal1-host --preview on Linux: the Linux build has no previews, since no
// Linux host asks for them.
#include "host.h"

const bool PreviewsAvailable = false;

int writePreview(Host&, const WideText&, int, int, const WideText&) { return 2; }
