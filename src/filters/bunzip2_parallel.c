// The parallel decoder (see bunzip2_parallel.h).
//
// The reader cuts the input into pieces that begin at every block mark and
// end-of-stream mark it finds, at any bit. Each block piece is decoded on its
// own by libbzip2, as a one-block stream made of a stream header, the
// piece's bits moved to a byte boundary, and an end-of-stream mark with the
// block's CRC: the library checks the block's CRC and that the block ends
// exactly where the piece does. The calling thread takes the pieces in order,
// writes the text of each block once it is known good, and checks the
// combined CRC at the end of each stream.
//
// A mark can also turn up by chance inside a block. The block before it then
// fails, is joined with the piece after it and decoded once more; whatever
// still fails (a damaged or cut-off file, a piece too long to hold) is left
// to the one-thread decoder, which takes the stream up at that block with the
// combined CRC so far and goes on to the end, with its own messages.
//
// Memory stays bounded whatever the file: at most MaxPieces pieces and
// InputBudget bytes of them in flight, output in chunks from a budget of
// OutputBudgetChunks, and one decoder of at most 3.7 MB per worker.
//
// When the reader of the output is the slower side, as the plug-in's parser
// is, the pipeline runs full: every released piece frees room for the reader
// and a chunk for the workers. Threads are woken only when one waits for what
// changed, and the reader and the workers waiting for chunks only once a batch
// of room is free: under Wine every wake-up is a round trip to the one server
// process that also carries the output pipe, and waking all threads per piece
// slowed the output itself.
#include "bunzip2_parallel.h"

#include <bzlib.h>
#include <pthread.h>
#include <stdlib.h>
#include <string.h>

#include "bunzip2_serial.h"
#include "bzip2_marks.h"

enum {
    MaxPieces = 64,
    // A block of the largest size holds at most about 920,000 compressed
    // bytes; a longer piece is cut and left to the one-thread decoder.
    MaxPieceBytes = 1 << 20,
    InputBudget = 8 << 20,
    OutputChunkSize = 256 << 10,
    OutputBudgetChunks = 48,
    // Kept for the block that is to be written next, so that it never waits
    // for blocks after it.
    HeadReserveChunks = 16,
    // Chunks free beyond the reserve, and free piece slots, before the
    // waiting workers and the reader are woken again.
    ChunkWakeBatch = 8,
    ReaderWakeBatch = MaxPieces / 4,
    WindowCapacity = MaxPieceBytes + 2 * FilterChunkSize,
    Slack = 16,  // zeros past the data: the mark test reads 8 bytes ahead
};

typedef struct OutputChunk {
    struct OutputChunk* next;
    DWORD used;
    unsigned char bytes[OutputChunkSize];
} OutputChunk;

typedef enum {
    PieceFirst,  // from the first bit of the input: a stream header, if all is well
    PieceBlock,  // from a block mark
    PieceEnd,    // from an end-of-stream mark: CRC, padding, and the next stream's header
    PieceRest,   // from where the reader cut a piece that grew too long
} PieceKind;

typedef enum { NotTaken, Decoding, Decoded, Skipped } DecodeState;

typedef struct {
    uint64_t startBit, endBit;  // in the whole input
    uint64_t firstByte;         // the input byte that `bytes` begins with: startBit / 8
    unsigned char* bytes;       // the input bytes up to the one with bit endBit - 1, and Slack zeros
    DWORD count;
    PieceKind kind;
    unsigned level;  // the block size of the stream as the reader saw it, 0 if unknown
    BOOL atEnd;      // ends where the input does
    BOOL cut;        // ends where the reader cut it, not at a mark
    DecodeState state;
    BOOL decoded;         // libbzip2 decoded the block, and it ended where the piece does
    BOOL waitsForChunk;   // its worker waits for an output chunk
    OutputChunk* output;  // its text
} Piece;

