// The parallel decoder of bunzip2: a reader thread cuts the input into pieces
// at the block marks, `threads` workers decode the blocks at once, and the
// calling thread checks them in order and writes their text. Where the pieces
// leave any doubt it goes on with the one-thread decoder from the first block
// that is not yet sure. See bunzip2_parallel.c.
#pragma once

#include "filter_io.h"

enum { MaxDecoderThreads = 8 };

// Gives the exit code, or -1 when the threads could not be started; nothing
// has then been read or written, and the caller decodes on one thread.
int parallelDecompress(unsigned threads, FilterInput* input, FilterOutput* output);
