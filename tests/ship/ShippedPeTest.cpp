// Every PE the kit ships for this edition carries the exploit mitigations a
// hardened Windows estate asks of it, read from the image's own headers, and
// a version resource that tells support what it is.
#include <gtest/gtest.h>
#include <windows.h>

#include <set>
#include <string>
#include <vector>

#include "TestFiles.h"

namespace {

// Guard fields of the load configuration, past what MinGW's headers know,
// at their offsets in this edition's layout.
#ifdef _WIN64  // x64's and ARM64's layout
constexpr size_t guardTableOffset = 128, guardCountOffset = 136, guardFlagsOffset = 144;
#else
constexpr size_t guardTableOffset = 80, guardCountOffset = 84, guardFlagsOffset = 88;
#endif
constexpr DWORD guardInstrumented = 0x100;      // IMAGE_GUARD_CF_INSTRUMENTED
constexpr DWORD guardTablePresent = 0x400;      // IMAGE_GUARD_CF_FUNCTION_TABLE_PRESENT
constexpr DWORD guardStrideShift = 28;          // IMAGE_GUARD_CF_FUNCTION_TABLE_SIZE_SHIFT
constexpr DWORD debugTypeExCharacteristics = 20;  // IMAGE_DEBUG_TYPE_EX_DLLCHARACTERISTICS
constexpr DWORD exCetCompatible = 0x1;          // IMAGE_DLLCHARACTERISTICS_EX_CET_COMPAT

// A PE file mapped as an image, without running or binding anything of it.
class MappedImage {
public:
    explicit MappedImage(const std::wstring& path)
        : module(LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_IMAGE_RESOURCE))
    {
        // The handle of a resource mapping carries a tag in its low bits.
        base = reinterpret_cast<const BYTE*>(reinterpret_cast<uintptr_t>(module) & ~uintptr_t(3));
        if (base)
            nt = At<IMAGE_NT_HEADERS>(reinterpret_cast<const IMAGE_DOS_HEADER*>(base)->e_lfanew);
    }
    ~MappedImage()
    {
        if (module)
            FreeLibrary(module);
    }
    MappedImage(const MappedImage&) = delete;
    MappedImage& operator=(const MappedImage&) = delete;

    bool Mapped() const { return nt != nullptr; }
    WORD Characteristics() const { return nt->OptionalHeader.DllCharacteristics; }
    const IMAGE_DATA_DIRECTORY& Directory(int entry) const { return nt->OptionalHeader.DataDirectory[entry]; }
    template <typename T>
    const T* At(size_t rva) const
    {
        return reinterpret_cast<const T*>(base + rva);
    }
    // A field of the load configuration, or 0 where it is too short to have it.
    template <typename T>
    T LoadConfigField(size_t offset) const
    {
        const IMAGE_DATA_DIRECTORY& config = Directory(IMAGE_DIRECTORY_ENTRY_LOAD_CONFIG);
        if (!config.VirtualAddress || config.Size < offset + sizeof(T) ||
            *At<DWORD>(config.VirtualAddress) < offset + sizeof(T))
            return 0;
        return *At<T>(config.VirtualAddress + offset);
    }
    DWORD GuardFlags() const { return LoadConfigField<DWORD>(guardFlagsOffset); }

    // The RVAs in the guard's table of valid indirect-call targets.
    std::set<DWORD> GuardTargets() const
    {
        std::set<DWORD> targets;
        const uintptr_t table = LoadConfigField<uintptr_t>(guardTableOffset);
        const uintptr_t count = LoadConfigField<uintptr_t>(guardCountOffset);
        const size_t stride = sizeof(DWORD) + (GuardFlags() >> guardStrideShift);
        const auto* entry = reinterpret_cast<const BYTE*>(table - nt->OptionalHeader.ImageBase + base);
        for (uintptr_t i = 0; table && i < count; ++i, entry += stride)
            targets.insert(*reinterpret_cast<const DWORD*>(entry));
        return targets;
    }

    bool CetCompatible() const
    {
        const IMAGE_DATA_DIRECTORY& debug = Directory(IMAGE_DIRECTORY_ENTRY_DEBUG);
        const auto* entries = At<IMAGE_DEBUG_DIRECTORY>(debug.VirtualAddress);
        for (size_t i = 0; debug.VirtualAddress && i < debug.Size / sizeof *entries; ++i)
            if (entries[i].Type == debugTypeExCharacteristics && entries[i].AddressOfRawData)
                return *At<DWORD>(entries[i].AddressOfRawData) & exCetCompatible;
        return false;
    }