typedef struct {
    pthread_mutex_t lock;
    // Workers waiting for a piece to take, or for output chunks; the
    // consumer waiting for piece `awaited`; the reader waiting for room.
    pthread_cond_t forPieces, forChunks, forConsumer, forReader;
    unsigned idleWorkers, chunkWaiters;
    BOOL consumerWaits, readerWaits;
    uint64_t awaited;
    size_t readerNeeds;  // bytes of the piece the reader waits to hand over
    Piece pieces[MaxPieces];  // piece n in pieces[n % MaxPieces]
    uint64_t produced, taken, consumed;  // pieces the reader made, workers took, the consumer released
    size_t bytesHeld;                    // of the pieces not yet released
    BOOL readerDone;                     // `produced` is final
    BOOL readerFailed;                   // out of memory
    BOOL serialOnly;                     // the one-thread decoder goes on: workers take nothing
    BOOL stopping;
    OutputChunk* freeChunks;
    unsigned chunksFree, chunksMade;
    FilterInput* input;
    MarkFinder finder;
    unsigned workerCount;
    pthread_t workers[MaxDecoderThreads];
    pthread_t reader;
} Pipeline;

static Piece* pieceAt(Pipeline* pipeline, uint64_t index) { return &pipeline->pieces[index % MaxPieces]; }

static uint32_t storedCrc(const Piece* piece) {
    return (uint32_t)bitsAt(piece->bytes, piece->startBit % 8 + MarkBits, CrcBits);
}

// --- Output chunks ---

// With the lock held.
static unsigned chunksAvailable(const Pipeline* pipeline) {
    return pipeline->chunksFree + (OutputBudgetChunks - pipeline->chunksMade);
}

// With the lock held: the worker of the next piece to be written at once, the
// others once a batch of chunks is free again.
static void wakeChunkWaiters(Pipeline* pipeline) {
    if (!pipeline->chunkWaiters) return;
    BOOL headWaits = pipeline->consumed < pipeline->produced && pieceAt(pipeline, pipeline->consumed)->waitsForChunk;
    if (headWaits || chunksAvailable(pipeline) >= HeadReserveChunks + ChunkWakeBatch)
        pthread_cond_broadcast(&pipeline->forChunks);
}

// With the lock held: the consumer, if it waits for piece `index`.
static void wakeConsumerFor(Pipeline* pipeline, uint64_t index) {
    if (pipeline->consumerWaits && pipeline->awaited == index) pthread_cond_signal(&pipeline->forConsumer);
}

// With the lock held: the reader, once a batch of piece slots is free and its
// piece fits in the budget, or when nothing is held any more.
static void wakeReader(Pipeline* pipeline) {
    uint64_t held = pipeline->produced - pipeline->consumed;
    if (pipeline->readerWaits &&
        (held == 0 || (held <= MaxPieces - ReaderWakeBatch && pipeline->bytesHeld + pipeline->readerNeeds <= InputBudget)))
        pthread_cond_signal(&pipeline->forReader);
}

// With the lock held: the consumer waits until woken for piece `index`.
static void consumerWait(Pipeline* pipeline, uint64_t index) {
    pipeline->consumerWaits = TRUE;
    pipeline->awaited = index;
    pthread_cond_wait(&pipeline->forConsumer, &pipeline->lock);
    pipeline->consumerWaits = FALSE;
}

// A chunk for the text of piece `index`, NULL when there is none for it: the
// next piece to be written may use the reserve; when even that is gone, the
// block's text is too large to hold and the piece fails.
static OutputChunk* takeChunk(Pipeline* pipeline, uint64_t index) {
    OutputChunk* chunk = NULL;
    pthread_mutex_lock(&pipeline->lock);
    for (;;) {
        BOOL next = index == pipeline->consumed;
        if (chunksAvailable(pipeline) > (next ? 0u : (unsigned)HeadReserveChunks)) break;
        if (next || pipeline->serialOnly || pipeline->stopping) {
            pthread_mutex_unlock(&pipeline->lock);
            return NULL;
        }
        Piece* piece = pieceAt(pipeline, index);
        piece->waitsForChunk = TRUE;
        ++pipeline->chunkWaiters;
        pthread_cond_wait(&pipeline->forChunks, &pipeline->lock);
        --pipeline->chunkWaiters;
        piece->waitsForChunk = FALSE;
    }
    if (pipeline->freeChunks) {
        chunk = pipeline->freeChunks;
        pipeline->freeChunks = chunk->next;
        --pipeline->chunksFree;
    } else if ((chunk = malloc(sizeof *chunk)) != NULL) {
        ++pipeline->chunksMade;
    }
    pthread_mutex_unlock(&pipeline->lock);
    if (chunk) {
        chunk->next = NULL;
        chunk->used = 0;
    }
    return chunk;
}

