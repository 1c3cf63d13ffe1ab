// gunzip.exe and bunzip2.exe, started as the plug-in starts them: by
// CreateProcessW with the bare program name as command line, a file as
// standard input and pipes for standard output and standard error (separate
// here, so that each can be checked on its own). Every wait has a time-out; a
// child still running then is ended, so a hanging filter fails its row and
// leaves nothing behind.
#include <gtest/gtest.h>
#include <windows.h>
#include <bzlib.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <zlib.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/owned_handle.h"
#include "plugin_host.h"

// libbzip2 is built without stdio: its consistency checks end up here.
extern "C" void bz_internal_error(int code) {
    fprintf(stderr, "libbzip2 internal error %d\n", code);
    abort();
}

namespace {

const DWORD RunTimeout = 60000;  // milliseconds; a run takes well under a second

// build\filters\<name>.exe, beside build\tests.
std::wstring filterProgram(const std::string& name) {
    return parentDirectory(testDirectory()) + L"filters\\" + fromUtf8(name) + L".exe";
}

// A pipe whose read end stays here and whose write end a child inherits.
bool createChildPipe(os::HandleOrNull& readEnd, os::HandleOrNull& writeEnd) {
    if (!CreatePipe(readEnd.receive(), writeEnd.receive(), nullptr, PipeChunkBytes)) return false;
    return SetHandleInformation(writeEnd.get(), HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT) != FALSE;
}

// Reads a pipe to its end on a thread of its own, so that neither of the
// child's two outputs can hold up the other.
struct PipeDrain {
    os::HandleOrNull readEnd, thread;
    std::string bytes;

    bool start() {
        thread.reset(CreateThread(nullptr, 0, &PipeDrain::run, this, 0, nullptr));
        return thread.valid();
    }
    bool finish(DWORD milliseconds) {
        return !thread.valid() || WaitForSingleObject(thread.get(), milliseconds) == WAIT_OBJECT_0;
    }

  private:
    static DWORD WINAPI run(void* self) {
        PipeDrain& drain = *static_cast<PipeDrain*>(self);
        static const DWORD chunk = PipeChunkBytes;
        std::vector<char> buffer(chunk);
        DWORD got = 0;
        while (ReadFile(drain.readEnd.get(), buffer.data(), chunk, &got, nullptr) && got)
            drain.bytes.append(buffer.data(), got);
        return 0;
    }
};

// One filter process and its two outputs.
struct FilterProcess {
    os::HandleOrNull process;
    PipeDrain output, errors;

    FilterProcess() = default;
    FilterProcess(const FilterProcess&) = delete;
    FilterProcess& operator=(const FilterProcess&) = delete;
    // A child left running on a failed path is ended, so that the drains'
    // threads reach the end of their pipes before they go.
    ~FilterProcess() {
        if (process.valid() && WaitForSingleObject(process.get(), 0) != WAIT_OBJECT_0) {
            TerminateProcess(process.get(), 255);
            WaitForSingleObject(process.get(), 5000);
        }
        output.finish(5000);
        errors.finish(5000);
    }

    // Starts `filter` over `input` (inheritable or not: a copy is made for the child).
    bool start(const std::string& filter, HANDLE input) {
        // The copy is of a file or of a pipe end; a failed copy leaves null,
        // so either is held as a kernel handle.
        os::HandleOrNull outputWrite, errorsWrite, childInput;
        if (!DuplicateHandle(GetCurrentProcess(), input, GetCurrentProcess(), childInput.receive(), 0, TRUE,
                             DUPLICATE_SAME_ACCESS))
            return false;
        if (!createChildPipe(output.readEnd, outputWrite) || !createChildPipe(errors.readEnd, errorsWrite))
            return false;
        STARTUPINFOW startup;
        ZeroMemory(&startup, sizeof startup);
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = childInput.get();
        startup.hStdOutput = outputWrite.get();
        startup.hStdError = errorsWrite.get();
        std::wstring program = filterProgram(filter);
        std::wstring commandLine = fromUtf8(filter);
        PROCESS_INFORMATION created;
        if (!CreateProcessW(program.c_str(), &commandLine[0], nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                            nullptr, &startup, &created))
            return false;
        os::HandleOrNull thread(created.hThread);  // not needed here: closed on return
        process.reset(created.hProcess);
        return true;
    }

