// Reads the built DLL's file headers: a 32-bit x86 DLL that exports exactly
// the host's entry points under their plain names, imports only system DLLs
// (the runtime is linked in) and has no TLS directory (so that thread
// notifications can be switched off).
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "plugin_host.h"

namespace {

// The DLL's file, with every read checked against its size.
struct PeFile {
    std::string bytes;
    const IMAGE_NT_HEADERS* headers = nullptr;
    const IMAGE_SECTION_HEADER* sections = nullptr;

    bool holds(size_t offset, size_t size) const {
        return offset <= bytes.size() && size <= bytes.size() - offset;
    }
    template <typename T>
    const T* at(size_t offset) const {
        return holds(offset, sizeof(T)) ? (const T*)(bytes.data() + offset) : nullptr;
    }

    // Finds the headers; false when the file is not a PE file.
    bool parse() {
        const IMAGE_DOS_HEADER* dos = at<IMAGE_DOS_HEADER>(0);
        if (!dos || dos->e_magic != IMAGE_DOS_SIGNATURE) return false;
        headers = at<IMAGE_NT_HEADERS>(dos->e_lfanew);
        if (!headers || headers->Signature != IMAGE_NT_SIGNATURE) return false;
        size_t sectionsAt = dos->e_lfanew + offsetof(IMAGE_NT_HEADERS, OptionalHeader) +
                            headers->FileHeader.SizeOfOptionalHeader;
        WORD count = headers->FileHeader.NumberOfSections;
        if (!holds(sectionsAt, count * sizeof(IMAGE_SECTION_HEADER))) return false;
        sections = (const IMAGE_SECTION_HEADER*)(bytes.data() + sectionsAt);
        return true;
    }

    const IMAGE_DATA_DIRECTORY& directory(int index) const {
        return headers->OptionalHeader.DataDirectory[index];
    }

    // The file offset of an address relative to the image, or SIZE_MAX when no
    // section's file data holds it.
    size_t offsetOf(DWORD rva) const {
        for (WORD i = 0; i < headers->FileHeader.NumberOfSections; ++i) {
            const IMAGE_SECTION_HEADER& section = sections[i];
            DWORD size = std::min(section.SizeOfRawData, section.Misc.VirtualSize);
            if (rva >= section.VirtualAddress && rva - section.VirtualAddress < size)
                return section.PointerToRawData + (rva - section.VirtualAddress);
        }
        return SIZE_MAX;
    }
    template <typename T>
    const T* atRva(DWORD rva) const {
        size_t offset = offsetOf(rva);
        return offset == SIZE_MAX ? nullptr : at<T>(offset);
    }
    // A terminated narrow string at an address, or "<bad>" when it runs off the file.
    std::string textAt(DWORD rva) const {
        size_t offset = offsetOf(rva);
        if (offset == SIZE_MAX) return "<bad>";
        size_t end = bytes.find('\0', offset);
        return end == std::string::npos ? "<bad>" : bytes.substr(offset, end - offset);
    }
    bool isCode(DWORD rva) const {
        for (WORD i = 0; i < headers->FileHeader.NumberOfSections; ++i) {
            const IMAGE_SECTION_HEADER& section = sections[i];
            if (rva >= section.VirtualAddress &&
                rva - section.VirtualAddress < section.Misc.VirtualSize)
                return (section.Characteristics & IMAGE_SCN_MEM_EXECUTE) != 0;
        }
        return false;
    }
};

std::string lowerCase(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = c - 'A' + 'a';
    return text;
}

bool startsWith(const std::string& text, const char* prefix) {
    return text.compare(0, strlen(prefix), prefix) == 0;
}

struct PeTablesTest : ::testing::Test {
    PeFile file;