// With the lock held.
static void giveBackChunks(Pipeline* pipeline, OutputChunk* chunks) {
    while (chunks) {
        OutputChunk* next = chunks->next;
        chunks->next = pipeline->freeChunks;
        pipeline->freeChunks = chunks;
        ++pipeline->chunksFree;
        chunks = next;
    }
}

static BOOL writeChunks(const OutputChunk* chunks, FilterOutput* output) {
    for (; chunks; chunks = chunks->next)
        if (!filterWriteAll(output->target, chunks->bytes, chunks->used)) return FALSE;
    return TRUE;
}

// --- Decoding one block ---

// ORs the low `count` bits (at most 32) of `value` into `bytes` at `bit`.
static void putBits(unsigned char* bytes, uint64_t bit, uint32_t value, unsigned count) {
    uint64_t word = (uint64_t)(value & (uint32_t)((1ull << count) - 1)) << (64 - count - bit % 8);
    unsigned char* to = bytes + bit / 8;
    for (int index = 0; index < 8 && word; ++index, word <<= 8) to[index] |= (unsigned char)(word >> 56);
}

static uint64_t copyBits(unsigned char* to, uint64_t toBit, const Piece* piece) {
    uint64_t from = piece->startBit % 8, left = piece->endBit - piece->startBit;
    for (; left >= 32; left -= 32, from += 32, toBit += 32) putBits(to, toBit, (uint32_t)bitsAt(piece->bytes, from, 32), 32);
    if (left) putBits(to, toBit, (uint32_t)bitsAt(piece->bytes, from, (unsigned)left), (unsigned)left);
    return toBit + left;
}

// The one-block stream of `first`, or of `first` joined with `second`, at
// block size `level`; NULL when there is no memory.
static unsigned char* blockStream(const Piece* first, const Piece* second, unsigned level, DWORD* size) {
    uint64_t bits = first->endBit - first->startBit + (second ? second->endBit - second->startBit : 0);
    size_t bytes = StreamHeaderBytes + (size_t)(bits / 8) + (MarkBits + CrcBits) / 8 + 1;
    unsigned char* stream = calloc(bytes + Slack, 1);
    if (!stream) return NULL;
    memcpy(stream, "BZh", 3);
    stream[3] = (unsigned char)('0' + level);
    uint64_t bit = copyBits(stream, 8 * StreamHeaderBytes, first);
    if (second) bit = copyBits(stream, bit, second);
    putBits(stream, bit, (uint32_t)(Bzip2EndMark >> 16), 32);
    putBits(stream, bit + 32, (uint32_t)(Bzip2EndMark & 0xFFFF), 16);
    putBits(stream, bit + MarkBits, storedCrc(first), CrcBits);
    *size = (DWORD)((bit + MarkBits + CrcBits + 7) / 8);
    return stream;
}

// Decodes the block of piece `index` (joined with the next one if `second`
// is given) into chunks; TRUE when libbzip2 took it as a good block that ends
// exactly where the piece does. `*text` gets the chunks in either case.
static BOOL decodeBlock(Pipeline* pipeline, uint64_t index, const Piece* first, const Piece* second, unsigned level,
                        OutputChunk** text) {
    *text = NULL;
    if (first->endBit - first->startBit < MarkBits + CrcBits) return FALSE;
    DWORD size = 0;
    unsigned char* input = blockStream(first, second, level, &size);
    if (!input) return FALSE;
    bz_stream stream;
    memset(&stream, 0, sizeof stream);
    BOOL good = FALSE;
    if (BZ2_bzDecompressInit(&stream, 0, 0) == BZ_OK) {
        stream.next_in = (char*)input;
        stream.avail_in = size;
        OutputChunk* last = NULL;
        for (;;) {
            if (!last || last->used == OutputChunkSize) {
                OutputChunk* chunk = takeChunk(pipeline, index);
                if (!chunk) break;
                if (last) last->next = chunk;
                else *text = chunk;
                last = chunk;
            }
            stream.next_out = (char*)last->bytes + last->used;
            stream.avail_out = OutputChunkSize - last->used;
            unsigned room = stream.avail_out;
            int status = BZ2_bzDecompress(&stream);
            last->used = OutputChunkSize - stream.avail_out;
            if (status == BZ_STREAM_END) good = stream.avail_in == 0;
            // BZ_OK with nothing left and nothing written: the block goes on past the piece.
            if (status != BZ_OK || (stream.avail_in == 0 && stream.avail_out == room)) break;
        }
        BZ2_bzDecompressEnd(&stream);
    }
    free(input);
    return good;
}

