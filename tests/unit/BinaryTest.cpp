// Holds the built DLL and its .def against the one function table.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "BtSlots.h"
#include "Edition.h"
#include "TestFiles.h"

namespace {

// Gives the table's names in byte order, copied from the SLOT_COUNT entries of slotNames. Both the
// .def listing and the image's export name table are checked against this order.
std::vector<std::string> TableSorted()
{
    std::vector<std::string> names(slotNames, slotNames + SLOT_COUNT);
    // std::sort on std::string compares char values, so uppercase letters sort before lowercase
    // ones. That matches the byte order the loader expects in an export name pointer table.
    std::sort(names.begin(), names.end());
    return names;
}

std::wstring LibraryPath()
{
    return ProgramDirectory() + L"\\Vornel.dll";
}

// Vornel.dll mapped as an image, without running its entry point.
class VornelImage : public testing::Test {
protected:
    void SetUp() override
    {
        // DONT_RESOLVE_DLL_REFERENCES maps the image without calling its entry point or loading
        // its imports. The headers and tables can then be read in place at their RVAs.
        image = LoadLibraryExW(LibraryPath().c_str(), nullptr, DONT_RESOLVE_DLL_REFERENCES);
        ASSERT_NE(image, nullptr);
        base = reinterpret_cast<const BYTE*>(image);
        auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
        // e_lfanew is the offset of the NT headers from the start of the image, and a mapped image
        // keeps it relative to base.
        nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    }
    void TearDown() override { FreeLibrary(image); }

    const IMAGE_DATA_DIRECTORY& Directory(int entry) const
    {
        return nt->OptionalHeader.DataDirectory[entry];
    }
    // Turns a relative virtual address into a pointer within the mapped image. Nothing checks the
    // range, so the rva must come from this image's own headers or tables.
    template <typename T>
    const T* At(DWORD rva) const
    {
        return reinterpret_cast<const T*>(base + rva);
    }

    HMODULE image = nullptr;
    const BYTE* base = nullptr;
    const IMAGE_NT_HEADERS* nt = nullptr;  // of this edition's width
};

}  // namespace

TEST(DefFile, ListsTheTableAlphabeticallyWithOrdinalsOneToEighteen)
{
    std::ifstream def(VORNEL_DEF_FILE);
    ASSERT_TRUE(def) << VORNEL_DEF_FILE;
    std::string line;
    // Skips every line up to and including the first one containing EXPORTS, so lines such as
    // LIBRARY are not taken for names.
    while (std::getline(def, line) && line.find("EXPORTS") == std::string::npos) {
    }
    std::vector<std::string> names;
    int expectedOrdinal = 1;
    while (std::getline(def, line)) {
        std::istringstream fields(line);
        std::string name, ordinal, extra;
        // Blank lines are skipped and do not advance expectedOrdinal. Each other line must be
        // exactly a name and "@n", with n counting up from 1; for example, the third name listed
        // must carry "@3".
        if (!(fields >> name))
            continue;
        fields >> ordinal;
        EXPECT_EQ(ordinal, "@" + std::to_string(expectedOrdinal++)) << line;
        EXPECT_FALSE(fields >> extra) << "unexpected in: " << line;
        names.push_back(name);
    }
    // Comparing the listed order with the sorted table makes ordinal order and alphabetical order
    // the same thing.
    EXPECT_EQ(names, TableSorted());
}

TEST_F(VornelImage, IsBuiltForThisEdition)
{
    EXPECT_EQ(nt->FileHeader.Machine, ownMachine);
}

TEST_F(VornelImage, ExportsExactlyTheTableByNameInAlphabeticalOrdinals)
{
    const IMAGE_DATA_DIRECTORY& dir = Directory(IMAGE_DIRECTORY_ENTRY_EXPORT);
    auto* exports = At<IMAGE_EXPORT_DIRECTORY>(dir.VirtualAddress);
    // Base 1 makes an unbiased index plus Base equal the exported ordinal. The loop then requires
    // the i-th name alphabetically to map to ordinal i+1, so index 0 gives ordinal 1.
    EXPECT_EQ(exports->Base, 1u);
    ASSERT_EQ(exports->NumberOfFunctions, DWORD(SLOT_COUNT));
    ASSERT_EQ(exports->NumberOfNames, DWORD(SLOT_COUNT));
    auto* names = At<DWORD>(exports->AddressOfNames);
    auto* ordinals = At<WORD>(exports->AddressOfNameOrdinals);
    auto* functions = At<DWORD>(exports->AddressOfFunctions);
    const std::vector<std::string> expected = TableSorted();
    for (int i = 0; i < SLOT_COUNT; ++i) {
        // names[i] is an RVA to a NUL-terminated name, compared with the expected std::string by
        // content.
        EXPECT_EQ(At<char>(names[i]), expected[i]);
        EXPECT_EQ(ordinals[i] + exports->Base, DWORD(i + 1)) << expected[i];
        // A function address inside the export directory would be a forwarder.
        const DWORD rva = functions[ordinals[i]];
        EXPECT_FALSE(rva >= dir.VirtualAddress && rva < dir.VirtualAddress + dir.Size) << expected[i];
    }
}