    // Waits for the end; a child still running after `milliseconds` is ended
    // and gives false. The exit code is poisoned first.
    bool finish(DWORD milliseconds, DWORD& exitCode) {
        exitCode = 0xdeadbeef;
        bool ended = WaitForSingleObject(process.get(), milliseconds) == WAIT_OBJECT_0;
        if (!ended) TerminateProcess(process.get(), 255);
        WaitForSingleObject(process.get(), 5000);
        GetExitCodeProcess(process.get(), &exitCode);
        return ended;
    }
};

// What one run gave.
struct Outcome {
    bool started = false;
    bool ended = false;  // by itself, within the time-out
    DWORD exitCode = 0xdeadbeef;
    std::string output, errors;
};

Outcome runFilter(const std::string& filter, const std::string& input) {
    Outcome outcome;
    ScratchDirectory scratch;
    std::wstring path = fromUtf8(scratch.write(L"input", input));
    os::HandleOrInvalid file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    FilterProcess child;
    if (!file.valid() || !child.start(filter, file.get()) || !child.output.start() || !child.errors.start())
        return outcome;
    outcome.started = true;
    outcome.ended = child.finish(RunTimeout, outcome.exitCode);
    // The child has gone, so both pipes are at their end.
    EXPECT_TRUE(child.output.finish(5000));
    EXPECT_TRUE(child.errors.finish(5000));
    outcome.output = child.output.bytes;
    outcome.errors = child.errors.bytes;
    return outcome;
}

// --- Data and compressors ---

// Stretches of random bytes and copies of earlier stretches, so that the
// compressed form has literals as well as matches of all lengths.
std::string sampleData(size_t size, uint32_t seed) {
    std::string data;
    data.reserve(size);
    uint32_t state = seed;
    auto next = [&state]() {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    };
    while (data.size() < size) {
        size_t length = 1 + next() % 300;
        if (data.size() > 1000 && next() % 2) {
            size_t from = next() % (data.size() - 300);  // reserved: no reallocation while copying
            for (size_t i = 0; i < length && data.size() < size; ++i) data.push_back(data[from + i]);
        } else {
            for (size_t i = 0; i < length && data.size() < size; ++i) data.push_back(char(next()));
        }
    }
    return data;
}

// A gzip member as zlib's gzip mode writes it: no name, no time, no flags.
std::string gzipOf(const std::string& data) {
    z_stream stream;
    ZeroMemory(&stream, sizeof stream);
    if (deflateInit2(&stream, 6, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) return "";
    std::string packed(deflateBound(&stream, data.size()) + 64, '\0');
    stream.next_in = (Bytef*)data.data();
    stream.avail_in = (uInt)data.size();
    stream.next_out = (Bytef*)&packed[0];
    stream.avail_out = (uInt)packed.size();
    int status = deflate(&stream, Z_FINISH);
    packed.resize(status == Z_STREAM_END ? stream.total_out : 0);
    deflateEnd(&stream);
    return packed;
}

std::string bzip2Of(const std::string& data, int blockSize = 1) {
    std::string packed(data.size() + data.size() / 100 + 600, '\0');
    unsigned length = (unsigned)packed.size();
    int status = BZ2_bzBuffToBuffCompress(&packed[0], &length, (char*)data.data(), (unsigned)data.size(),
                                          blockSize, 0, 0);
    packed.resize(status == BZ_OK ? length : 0);
    return packed;
}

std::string compress(const std::string& filter, const std::string& data) {
    return filter == "gunzip" ? gzipOf(data) : bzip2Of(data);
}

std::string fixture(const std::wstring& name) { return readFileBytes(testDirectory() + L"filter-data\\" + name); }

const char* const filters[] = {"gunzip", "bunzip2"};

// A successful run: exit code 0, exactly the data, nothing on standard error.
void expectDecompresses(const std::string& filter, const std::string& input, const std::string& expected) {
    Outcome run = runFilter(filter, input);
    ASSERT_TRUE(run.started) << GetLastError();
    EXPECT_TRUE(run.ended);
    EXPECT_EQ(0u, run.exitCode);
    EXPECT_EQ(expected.size(), run.output.size());
    EXPECT_TRUE(expected == run.output);
    EXPECT_EQ("", run.errors);
}

// --- Tests ---

TEST(FilterTest, RoundTripsOfEverySize) {
    const size_t sizes[] = {0, 1, 65535, 65536, 65537, (4u << 20) + 1};
    for (const char* filter : filters) {
        for (size_t size : sizes) {
            SCOPED_TRACE(std::string(filter) + ", " + std::to_string(size) + " bytes");
            std::string data = sampleData(size, uint32_t(size) + 7);
            std::string packed = compress(filter, data);
            ASSERT_FALSE(packed.empty());
            expectDecompresses(filter, packed, data);
        }
    }
}

// The forms the plug-in recognises, as the test's compressors write them.
TEST(FilterTest, CompressorsWriteTheRecognisedForms) {
    EXPECT_EQ(std::string("\x1F\x8B\x08\x00", 4), gzipOf("x").substr(0, 4));
    EXPECT_EQ("BZh1", bzip2Of("x").substr(0, 4));
}

TEST(FilterTest, FilesOfAnIndependentCompressor) {
    std::string text = fixture(L"python.txt");
    ASSERT_GT(text.size(), 200000u);
    struct {
        const char* filter;
        const wchar_t* file;
    } cases[] = {
        {"gunzip", L"python.gz"},
        {"gunzip", L"python-members.gz"},
        {"bunzip2", L"python.bz2"},
        {"bunzip2", L"python-9.bz2"},
        {"bunzip2", L"python-streams.bz2"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(toUtf8(row.file));
        std::string packed = fixture(row.file);
        ASSERT_FALSE(packed.empty());
        expectDecompresses(row.filter, packed, text);
    }
}

TEST(FilterTest, ConcatenatedMembersAreDecompressedInTurn) {
    std::string big = sampleData(150000, 99);
    struct {
        const char* row;
        std::vector<std::string> parts;
        size_t zeros;  // padding after the last member
    } cases[] = {
        {"two members", {"first member\n", "second member\n"}, 0},
        {"an empty member between", {"before\n", "", "after\n"}, 0},
        {"large members", {big, "short\n", big}, 0},
        {"zero padding after the last member", {"padded\n", big}, 70000},
        {"a single zero byte after", {"padded\n"}, 1},
    };
    for (const char* filter : filters) {
        for (const auto& row : cases) {
            SCOPED_TRACE(std::string(filter) + ": " + row.row);
            std::string packed, expected;
            for (const std::string& part : row.parts) {
                packed += compress(filter, part);
                expected += part;
            }
            packed.append(row.zeros, '\0');
            expectDecompresses(filter, packed, expected);
        }
    }
}

// Damaged, cut-off and foreign input: exit code 1 and one line on standard
// error that names the program; of input that is right as far as it goes,
// only a prefix of the data on standard output.
TEST(FilterTest, BadInputGivesOneLineAndExitCodeOne) {
    std::string data = sampleData(300000, 5);
    for (const char* filter : filters) {
        std::string good = compress(filter, data);
        ASSERT_GT(good.size(), 1000u);
        std::string flipped = good, checkDamaged = good;
        flipped[good.size() / 2] ^= 0x55;
        // gzip: the CRC-32 of the data; bzip2: the combined CRC in the end-of-stream marker.
        checkDamaged[good.size() - (std::string(filter) == "gunzip" ? 8 : 3)] ^= 0x01;
        struct {
            const char* row;
            std::string input;
            bool intact;  // what the input holds is right as far as it goes
        } cases[] = {
            {"empty", "", true},
            {"one byte", good.substr(0, 1), true},
            {"header only", good.substr(0, std::string(filter) == "gunzip" ? 10 : 4), true},
            {"cut in the middle", good.substr(0, good.size() / 2), true},
            {"last byte missing", good.substr(0, good.size() - 1), true},
            {"damaged in the middle", flipped, false},
            {"damaged check value", checkDamaged, true},
            {"plain text", "<?xml version=\"1.0\"?><catalog/>", true},
            {"text after a complete member", good + "garbage\n", true},
            {"zeros, then text", good + std::string(10, '\0') + "x", true},
            {"a complete member, then another cut off", good + good.substr(0, 20), true},
        };
        for (const auto& row : cases) {
            SCOPED_TRACE(std::string(filter) + ": " + row.row);
            Outcome run = runFilter(filter, row.input);
            ASSERT_TRUE(run.started);
            EXPECT_TRUE(run.ended);
            EXPECT_EQ(1u, run.exitCode);
            EXPECT_EQ(std::string(filter) + ": ", run.errors.substr(0, strlen(filter) + 2)) << run.errors;
            EXPECT_GT(run.errors.size(), strlen(filter) + 3) << run.errors;
            EXPECT_EQ(run.errors.size() - 1, run.errors.find('\n')) << run.errors;
            // Damaged data can decompress to wrong bytes before the damage shows.
            std::string expectedPrefix = (data + data).substr(0, run.output.size());
            if (row.intact) EXPECT_TRUE(expectedPrefix == run.output) << run.output.size() << " bytes of output";
        }
    }
}

// The reader closes its end early, after reading nothing or one piece: the
// filter's next write fails, and it ends by itself with a non-zero code.
TEST(FilterTest, ReaderThatGoesAwayEndsTheFilter) {
    std::string data = sampleData(4u << 20, 11);
    for (const char* filter : filters) {
        ScratchDirectory scratch;
        std::wstring path = fromUtf8(scratch.write(L"input", compress(filter, data)));
        for (DWORD readFirst : {0u, 65536u}) {
            SCOPED_TRACE(std::string(filter) + ", closed after " + std::to_string(readFirst) + " bytes");
            os::HandleOrInvalid file(
                CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
            ASSERT_TRUE(file.valid());
            FilterProcess child;
            ASSERT_TRUE(child.start(filter, file.get()));
            ASSERT_TRUE(child.errors.start());
            std::string first(readFirst, '\0');
            DWORD got = 0, total = 0;
            while (total < readFirst &&
                   ReadFile(child.output.readEnd.get(), &first[total], readFirst - total, &got, nullptr) && got)
                total += got;
            EXPECT_EQ(readFirst, total);
            EXPECT_TRUE(data.compare(0, total, first, 0, total) == 0);
            child.output.readEnd.reset();
            DWORD exitCode;
            EXPECT_TRUE(child.finish(10000, exitCode));
            EXPECT_NE(0u, exitCode);
            EXPECT_NE(0xdeadbeef, exitCode);
            EXPECT_TRUE(child.errors.finish(5000));
        }
    }
}

// The table of bzip2 files of make_fixtures.py, on 1, 2 and 8 threads: each
// run gives exactly what bzip2 -dc gives, or, where bzip2 -dc fails, exit
// code 1 with the one line of the one-thread run and only text that bzip2 -dc
// also wrote. The blocks of size 1 and 9, one and hundreds of them, streams,
// marks by chance inside a block, a damaged CRC, a cut-off last block.
TEST(FilterTest, Bunzip2TableOnEveryThreadCount) {
    std::string listing = fixture(L"bunzip2-cases.txt");
    std::vector<std::string> names;
    for (size_t start = 0, end; (end = listing.find('\n', start)) != std::string::npos; start = end + 1)
        if (end > start) names.push_back(listing.substr(start, end - start));
    ASSERT_GE(names.size(), 10u);
    for (const std::string& name : names) {
        std::string packed = fixture(fromUtf8(name + ".bz2"));
        std::string expected = fixture(fromUtf8(name + ".out"));
        bool bzip2Fails = fixture(fromUtf8(name + ".status")) != "0\n";
        std::string oneThreadErrors;
        for (const wchar_t* threads : {L"1", L"2", L"8"}) {
            SCOPED_TRACE(name + ", threads " + toUtf8(threads));
            ASSERT_TRUE(SetEnvironmentVariableW(L"VEXAL1_BUNZIP2_THREADS", threads));
            Outcome run = runFilter("bunzip2", packed);
            SetEnvironmentVariableW(L"VEXAL1_BUNZIP2_THREADS", nullptr);
            ASSERT_TRUE(run.started);
            EXPECT_TRUE(run.ended);
            if (!bzip2Fails) {
                EXPECT_EQ(0u, run.exitCode) << run.errors;
                EXPECT_EQ("", run.errors);
                EXPECT_EQ(expected.size(), run.output.size());
                EXPECT_TRUE(expected == run.output);
                continue;
            }
            EXPECT_EQ(1u, run.exitCode);
            EXPECT_EQ("bunzip2: ", run.errors.substr(0, 9)) << run.errors;
            EXPECT_EQ(run.errors.size() - 1, run.errors.find('\n')) << run.errors;
            if (oneThreadErrors.empty()) oneThreadErrors = run.errors;
            EXPECT_EQ(oneThreadErrors, run.errors);
            size_t shorter = std::min(expected.size(), run.output.size());
            EXPECT_TRUE(expected.compare(0, shorter, run.output, 0, shorter) == 0);
        }
    }
}

// Both builds ship the 32-bit programs: a 64-bit process starts them as
// 32-bit children, as a 64-bit file manager does.
TEST(FilterTest, FiltersAre32BitPrograms) {
    BOOL selfWow64 = FALSE;
    IsWow64Process(GetCurrentProcess(), &selfWow64);
    for (const char* filter : filters) {
        SCOPED_TRACE(filter);
        DWORD type = 0xdeadbeef;
        EXPECT_TRUE(GetBinaryTypeW(filterProgram(filter).c_str(), &type));
        EXPECT_EQ((DWORD)SCS_32BIT_BINARY, type);

        // Standard input is a pipe held open here, so the child waits while it is looked at.
        os::HandleOrNull inputRead, inputWrite;
        ASSERT_TRUE(CreatePipe(inputRead.receive(), inputWrite.receive(), nullptr, 0));
        FilterProcess child;
        ASSERT_TRUE(child.start(filter, inputRead.get()));
        inputRead.reset();
        ASSERT_TRUE(child.output.start() && child.errors.start());
        BOOL childWow64 = 0xdeadbeef;
        EXPECT_TRUE(IsWow64Process(child.process.get(), &childWow64));
#ifdef _WIN64
        EXPECT_TRUE(childWow64);
#else
        EXPECT_EQ(selfWow64, childWow64);
#endif
        std::string packed = compress(filter, "through a pipe\n");
        DWORD written = 0;
        EXPECT_TRUE(WriteFile(inputWrite.get(), packed.data(), (DWORD)packed.size(), &written, nullptr));
        inputWrite.reset();
        DWORD exitCode;
        EXPECT_TRUE(child.finish(RunTimeout, exitCode));
        EXPECT_EQ(0u, exitCode);
        EXPECT_TRUE(child.output.finish(5000) && child.errors.finish(5000));
        EXPECT_EQ("through a pipe\n", child.output.bytes);
        EXPECT_EQ("", child.errors.bytes);
    }
}

}  // namespace