// --- The workers ---

static BOOL worthDecoding(const Pipeline* pipeline, const Piece* piece) {
    return !pipeline->serialOnly && piece->kind == PieceBlock && !piece->cut && !piece->atEnd && piece->level;
}

static void* workerRun(void* context) {
    Pipeline* pipeline = context;
    pthread_mutex_lock(&pipeline->lock);
    for (;;) {
        while (!pipeline->stopping && pipeline->taken == pipeline->produced) {
            ++pipeline->idleWorkers;
            pthread_cond_wait(&pipeline->forPieces, &pipeline->lock);
            --pipeline->idleWorkers;
        }
        if (pipeline->stopping) break;
        uint64_t index = pipeline->taken++;
        Piece* piece = pieceAt(pipeline, index);
        if (!worthDecoding(pipeline, piece)) {
            piece->state = Skipped;
        } else {
            piece->state = Decoding;
            pthread_mutex_unlock(&pipeline->lock);
            OutputChunk* text;
            BOOL decoded = decodeBlock(pipeline, index, piece, NULL, piece->level, &text);
            pthread_mutex_lock(&pipeline->lock);
            piece->output = text;
            piece->decoded = decoded;
            piece->state = Decoded;
        }
        wakeConsumerFor(pipeline, index);
    }
    pthread_mutex_unlock(&pipeline->lock);
    return NULL;
}

// --- The reader ---

typedef struct {
    unsigned char* bytes;  // WindowCapacity bytes and Slack
    size_t count;
    uint64_t firstByte;  // the input byte that bytes[0] holds
    uint64_t pieceStart, scanFrom;
    PieceKind kind;
    unsigned level;
} Window;

// The stream header that follows an end-of-stream piece right up to its end,
// 0 when there is none.
static unsigned levelAfterEnd(const Piece* piece) {
    uint64_t after = (piece->startBit + MarkBits + CrcBits + 7) / 8;
    if (piece->atEnd || piece->cut || piece->endBit != 8 * (after + StreamHeaderBytes)) return 0;
    return streamHeaderLevel(piece->bytes + (after - piece->firstByte));
}

// Hands the bits [window->pieceStart, end) over as the next piece; FALSE
// when the pipeline stops or there is no memory.
static BOOL emitPiece(Pipeline* pipeline, Window* window, uint64_t end, BOOL atEnd, BOOL cut) {
    uint64_t first = window->pieceStart / 8;
    DWORD count = (DWORD)((end + 7) / 8 - first);
    unsigned char* bytes = malloc(count + Slack);
    if (!bytes) return FALSE;
    memcpy(bytes, window->bytes + (first - window->firstByte), count);
    memset(bytes + count, 0, Slack);
    Piece piece = {window->pieceStart, end, first, bytes, count, window->kind, 0, atEnd, cut, NotTaken, FALSE, FALSE, NULL};
    if (piece.kind == PieceFirst) window->level = count >= StreamHeaderBytes ? streamHeaderLevel(bytes) : 0;
    if (piece.kind == PieceBlock || piece.kind == PieceEnd) piece.level = window->level;
    if (piece.kind == PieceEnd) {
        unsigned next = levelAfterEnd(&piece);
        if (next) window->level = next;
    }
    pthread_mutex_lock(&pipeline->lock);
    while (!pipeline->stopping && pipeline->produced > pipeline->consumed &&
           (pipeline->produced - pipeline->consumed >= MaxPieces || pipeline->bytesHeld + count > InputBudget)) {
        pipeline->readerWaits = TRUE;
        pipeline->readerNeeds = count;
        pthread_cond_wait(&pipeline->forReader, &pipeline->lock);
        pipeline->readerWaits = FALSE;
    }
    BOOL going = !pipeline->stopping;
    if (going) {
        uint64_t index = pipeline->produced++;
        *pieceAt(pipeline, index) = piece;
        pipeline->bytesHeld += count;
        if (pipeline->idleWorkers) pthread_cond_signal(&pipeline->forPieces);
        wakeConsumerFor(pipeline, index);
    }
    pthread_mutex_unlock(&pipeline->lock);
    if (!going) free(bytes);
    return going;
}

