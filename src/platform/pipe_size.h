/* The size of the pipe between a filter and its reader (on Windows; Linux
 * gives the pipe room for sixteen, see posix/filter_process.cpp), of every
 * read on the reader's side and of the filters' writes, for the plug-in, the
 * host, the filters (C) and the markup reader; bunzip2's decoding threads
 * alone hand over chunks of 256 KiB, each written whole. Measured under Wine with the 100 MB bench catalog: a gzip
 * load then costs only a few per cent more than a filter that merely copies
 * bytes into the pipe; smaller pieces slowed the bzip2 load, and a writer
 * thread of its own gained about 5 per cent. */
#pragma once

enum { PipeChunkBytes = 65536 };
