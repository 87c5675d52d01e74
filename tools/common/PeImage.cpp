/*
 * Reads a PE file into memory and takes from it the machine, whether it is a DLL, and the names in
 * its import directory, without loading it. ReadAt checks each fixed-size read against the file's
 * end. FileOffset maps RVAs through the section table. ReadPe stops at the first header it cannot
 * read and returns what it has found so far.
 */
#include "PeImage.h"

#include <cstddef>
#include <cstring>

namespace {

template <typename T>
bool ReadAt(const std::vector<char>& file, size_t offset, T& value)
{
    // Testing the remaining size by subtraction keeps offset plus size from overflowing; an offset
    // of SIZE_MAX, which FileOffset gives for a miss, fails here.
    if (offset > file.size() || file.size() - offset < sizeof value)
        return false;
    memcpy(&value, file.data() + offset, sizeof value);
    return true;
}

// The file offset of an RVA, through the section table.
size_t FileOffset(const std::vector<IMAGE_SECTION_HEADER>& sections, DWORD rva)
{
    // An RVA that falls in no section's raw data gives SIZE_MAX, which ReadAt and TextAt then
    // treat as past the end.
    for (const IMAGE_SECTION_HEADER& section : sections)
        if (rva >= section.VirtualAddress && rva < section.VirtualAddress + section.SizeOfRawData)
            return rva - section.VirtualAddress + section.PointerToRawData;
    return SIZE_MAX;
}

std::string TextAt(const std::vector<char>& file, size_t offset)
{
    std::string text;
    // Stops at the terminator, at the file's end or at MAX_PATH bytes, so a name with no
    // terminator cannot run on.
    while (offset < file.size() && file[offset] && text.size() < MAX_PATH)
        text += file[offset++];
    return text;
}

// The whole file, or nothing where it cannot be read.
std::vector<char> Contents(const std::wstring& path)
{
    HANDLE handle = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    std::vector<char> file;
    LARGE_INTEGER size;
    DWORD got = 0;
    // A file of 1 GiB or more is not read, and a read that comes back short clears the buffer;
    // either way the caller gets an empty vector, which every ReadAt rejects.
    if (handle != INVALID_HANDLE_VALUE && GetFileSizeEx(handle, &size) && size.QuadPart < (1 << 30)) {
        file.resize(size_t(size.QuadPart));
        if (!ReadFile(handle, file.data(), DWORD(file.size()), &got, nullptr) || got != file.size())
            file.clear();
    }
    if (handle != INVALID_HANDLE_VALUE)
        CloseHandle(handle);
    return file;
}

}  // namespace

PeFacts ReadPe(const std::wstring& path)
{
    PeFacts facts;
    WIN32_FILE_ATTRIBUTE_DATA data;
    // Set from the attributes, apart from the read, so a zero-byte file can be told from one that
    // cannot be opened.
    facts.empty = GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data) &&
                  !(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && !data.nFileSizeHigh && !data.nFileSizeLow;
    const std::vector<char> file = Contents(path);
    IMAGE_DOS_HEADER dos;
    DWORD signature;
    IMAGE_FILE_HEADER header;
    // The NT signature sits at e_lfanew and the file header follows its 4 bytes; a failure here
    // leaves readable false.
    if (!ReadAt(file, 0, dos) || dos.e_magic != IMAGE_DOS_SIGNATURE || !ReadAt(file, dos.e_lfanew, signature) ||
        signature != IMAGE_NT_SIGNATURE || !ReadAt(file, dos.e_lfanew + 4, header))
        return facts;
    facts.readable = true;
    facts.machine = header.Machine;
    facts.dll = (header.Characteristics & IMAGE_FILE_DLL) != 0;

    // The optional header follows the file header, and the section table follows after
    // SizeOfOptionalHeader bytes, whichever kind of optional header it is.
    const size_t optional = dos.e_lfanew + 4 + sizeof header;
    std::vector<IMAGE_SECTION_HEADER> sections(header.NumberOfSections);
    for (size_t i = 0; i < sections.size(); ++i)
        if (!ReadAt(file, optional + header.SizeOfOptionalHeader + i * sizeof(IMAGE_SECTION_HEADER), sections[i]))
            return facts;
    // The data directories sit at different places in PE32 and PE32+.
    WORD magic = 0;
    // A magic that cannot be read stays 0, which selects the PE32 offset.
    ReadAt(file, optional, magic);
    const size_t directories = optional + (magic == IMAGE_NT_OPTIONAL_HDR64_MAGIC
                                               ? offsetof(IMAGE_OPTIONAL_HEADER64, DataDirectory)
                                               : offsetof(IMAGE_OPTIONAL_HEADER32, DataDirectory));
    IMAGE_DATA_DIRECTORY imports;
    if (!ReadAt(file, directories + IMAGE_DIRECTORY_ENTRY_IMPORT * sizeof imports, imports) || !imports.Size)
        return facts;
    size_t entry = FileOffset(sections, imports.VirtualAddress);
    IMAGE_IMPORT_DESCRIPTOR descriptor;
    // The descriptors run until one has a Name of 0, which ends the table, or until a read goes
    // past the file's end.
    while (ReadAt(file, entry, descriptor) && descriptor.Name) {
        facts.imports.push_back(TextAt(file, FileOffset(sections, descriptor.Name)));
        entry += sizeof descriptor;
    }
    return facts;
}

std::string MachineName(WORD machine)
{
    switch (machine) {
    case IMAGE_FILE_MACHINE_I386:
        return "x86";
    case IMAGE_FILE_MACHINE_AMD64:
        return "x64";
    case IMAGE_FILE_MACHINE_ARM64:
        return "arm64";
    default:
        return "machine " + std::to_string(machine);
    }
}