// Finds the marks in what the window holds (all of it at the end of the
// input, otherwise up to where a mark could still go on into bytes not yet
// read) and makes a piece up to each.
static BOOL cutAtMarks(Pipeline* pipeline, Window* window, BOOL atEnd) {
    size_t endByte = atEnd ? window->count : window->count > 6 ? window->count - 6 : 0;
    uint64_t base = 8 * window->firstByte, markBit;
    MarkKind kind;
    while ((kind = markFind(&pipeline->finder, window->bytes, window->scanFrom - base, endByte, 8 * window->count,
                            &markBit)) != NoMark) {
        if (!emitPiece(pipeline, window, base + markBit, FALSE, FALSE)) return FALSE;
        window->pieceStart = base + markBit;
        window->scanFrom = window->pieceStart + 1;
        window->kind = kind == BlockMark ? PieceBlock : PieceEnd;
    }
    if (window->scanFrom < base + 8 * endByte) window->scanFrom = base + 8 * endByte;
    // No mark for too long: the piece so far goes as it is.
    if (window->count - (window->pieceStart / 8 - window->firstByte) > MaxPieceBytes) {
        if (!emitPiece(pipeline, window, window->scanFrom, FALSE, TRUE)) return FALSE;
        window->pieceStart = window->scanFrom;
        window->kind = PieceRest;
    }
    return TRUE;
}

static BOOL readAll(Pipeline* pipeline, Window* window) {
    for (;;) {
        if (WindowCapacity - window->count < FilterChunkSize) {
            size_t dead = (size_t)(window->pieceStart / 8 - window->firstByte);
            memmove(window->bytes, window->bytes + dead, window->count - dead);
            window->count -= dead;
            window->firstByte += dead;
        }
        DWORD got = filterRead(pipeline->input);
        if (!got) break;
        memcpy(window->bytes + window->count, pipeline->input->bytes, got);
        window->count += got;
        memset(window->bytes + window->count, 0, Slack);
        if (!cutAtMarks(pipeline, window, FALSE)) return FALSE;
    }
    return cutAtMarks(pipeline, window, TRUE) &&
           emitPiece(pipeline, window, 8 * (window->firstByte + window->count), TRUE, FALSE);
}

static void* readerRun(void* context) {
    Pipeline* pipeline = context;
    Window window = {calloc(WindowCapacity + Slack, 1), 0, 0, 0, 1, PieceFirst, 0};
    BOOL read = window.bytes && readAll(pipeline, &window);
    free(window.bytes);
    pthread_mutex_lock(&pipeline->lock);
    pipeline->readerDone = TRUE;
    pipeline->readerFailed = !read && !pipeline->stopping;
    if (pipeline->consumerWaits) pthread_cond_signal(&pipeline->forConsumer);
    pthread_mutex_unlock(&pipeline->lock);
    return NULL;
}

// --- The consumer: the calling thread ---

// Piece `index` once the reader has made it; NULL after the last piece.
static Piece* waitForPiece(Pipeline* pipeline, uint64_t index) {
    pthread_mutex_lock(&pipeline->lock);
    while (pipeline->produced <= index && !pipeline->readerDone) {
        wakeReader(pipeline);
        consumerWait(pipeline, index);
    }
    BOOL made = pipeline->produced > index, failed = pipeline->readerFailed;
    pthread_mutex_unlock(&pipeline->lock);
    if (!made && failed) {
        bunzip2Fail("out of memory");
        filterExit(1);
    }
    return made ? pieceAt(pipeline, index) : NULL;
}

static void waitForDecoding(Pipeline* pipeline, uint64_t index) {
    Piece* piece = pieceAt(pipeline, index);
    pthread_mutex_lock(&pipeline->lock);
    while (piece->state == NotTaken || piece->state == Decoding) consumerWait(pipeline, index);
    pthread_mutex_unlock(&pipeline->lock);
}

// Releases piece `index`, the next in order, once no worker uses it; a
// piece that no worker has taken yet is taken away from them.
static void releasePiece(Pipeline* pipeline, uint64_t index) {
    Piece* piece = pieceAt(pipeline, index);
    pthread_mutex_lock(&pipeline->lock);
    if (pipeline->taken <= index) {
        pipeline->taken = index + 1;
        piece->state = Skipped;
    }
    while (piece->state == Decoding) consumerWait(pipeline, index);
    giveBackChunks(pipeline, piece->output);
    piece->output = NULL;
    free(piece->bytes);
    piece->bytes = NULL;
    pipeline->bytesHeld -= piece->count;
    ++pipeline->consumed;
    wakeReader(pipeline);
    wakeChunkWaiters(pipeline);
    pthread_mutex_unlock(&pipeline->lock);
}