    std::vector<DWORD> ExportedFunctions() const
    {
        const IMAGE_DATA_DIRECTORY& exports = Directory(IMAGE_DIRECTORY_ENTRY_EXPORT);
        if (!exports.VirtualAddress)
            return {};
        const auto* directory = At<IMAGE_EXPORT_DIRECTORY>(exports.VirtualAddress);
        const DWORD* functions = At<DWORD>(directory->AddressOfFunctions);
        return std::vector<DWORD>(functions, functions + directory->NumberOfFunctions);
    }

    // Export names with their ordinals, "name@ordinal", in name order.
    std::vector<std::string> ExportNames() const
    {
        const IMAGE_DATA_DIRECTORY& exports = Directory(IMAGE_DIRECTORY_ENTRY_EXPORT);
        if (!exports.VirtualAddress)
            return {};
        const auto* directory = At<IMAGE_EXPORT_DIRECTORY>(exports.VirtualAddress);
        const DWORD* names = At<DWORD>(directory->AddressOfNames);
        const WORD* ordinals = At<WORD>(directory->AddressOfNameOrdinals);
        std::vector<std::string> named;
        for (DWORD i = 0; i < directory->NumberOfNames; ++i)
            named.push_back(std::string(At<char>(names[i])) + "@" + std::to_string(directory->Base + ordinals[i]));
        return named;
    }

    std::vector<std::string> ImportedModules() const
    {
        const IMAGE_DATA_DIRECTORY& imports = Directory(IMAGE_DIRECTORY_ENTRY_IMPORT);
        std::vector<std::string> modules;
        for (const auto* entry = At<IMAGE_IMPORT_DESCRIPTOR>(imports.VirtualAddress);
             imports.VirtualAddress && entry->Name; ++entry)
            modules.push_back(At<char>(entry->Name));
        return modules;
    }

private:
    HMODULE module;
    const BYTE* base = nullptr;
    const IMAGE_NT_HEADERS* nt = nullptr;
};

// The PEs of this edition in the staged kit, or none where it is not staged.
std::vector<std::wstring> ShippedPes()
{
    const std::wstring kit = Widen(KIT_STAGE);
    std::vector<std::wstring> files;
    for (const std::wstring& folder : {kit + L"\\bin\\" EDITION_W, kit + L"\\bin\\" EDITION_W L"\\checked",
                                       kit + L"\\bin\\" EDITION_W L"\\capture", kit + L"\\demo\\" EDITION_W}) {
        WIN32_FIND_DATAW entry;
        const HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &entry);
        if (find == INVALID_HANDLE_VALUE)
            continue;
        do {
            const std::wstring name = entry.cFileName;
            const std::wstring kind = name.size() > 4 ? name.substr(name.size() - 4) : L"";
            if (_wcsicmp(kind.c_str(), L".dll") == 0 || _wcsicmp(kind.c_str(), L".exe") == 0)
                files.push_back(folder + L"\\" + name);
        } while (FindNextFileW(find, &entry));
        FindClose(find);
    }
    return files;
}

// The staged PEs; where there are none, the test says it did not run.
std::vector<std::wstring> StagedPes()
{
    const std::vector<std::wstring> files = ShippedPes();
    if (files.empty())
        printf("not run: no kit staged at %s; make dist stages it\n", KIT_STAGE);
    return files;
}

std::string Narrow(const std::wstring& ascii)
{
    return std::string(ascii.begin(), ascii.end());
}

}  // namespace

TEST(ShippedPe, CarriesEveryMitigation)
{
    const std::vector<std::wstring> files = StagedPes();
    if (files.empty())
        return;
    // The library, its checked and capture builds, the simulated backend, the
    // three tools; the demo, with the library and the backend beside it.
    EXPECT_EQ(files.size(), 10u);
    for (const std::wstring& file : files) {
        SCOPED_TRACE(Narrow(file));
        const MappedImage image(file);
        ASSERT_TRUE(image.Mapped());
        const WORD marks = image.Characteristics();
        EXPECT_TRUE(marks & IMAGE_DLLCHARACTERISTICS_DYNAMIC_BASE) << "ASLR";
        EXPECT_NE(image.Directory(IMAGE_DIRECTORY_ENTRY_BASERELOC).Size, 0u) << "relocations for ASLR";
        EXPECT_TRUE(marks & IMAGE_DLLCHARACTERISTICS_NX_COMPAT) << "NX";
#ifdef _WIN64
        EXPECT_TRUE(marks & IMAGE_DLLCHARACTERISTICS_HIGH_ENTROPY_VA) << "high-entropy ASLR";
#else
        EXPECT_TRUE(marks & IMAGE_DLLCHARACTERISTICS_NO_SEH) << "NO_SEH";
#endif
        EXPECT_TRUE(marks & IMAGE_DLLCHARACTERISTICS_GUARD_CF) << "Control Flow Guard";
        EXPECT_EQ(image.GuardFlags() & (guardInstrumented | guardTablePresent), guardInstrumented | guardTablePresent)
            << "guard flags " << std::hex << image.GuardFlags();
        EXPECT_FALSE(image.GuardTargets().empty()) << "guard function table";
#if !defined(__aarch64__)  // CET shadow stacks are x86's and x64's
        EXPECT_TRUE(image.CetCompatible()) << "CET shadow-stack compatibility";
#endif
    }
}