    void SetUp() override {
        file.bytes = readFileBytes(pluginPath());
        ASSERT_FALSE(file.bytes.empty()) << toUtf8(pluginPath());
        ASSERT_TRUE(file.parse()) << "not a PE file";
    }
};

// The test program is built for the same machine as the DLL it reads, so the
// platform's own header layout is the DLL's.
TEST_F(PeTablesTest, IsADllForThisMachine) {
    const IMAGE_FILE_HEADER& header = file.headers->FileHeader;
    EXPECT_TRUE(header.Characteristics & IMAGE_FILE_DLL);
#ifdef _WIN64
    EXPECT_EQ(header.Machine, IMAGE_FILE_MACHINE_AMD64);
    EXPECT_EQ(file.headers->OptionalHeader.Magic, IMAGE_NT_OPTIONAL_HDR64_MAGIC);
#else
    EXPECT_EQ(header.Machine, IMAGE_FILE_MACHINE_I386);
    EXPECT_TRUE(header.Characteristics & IMAGE_FILE_32BIT_MACHINE);
    EXPECT_EQ(file.headers->OptionalHeader.Magic, IMAGE_NT_OPTIONAL_HDR32_MAGIC);
#endif
    EXPECT_TRUE(file.isCode(file.headers->OptionalHeader.AddressOfEntryPoint));
}

TEST_F(PeTablesTest, ExportsExactlyTheEntryPointsUndecorated) {
    const IMAGE_DATA_DIRECTORY& directory = file.directory(IMAGE_DIRECTORY_ENTRY_EXPORT);
    const IMAGE_EXPORT_DIRECTORY* exports = file.atRva<IMAGE_EXPORT_DIRECTORY>(directory.VirtualAddress);
    ASSERT_NE(exports, nullptr) << "no export directory";
#ifdef _WIN64
    EXPECT_EQ(lowerCase(file.textAt(exports->Name)), "vexal1.wfx64");
#else
    EXPECT_EQ(lowerCase(file.textAt(exports->Name)), "vexal1.wfx");
#endif

    // The name table is sorted, and every name maps through its ordinal to code
    // of the DLL (not a forwarder into another DLL).
    const DWORD* names = file.atRva<DWORD>(exports->AddressOfNames);
    const WORD* ordinals = file.atRva<WORD>(exports->AddressOfNameOrdinals);
    const DWORD* functions = file.atRva<DWORD>(exports->AddressOfFunctions);
    ASSERT_TRUE(names && ordinals && functions);
    ASSERT_TRUE(file.holds(file.offsetOf(exports->AddressOfNames), exports->NumberOfNames * 4));
    ASSERT_TRUE(file.holds(file.offsetOf(exports->AddressOfNameOrdinals), exports->NumberOfNames * 2));
    ASSERT_TRUE(file.holds(file.offsetOf(exports->AddressOfFunctions), exports->NumberOfFunctions * 4));
    std::vector<std::string> exported;
    for (DWORD i = 0; i < exports->NumberOfNames; ++i) {
        std::string name = file.textAt(names[i]);
        SCOPED_TRACE(name);
        exported.push_back(name);
        ASSERT_LT(ordinals[i], exports->NumberOfFunctions);
        DWORD function = functions[ordinals[i]];
        EXPECT_TRUE(file.isCode(function));
    }
    const std::vector<std::string> expected = {
        "FsContentGetDefaultView", "FsContentGetDefaultViewW", "FsContentGetSupportedField",
        "FsContentGetSupportedFieldFlags", "FsContentGetValue", "FsContentGetValueW", "FsContentPluginUnloading",
        "FsContentStopGetValue", "FsContentStopGetValueW", "FsExecuteFile", "FsExecuteFileW", "FsFindClose", "FsFindFirst", "FsFindFirstW", "FsFindNext", "FsFindNextW",
        "FsGetDefRootName", "FsGetFile", "FsGetFileW", "FsGetPreviewBitmap", "FsGetPreviewBitmapW", "FsInit", "FsInitW", "FsSetDefaultParams"};
    EXPECT_EQ(exported, expected);
    // Nothing is exported by ordinal alone.
    EXPECT_EQ(exports->NumberOfFunctions, expected.size());
}

TEST_F(PeTablesTest, ImportsOnlySystemDlls) {
    // The runtime is linked in: a user installs the one file. comdlg32 has
    // the open-file dialog for a catalog file.
    const char* const systemDlls[] = {"kernel32.dll", "user32.dll",  "gdi32.dll",
                                      "advapi32.dll", "shell32.dll", "shlwapi.dll",
                                      "msvcrt.dll",   "ntdll.dll",   "ole32.dll",
                                      "comdlg32.dll"};
    const IMAGE_DATA_DIRECTORY& directory = file.directory(IMAGE_DIRECTORY_ENTRY_IMPORT);
    ASSERT_NE(directory.VirtualAddress, 0u) << "no import directory";
    std::vector<std::string> imported;
    for (DWORD at = directory.VirtualAddress;; at += sizeof(IMAGE_IMPORT_DESCRIPTOR)) {
        const IMAGE_IMPORT_DESCRIPTOR* descriptor = file.atRva<IMAGE_IMPORT_DESCRIPTOR>(at);
        ASSERT_NE(descriptor, nullptr) << "import directory runs off the file";
        if (descriptor->Name == 0) break;
        imported.push_back(lowerCase(file.textAt(descriptor->Name)));
    }
    EXPECT_FALSE(imported.empty());
    for (const std::string& name : imported) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(startsWith(name, "libgcc") || startsWith(name, "libstdc++") ||
                     startsWith(name, "libwinpthread"))
            << "a runtime DLL the user would have to install";
        EXPECT_TRUE(std::find(std::begin(systemDlls), std::end(systemDlls), name) !=
                    std::end(systemDlls))
            << "not a system DLL";
    }
    // Nothing loaded behind the import table's back either.
    EXPECT_EQ(file.directory(IMAGE_DIRECTORY_ENTRY_DELAY_IMPORT).Size, 0u);
}

TEST_F(PeTablesTest, HasNoTlsDirectory) {
    // With a TLS directory DisableThreadLibraryCalls fails and every thread of
    // the host would reach DllMain.
    const IMAGE_DATA_DIRECTORY& tls = file.directory(IMAGE_DIRECTORY_ENTRY_TLS);
    EXPECT_EQ(tls.VirtualAddress, 0u);
    EXPECT_EQ(tls.Size, 0u);
}

}  // namespace