// The one-thread decoder's input: the pieces' bytes in order from a piece on.
typedef struct {
    Pipeline* pipeline;
    uint64_t next;      // the piece to give, or the one given last while `holding`
    uint64_t nextByte;  // the first input byte not yet given
    BOOL holding;
} PieceSource;

static DWORD readPieces(void* context, const unsigned char** bytes) {
    PieceSource* source = context;
    for (;;) {
        if (source->holding) releasePiece(source->pipeline, source->next++);
        source->holding = FALSE;
        Piece* piece = waitForPiece(source->pipeline, source->next);
        if (!piece) return 0;
        source->holding = TRUE;
        uint64_t end = piece->firstByte + piece->count;
        if (end <= source->nextByte) continue;
        DWORD skip = (DWORD)(source->nextByte - piece->firstByte);
        source->nextByte = end;
        *bytes = piece->bytes + skip;
        return piece->count - skip;
    }
}

typedef struct {
    unsigned level;
    uint32_t combinedCrc;
} StreamState;

// From piece `index` on, the one-thread decoder goes on: at the first byte
// of the input, or at the mark that begins the piece, in the stream `state`.
static int fallBack(Pipeline* pipeline, uint64_t index, const StreamState* state, FilterOutput* output) {
    Piece* piece = pieceAt(pipeline, index);
    pthread_mutex_lock(&pipeline->lock);
    pipeline->serialOnly = TRUE;
    pthread_cond_broadcast(&pipeline->forPieces);
    pthread_cond_broadcast(&pipeline->forChunks);
    pthread_mutex_unlock(&pipeline->lock);
    StreamResumption resume = {piece->startBit, state->level, state->combinedCrc};
    PieceSource pieces = {pipeline, index, piece->firstByte, FALSE};
    SerialSource source = {readPieces, &pieces};
    int code = serialDecompress(&source, output, piece->startBit ? &resume : NULL);
    if (pieces.holding) releasePiece(pipeline, pieces.next);
    return code;
}

typedef enum { PieceTaken, PieceAndNextTaken, LeftToOneThread, StreamsEnded, OutputFailed } Step;

static Step takeBlock(Pipeline* pipeline, uint64_t index, StreamState* state, FilterOutput* output) {
    Piece* piece = pieceAt(pipeline, index);
    waitForDecoding(pipeline, index);
    if (piece->state == Decoded && piece->decoded && piece->level == state->level) {
        if (!writeChunks(piece->output, output)) return OutputFailed;
        state->combinedCrc = (state->combinedCrc << 1 | state->combinedCrc >> 31) ^ storedCrc(piece);
        return PieceTaken;
    }
    // Perhaps a mark by chance cut the block short: once more with the next piece.
    Piece* next = piece->cut || piece->atEnd ? NULL : waitForPiece(pipeline, index + 1);
    if (!next || next->cut) return LeftToOneThread;
    pthread_mutex_lock(&pipeline->lock);
    giveBackChunks(pipeline, piece->output);
    piece->output = NULL;
    wakeChunkWaiters(pipeline);
    pthread_mutex_unlock(&pipeline->lock);
    OutputChunk* text;
    BOOL decoded = decodeBlock(pipeline, index, piece, next, state->level, &text);
    BOOL written = decoded && writeChunks(text, output);
    pthread_mutex_lock(&pipeline->lock);
    giveBackChunks(pipeline, text);
    wakeChunkWaiters(pipeline);
    pthread_mutex_unlock(&pipeline->lock);
    if (!decoded) return LeftToOneThread;
    if (!written) return OutputFailed;
    state->combinedCrc = (state->combinedCrc << 1 | state->combinedCrc >> 31) ^ storedCrc(piece);
    return PieceAndNextTaken;
}

// An end-of-stream piece: the combined CRC, then the input's end with only
// zeros before it, or the next stream's header right up to its first mark.
static Step takeEnd(Piece* piece, StreamState* state) {
    uint64_t after = (piece->startBit + MarkBits + CrcBits + 7) / 8;
    if (piece->endBit < piece->startBit + MarkBits + CrcBits || storedCrc(piece) != state->combinedCrc)
        return LeftToOneThread;
    DWORD rest = (DWORD)(after - piece->firstByte);
    if (piece->atEnd) return filterAllZero(piece->bytes + rest, piece->count - rest) ? StreamsEnded : LeftToOneThread;
    unsigned level = levelAfterEnd(piece);
    if (!level) return LeftToOneThread;
    state->level = level;
    state->combinedCrc = 0;
    return PieceTaken;
}

