/* The size of the pipe between a filter and its reader, and of every read and
 * write on either side of it, for the plug-in, the host, the filters (C) and
 * the markup reader. Measured under Wine with the 100 MB bench catalog: a gzip
 * load then costs only a few per cent more than a filter that merely copies
 * bytes into the pipe; smaller pieces slowed the bzip2 load, and a writer
 * thread of its own gained about 5 per cent. */
#pragma once

enum { PipeChunkBytes = 65536 };
