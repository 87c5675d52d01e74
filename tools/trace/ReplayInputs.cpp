#include "ReplayInputs.h"

#include <algorithm>
#include <cwctype>

#include "BtSlots.h"
#include "Text.h"
#include "TraceText.h"

namespace {

// Names the platform keeps for devices, whatever extension follows.
bool IsDeviceName(const std::wstring& name)
{
    std::wstring base = name.substr(0, name.find(L'.'));
    while (!base.empty() && base.back() == L' ')
        base.pop_back();
    for (wchar_t& c : base)
        c = wchar_t(towupper(c));
    static const wchar_t* const reserved[] = {L"CON", L"PRN", L"AUX", L"NUL", L"CONIN$", L"CONOUT$"};
    for (const wchar_t* word : reserved)
        if (base == word)
            return true;
    return base.size() == 4 && (base.compare(0, 3, L"COM") == 0 || base.compare(0, 3, L"LPT") == 0) &&
           ((base[3] >= L'0' && base[3] <= L'9') || base[3] == 0xB9 || base[3] == 0xB2 || base[3] == 0xB3);
}

// The recorded file name, made safe to create in a directory of replay's
// own: no separator, stream, wildcard, control character, device name or
// trailing dot or space. "" when it had to change.
std::wstring SafeName(const std::string& recorded, bool& changed)
{
    const std::string clean = trace::CleanUtf8(recorded);
    std::wstring name = FromUtf8(clean);
    const std::wstring original = name;
    for (wchar_t& c : name)
        if (wcschr(L"\\/:*?\"<>|", c) || c < 0x20)
            c = L'_';
    while (!name.empty() && (name.back() == L'.' || name.back() == L' '))
        name.pop_back();
    if (name.size() > 200)
        name.resize(200);
    if (name.empty())
        name = L"pushed-file";
    else if (IsDeviceName(name))
        name = L"_" + name;
    changed = clean != recorded || name != original;
    return name;
}

// A file of `size` bytes, for an object push.
bool MakeFile(const std::wstring& path, uint64_t size)
{
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    LARGE_INTEGER end;
    end.QuadPart = LONGLONG(size);
    const bool made = SetFilePointerEx(file, end, nullptr, FILE_BEGIN) && SetEndOfFile(file);
    CloseHandle(file);
    return made;
}

}  // namespace

const trace::Field* Inputs::FieldAt(size_t index) const
{
    return index < call.fields.size() ? &call.fields[index] : nullptr;
}

int64_t Inputs::Value(size_t index) const
{
    const trace::Field* field = FieldAt(index);
    return field ? field->value : 0;
}

bool Inputs::Given(size_t index) const
{
    const trace::Field* field = FieldAt(index);
    return field && field->tag != trace::Tag::Null;
}

void Inputs::StandIn(size_t index, const std::string& note)
{
    storage.standIns.insert(index);
    if (storage.standInNote.empty())
        storage.standInNote = note;
}

int Inputs::SizeFor(trace::Role role, int owned)
{
    const int index = trace::IndexOf(call.function, role);
    if (index < 0)
        return 0;
    const int64_t recorded = Value(size_t(index));
    if (recorded <= owned)
        return int(recorded);
    // The backend answers another size than the host's: the whole answer
    // is replay's doing, not the backend's.
    StandIn(SIZE_MAX, std::string(trace::SchemaOf(call.function).parameters[index].name) + " " +
                          std::to_string(recorded) + " passed as " + std::to_string(owned) + ", the most replay owns");
    return owned;
}

int Inputs::Get(size_t index, int*)
{
    const int recorded = int(Value(index));
    const trace::FunctionSchema& schema = trace::SchemaOf(call.function);
    if (index >= schema.count)
        return recorded;
    switch (schema.parameters[index].role) {
    case trace::Role::Capacity:
        return SizeFor(trace::Role::Capacity, call.function == SLOT_BT_SPP_RecvData ? largestBuffer : largestArray);
    case trace::Role::Length: return SizeFor(trace::Role::Length, largestBuffer);
    case trace::Role::Connection: {
        AcquireSRWLockShared(&context.lock);
        const auto mapped = context.connections.find(recorded);
        const int handle = mapped == context.connections.end() ? recorded : mapped->second;
        ReleaseSRWLockShared(&context.lock);
        return handle;
    }
    default: return recorded;
    }
}