static Step takePiece(Pipeline* pipeline, uint64_t index, StreamState* state, FilterOutput* output) {
    Piece* piece = pieceAt(pipeline, index);
    switch (piece->kind) {
    case PieceFirst:
        if (piece->endBit != 8 * StreamHeaderBytes || piece->atEnd || piece->cut) return LeftToOneThread;
        state->level = streamHeaderLevel(piece->bytes);
        return state->level ? PieceTaken : LeftToOneThread;
    case PieceBlock:
        return takeBlock(pipeline, index, state, output);
    case PieceEnd:
        return takeEnd(piece, state);
    default:
        return LeftToOneThread;
    }
}

static int consume(Pipeline* pipeline, FilterOutput* output) {
    StreamState state = {0, 0};
    for (uint64_t index = 0;; ++index) {
        if (!waitForPiece(pipeline, index)) return 0;
        Step step = takePiece(pipeline, index, &state, output);
        if (step == OutputFailed) return 1;
        if (step == LeftToOneThread) return fallBack(pipeline, index, &state, output);
        releasePiece(pipeline, index);
        if (step == PieceAndNextTaken) releasePiece(pipeline, ++index);
        if (step == StreamsEnded) return 0;
    }
}

// --- Start and end ---

static void stopThreads(Pipeline* pipeline, BOOL withReader) {
    pthread_mutex_lock(&pipeline->lock);
    pipeline->stopping = TRUE;
    pthread_cond_broadcast(&pipeline->forPieces);
    pthread_cond_broadcast(&pipeline->forChunks);
    pthread_cond_broadcast(&pipeline->forReader);
    pthread_mutex_unlock(&pipeline->lock);
    for (unsigned worker = 0; worker < pipeline->workerCount; ++worker) pthread_join(pipeline->workers[worker], NULL);
    if (withReader) pthread_join(pipeline->reader, NULL);
}

static void release(Pipeline* pipeline) {
    for (uint64_t index = pipeline->consumed; index < pipeline->produced; ++index) {
        Piece* piece = pieceAt(pipeline, index);
        giveBackChunks(pipeline, piece->output);
        free(piece->bytes);
    }
    while (pipeline->freeChunks) {
        OutputChunk* next = pipeline->freeChunks->next;
        free(pipeline->freeChunks);
        pipeline->freeChunks = next;
    }
    pthread_cond_destroy(&pipeline->forReader);
    pthread_cond_destroy(&pipeline->forConsumer);
    pthread_cond_destroy(&pipeline->forChunks);
    pthread_cond_destroy(&pipeline->forPieces);
    pthread_mutex_destroy(&pipeline->lock);
    free(pipeline);
}

int parallelDecompress(unsigned threads, FilterInput* input, FilterOutput* output) {
    Pipeline* pipeline = calloc(1, sizeof *pipeline);
    if (!pipeline) return -1;
    pipeline->input = input;
    markFinderInit(&pipeline->finder);
    pthread_mutex_init(&pipeline->lock, NULL);
    pthread_cond_init(&pipeline->forPieces, NULL);
    pthread_cond_init(&pipeline->forChunks, NULL);
    pthread_cond_init(&pipeline->forConsumer, NULL);
    pthread_cond_init(&pipeline->forReader, NULL);
    if (threads > MaxDecoderThreads) threads = MaxDecoderThreads;
    while (pipeline->workerCount < threads &&
           pthread_create(&pipeline->workers[pipeline->workerCount], NULL, workerRun, pipeline) == 0)
        ++pipeline->workerCount;
    if (pipeline->workerCount < threads || pthread_create(&pipeline->reader, NULL, readerRun, pipeline) != 0) {
        stopThreads(pipeline, FALSE);
        release(pipeline);
        return -1;
    }
    int code = consume(pipeline, output);
    // On failure the reader may be waiting for input that never comes: the
    // process ends with the code at once, and the system takes back the rest.
    if (code) return code;
    stopThreads(pipeline, TRUE);
    release(pipeline);
    return 0;
}