TEST_F(VornelImage, ImportsOnlyKernel32AndMsvcrt)
{
    std::set<std::string> modules;
    const IMAGE_DATA_DIRECTORY& dir = Directory(IMAGE_DIRECTORY_ENTRY_IMPORT);
    // The descriptor array ends with an all-zero entry, detected here by a zero Name. Names are
    // lowercased so that a module name in any letter case matches.
    for (auto* entry = At<IMAGE_IMPORT_DESCRIPTOR>(dir.VirtualAddress); entry->Name; ++entry) {
        std::string name = At<char>(entry->Name);
        std::transform(name.begin(), name.end(), name.begin(), ::tolower);
        modules.insert(name);
    }
    EXPECT_EQ(modules, (std::set<std::string>{"kernel32.dll", "msvcrt.dll"}));
    // A delay-load directory would pull in modules that the regular import table does not list.
    EXPECT_EQ(Directory(IMAGE_DIRECTORY_ENTRY_DELAY_IMPORT).Size, 0u);
}

// The library's own code on the C runtime, and nothing that runs in the
// host's threads: an image without thread-local storage has no callback
// that the loader runs at each thread's start and end, and only such an
// image may decline the loader's thread notifications.
TEST_F(VornelImage, IsLeanAndRunsNothingInTheHostsThreads)
{
    WIN32_FILE_ATTRIBUTE_DATA file;
    ASSERT_TRUE(GetFileAttributesExW(LibraryPath().c_str(), GetFileExInfoStandard, &file));
    // The high half must be zero and the low half below 65536, so the file must be under 64 KiB.
    EXPECT_EQ(file.nFileSizeHigh, 0u);
    EXPECT_LT(file.nFileSizeLow, 64u * 1024) << "bytes";
    EXPECT_EQ(Directory(IMAGE_DIRECTORY_ENTRY_TLS).VirtualAddress, 0u) << "thread-local storage and its callbacks";
}

// The release build and the capture build, which must change nothing for
// the host but the time: neither takes the loader's thread notifications.
class BuildImage : public testing::TestWithParam<const wchar_t*> {};

TEST_P(BuildImage, TakesNoThreadNotifications)
{
    // Loads each build by its own path, since the VornelImage fixture only maps the release DLL.
    const std::wstring path = ProgramDirectory() + L"\\" + GetParam();
    const HMODULE image = LoadLibraryExW(path.c_str(), nullptr, DONT_RESOLVE_DLL_REFERENCES);
    ASSERT_NE(image, nullptr);
    const auto* base = reinterpret_cast<const BYTE*>(image);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(
        base + reinterpret_cast<const IMAGE_DOS_HEADER*>(base)->e_lfanew);
    const IMAGE_DATA_DIRECTORY* directories = nt->OptionalHeader.DataDirectory;
    EXPECT_EQ(directories[IMAGE_DIRECTORY_ENTRY_TLS].VirtualAddress, 0u) << "thread-local storage and its callbacks";
    // Declined at attach, which an image can only do by importing the call.
    bool declines = false;
    const DWORD imports = directories[IMAGE_DIRECTORY_ENTRY_IMPORT].VirtualAddress;
    // Scans every imported module, not just kernel32, through OriginalFirstThunk, which holds
    // hint/name RVAs. Entries imported by ordinal carry no name and are skipped.
    for (auto* entry = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + imports); entry->Name; ++entry)
        for (auto* thunk = reinterpret_cast<const IMAGE_THUNK_DATA*>(base + entry->OriginalFirstThunk);
             thunk->u1.AddressOfData; ++thunk)
            if (!IMAGE_SNAP_BY_ORDINAL(thunk->u1.Ordinal))
                declines = declines || strcmp(reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(
                                                  base + thunk->u1.AddressOfData)->Name,
                                              "DisableThreadLibraryCalls") == 0;
    EXPECT_TRUE(declines) << "DisableThreadLibraryCalls";
    FreeLibrary(image);
}

INSTANTIATE_TEST_SUITE_P(Builds, BuildImage, testing::Values(L"Vornel.dll", L"capture\\Vornel.dll"),
                         [](const testing::TestParamInfo<const wchar_t*>& info) {
                             // Index 0 is the release DLL and index 1 the capture build, which
                             // gives test names ending in Release and Capture instead of bare
                             // indices.
                             return std::string(info.index == 0 ? "Release" : "Capture");
                         });

TEST(VersionResource, NamesTheLibraryAndItsVersion)
{
    const std::wstring path = LibraryPath();
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
    ASSERT_GT(size, 0u);
    std::vector<BYTE> info(size);
    ASSERT_TRUE(GetFileVersionInfoW(path.c_str(), 0, size, info.data()));

    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
    // Each half packs two 16-bit fields. MS 0x00010000 is major 1, minor 0, and LS 0x00000001 is
    // build 0, revision 1, giving 1.0.0.1.
    EXPECT_EQ(fixed->dwFileVersionMS, 0x00010000u);
    EXPECT_EQ(fixed->dwFileVersionLS, 0x00000001u);
    EXPECT_EQ(fixed->dwProductVersionMS, 0x00010000u);
    EXPECT_EQ(fixed->dwProductVersionLS, 0x00000001u);

    const struct {
        const wchar_t* field;
        std::wstring expected;
    } strings[] = {{L"FileVersion", L"1.0.0.1"},
                   {L"ProductVersion", L"1.0.0.1"},
                   {L"InternalName", L"Vornel"},
                   {L"OriginalFilename", L"Vornel.dll"}};
    for (const auto& s : strings) {
        wchar_t* value = nullptr;
        // 040904B0 selects the string table for language 0x0409 and code page 0x04B0, which is
        // 1200. A resource built with another language or code page fails this query.
        const std::wstring key = std::wstring(L"\\StringFileInfo\\040904B0\\") + s.field;
        ASSERT_TRUE(VerQueryValueW(info.data(), key.c_str(), reinterpret_cast<void**>(&value), &length));
        EXPECT_EQ(std::wstring(value), s.expected);
    }
}