// A host that enforces the guard calls a DLL's exports through the pointers
// GetProcAddress gives: each must be a valid target, stubs included.
TEST(ShippedPe, ListsEveryExportAsAGuardTarget)
{
    for (const std::wstring& file : StagedPes()) {
        SCOPED_TRACE(Narrow(file));
        const MappedImage image(file);
        ASSERT_TRUE(image.Mapped());
        const std::set<DWORD> targets = image.GuardTargets();
        for (DWORD function : image.ExportedFunctions())
            EXPECT_EQ(targets.count(function), 1u) << "export at RVA " << std::hex << function;
    }
}

TEST(ShippedPe, CarriesTheKitsVersion)
{
    for (const std::wstring& file : StagedPes()) {
        SCOPED_TRACE(Narrow(file));
        std::vector<BYTE> version(GetFileVersionInfoSizeW(file.c_str(), nullptr));
        ASSERT_FALSE(version.empty()) << "no version resource";
        ASSERT_TRUE(GetFileVersionInfoW(file.c_str(), 0, DWORD(version.size()), version.data()));
        VS_FIXEDFILEINFO* fixed = nullptr;
        UINT length = 0;
        ASSERT_TRUE(VerQueryValueW(version.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
        EXPECT_EQ(fixed->dwFileVersionMS, DWORD(MAKELONG(0, 1))) << "file version 1.0";
        EXPECT_EQ(fixed->dwFileVersionLS, DWORD(MAKELONG(1, 0))) << "file version .0.1";
    }
}

// What a file's version resource says in its string table, in US English.
std::wstring VersionString(const std::vector<BYTE>& version, const wchar_t* name)
{
    wchar_t* text = nullptr;
    UINT length = 0;
    const std::wstring path = std::wstring(L"\\StringFileInfo\\040904B0\\") + name;
    if (!VerQueryValueW(version.data(), path.c_str(), reinterpret_cast<void**>(&text), &length))
        return L"";
    return text;
}

// The checked and capture builds are the release library to the loader, and
// each says what it is.
struct DeveloperBuild {
    const wchar_t* folder;
    const wchar_t* description;  // in FileDescription
    const wchar_t* special;      // in SpecialBuild
};

class ShippedBuild : public testing::TestWithParam<DeveloperBuild> {};

TEST_P(ShippedBuild, IsTheLibraryAndSaysWhatItIs)
{
    const std::wstring bin = Widen(KIT_STAGE) + L"\\bin\\" EDITION_W;
    if (StagedPes().empty())
        return;
    const std::wstring file = bin + L"\\" + GetParam().folder + L"\\Vornel.dll";
    const MappedImage release(bin + L"\\Vornel.dll");
    const MappedImage build(file);
    ASSERT_TRUE(release.Mapped());
    ASSERT_TRUE(build.Mapped());
    EXPECT_EQ(build.ExportNames(), release.ExportNames()) << "the same names, in ordinal order";
    EXPECT_EQ(build.ImportedModules(), release.ImportedModules());

    std::vector<BYTE> version(GetFileVersionInfoSizeW(file.c_str(), nullptr));
    ASSERT_TRUE(GetFileVersionInfoW(file.c_str(), 0, DWORD(version.size()), version.data()));
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(version.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
    EXPECT_TRUE(fixed->dwFileFlags & VS_FF_SPECIALBUILD);
    EXPECT_NE(VersionString(version, L"FileDescription").find(GetParam().description), std::wstring::npos);
    EXPECT_NE(VersionString(version, L"SpecialBuild").find(GetParam().special), std::wstring::npos);
    EXPECT_EQ(VersionString(version, L"OriginalFilename"), L"Vornel.dll");
}

INSTANTIATE_TEST_SUITE_P(Builds, ShippedBuild,
                         testing::Values(DeveloperBuild{L"checked", L"checked build", L"Checked"},
                                         DeveloperBuild{L"capture", L"capture build", L"Capture"}),
                         [](const testing::TestParamInfo<DeveloperBuild>& info) {
                             return std::string(info.param.folder, info.param.folder + wcslen(info.param.folder));
                         });