const char* Inputs::Get(size_t index, const char**)
{
    const trace::Field* field = FieldAt(index);
    if (!field || field->tag == trace::Tag::Null)
        return nullptr;
    if (field->tag == trace::Tag::Text) {
        storage.text = field->text;
        return storage.text.c_str();
    }
    // Not read when recorded: the library answered on its own, and reads
    // nothing of it again.
    if (field->tag == trace::Tag::Unread) {
        storage.text.clear();
        return storage.text.c_str();
    }
    // A PIN of the recorded length: one of 1 to 16 characters is the right
    // one where the pairing was not refused for it, else one that differs
    // from it everywhere; any other length stays as invalid as recorded.
    const size_t length = size_t(field->value);
    if (length < 1 || length > 16) {
        storage.text.assign(length, '0');
        return storage.text.c_str();
    }
    const BT_ADDR device = BT_ADDR(Value(0));
    const auto given = context.pins.find(device);
    std::string right = given != context.pins.end()       ? given->second
                        : !context.pinForEveryDevice.empty() ? context.pinForEveryDevice
                                                             : std::string(length, '0');
    if (right.size() != length)
        StandIn(index, "a PIN of " + std::to_string(right.size()) + " characters from --pin for one recorded with " +
                           std::to_string(length));
    if (call.result == BT_ERROR_AUTH_FAILED)
        for (char& c : right)
            c = c == '9' ? '8' : '9';
    storage.text = right;
    return storage.text.c_str();
}

const void* Inputs::Get(size_t index, const void**)
{
    const trace::Field* field = FieldAt(index);
    if (!field || field->tag == trace::Tag::Null)
        return nullptr;
    // Replay owns as many bytes as the length it passes.
    const int length = SizeFor(trace::Role::Length, largestBuffer);
    storage.bytes.resize(size_t(std::max(length, 1)));
    for (size_t i = 0; i < storage.bytes.size(); ++i)
        storage.bytes[i] = (unsigned char)('A' + i % 26);
    return storage.bytes.data();
}

void* Inputs::Get(size_t index, void**)
{
    const trace::Field* field = FieldAt(index);
    if (!field || field->tag == trace::Tag::Null || field->tag == trace::Tag::Pointer ||
        field->tag == trace::Tag::Given)
        return nullptr;  // a discovery's context is the replay's own
    storage.bytes.resize(size_t(std::max(SizeFor(trace::Role::Capacity, largestBuffer), 1)));
    return storage.bytes.data();
}

const wchar_t* Inputs::Get(size_t index, const wchar_t**)
{
    const trace::Field* field = FieldAt(index);
    if (!field || field->tag == trace::Tag::Null)
        return nullptr;
    if (field->tag == trace::Tag::Unread)
        return L"";  // as a PIN not read: nothing of it is read again
    bool renamed = false;
    const std::wstring name = SafeName(field->text, renamed);
    const uint64_t size = uint64_t(field->value);
    AcquireSRWLockExclusive(&context.lock);
    const unsigned number = ++context.pushedFiles;
    const bool fits = size != trace::unknownSize && size <= pushedBytesCap - context.pushedBytes;
    if (fits)
        context.pushedBytes += size;
    ReleaseSRWLockExclusive(&context.lock);
    // Each in a directory of its own, so that two of one name stay apart.
    const std::wstring directory = context.workDirectory + L"\\" + std::to_wstring(number);
    storage.path = directory + L"\\" + name;
    if (renamed)
        StandIn(index, "the file name \"" + trace::CleanUtf8(field->text) + "\" pushed as \"" + Utf8(name) + "\"");
    // A size the trace does not know is a file that is not there.
    if (size == trace::unknownSize)
        return storage.path.c_str();
    if (!fits) {
        StandIn(SIZE_MAX, "a file of " + std::to_string(size) + " bytes, past the " +
                              std::to_string(pushedBytesCap >> 20) + " MiB replay pushes in all, pushed as missing");
        return storage.path.c_str();
    }
    if (!CreateDirectoryW(directory.c_str(), nullptr) || !MakeFile(storage.path, size))
        StandIn(SIZE_MAX, "a file of " + std::to_string(size) + " bytes that replay could not make");
    return storage.path.c_str();
}

BT_DEVICE_INFO* Inputs::Get(size_t index, BT_DEVICE_INFO**)
{
    if (!Given(index))
        return nullptr;
    if (call.function != SLOT_BT_ListDevices)
        return &storage.device;
    storage.devices.resize(size_t(std::max(SizeFor(trace::Role::Capacity, largestArray), 1)));
    return storage.devices.data();
}

BT_SERVICE_INFO* Inputs::Get(size_t index, BT_SERVICE_INFO**)
{
    if (!Given(index))
        return nullptr;
    if (call.function != SLOT_BT_ListServices)
        return &storage.service;
    storage.services.resize(size_t(std::max(SizeFor(trace::Role::Capacity, largestArray), 1)));
    return storage.services.data();
}

void MapConnection(ReplayContext& context, int recorded, int replayed)
{
    AcquireSRWLockExclusive(&context.lock);
    context.connections[recorded] = replayed;
    ReleaseSRWLockExclusive(&context.lock);
}
