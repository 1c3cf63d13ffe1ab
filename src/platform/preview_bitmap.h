// A stored picture as the bitmap a host draws in its thumbnail view, decoded
// by the platform's own decoder and scaled to fit the asked size. Windows
// only: no Linux host asks for previews.
#pragma once

#include <stdint.h>

#include "platform/platform.h"

namespace os {

struct PictureSize {
    int width, height;
};

// The largest size with the aspect ratio of `stored` that fits within
// `most`, never larger than `stored`; each side at least one pixel.
PictureSize fittedSize(PictureSize stored, PictureSize most);

// The picture in `bytes` (any format the platform's decoder reads, PNG
// among them) as a 32-bit top-down DIB section of fittedSize(its size,
// {width, height}), premultiplied BGRA; a smaller size is scaled down by the
// decoder's Fant filter. The caller owns the bitmap (DeleteObject). Null
// when the bytes do not decode, the sizes are not positive or memory is
// short. Safe on any thread, whatever its COM apartment: the calling
// thread's is neither used nor changed.
HBITMAP previewBitmap(const unsigned char* bytes, uint32_t length, int width, int height);

}  // namespace os
