#include "ReplayInputs.h"

#include <algorithm>

#include "BtSlots.h"
#include "Text.h"
#include "TraceText.h"

namespace {

// Larger than any host's buffer; a recorded size above it is replayed at it.
constexpr int64_t largestBuffer = 16 << 20;
constexpr int largestArray = 65536;

// The recorded file name, made safe to create in the work directory.
std::wstring SafeName(const std::string& recorded)
{
    std::wstring name;
    const std::string clean = trace::CleanUtf8(recorded);
    const int length = MultiByteToWideChar(CP_UTF8, 0, clean.c_str(), int(clean.size()), nullptr, 0);
    name.resize(length);
    MultiByteToWideChar(CP_UTF8, 0, clean.c_str(), int(clean.size()), &name[0], length);
    for (wchar_t& c : name)
        if (wcschr(L"\\/:*?\"<>|", c) || c < 0x20)
            c = L'_';
    if (name.empty() || name.find_first_not_of(L'.') == std::wstring::npos)
        name = L"pushed-file";
    return name;
}

// A file of `size` bytes, for an object push.
bool MakeFile(const std::wstring& path, uint64_t size)
{
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    LARGE_INTEGER end;
    end.QuadPart = LONGLONG(std::min<uint64_t>(size, uint64_t(1) << 32));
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

// The capacity an array or buffer at `index` is passed with: the field after
// it, held to what the replay allocates.
int Inputs::Capacity(size_t index) const
{
    return CapacityLimit(Value(index + 1));
}

int Inputs::CapacityLimit(int64_t recorded) const
{
    const int64_t limit = call.function == SLOT_BT_SPP_RecvData ? largestBuffer : largestArray;
    return int(std::min(recorded, limit));
}

int Inputs::Get(size_t index, int*)
{
    const int recorded = int(Value(index));
    const std::vector<trace::Parameter>& parameters = trace::ParametersOf(call.function);
    if (index < parameters.size() && parameters[index].name == "capacity")
        return CapacityLimit(recorded);
    if (index >= parameters.size() || parameters[index].name != "connection")
        return recorded;
    AcquireSRWLockShared(&context.lock);
    const auto mapped = context.connections.find(recorded);
    const int handle = mapped == context.connections.end() ? recorded : mapped->second;
    ReleaseSRWLockShared(&context.lock);
    return handle;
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
    // A PIN: the right one where the pairing was not refused for it, else
    // one of the same length that differs from it everywhere.
    const size_t length = size_t(field->value);
    std::string right = context.pin.empty() ? std::string(length, '0') : context.pin;
    if (call.result == BT_ERROR_AUTH_FAILED) {
        storage.text.assign(length, '9');
        for (size_t i = 0; i < length && i < right.size(); ++i)
            storage.text[i] = right[i] == '9' ? '8' : '9';
    } else {
        storage.text = right;
    }
    return storage.text.c_str();
}

const void* Inputs::Get(size_t index, const void**)
{
    const trace::Field* field = FieldAt(index);
    if (!field || field->tag == trace::Tag::Null)
        return nullptr;
    storage.bytes.resize(size_t(std::clamp<int64_t>(field->value, 0, largestBuffer)));
    for (size_t i = 0; i < storage.bytes.size(); ++i)
        storage.bytes[i] = (unsigned char)('A' + i % 26);
    return storage.bytes.data();
}

void* Inputs::Get(size_t index, void**)
{
    const trace::Field* field = FieldAt(index);
    if (!field || field->tag == trace::Tag::Null || field->tag == trace::Tag::Pointer)
        return nullptr;  // a discovery's context is the replay's own
    storage.bytes.resize(size_t(std::max(Capacity(index), 1)));
    return storage.bytes.data();
}

const wchar_t* Inputs::Get(size_t index, const wchar_t**)
{
    const trace::Field* field = FieldAt(index);
    if (!field || field->tag == trace::Tag::Null)
        return nullptr;
    storage.path = context.workDirectory + L"\\" + SafeName(field->text);
    // A size the trace does not know is a file that is not there.
    if (uint64_t(field->value) == trace::unknownSize || !MakeFile(storage.path, uint64_t(field->value)))
        storage.path = context.workDirectory + L"\\missing\\" + SafeName(field->text);
    return storage.path.c_str();
}

BT_DEVICE_INFO* Inputs::Get(size_t index, BT_DEVICE_INFO**)
{
    if (!Given(index))
        return nullptr;
    if (call.function != SLOT_BT_ListDevices)
        return &storage.device;
    storage.devices.resize(size_t(std::max(Capacity(index), 1)));
    return storage.devices.data();
}

BT_SERVICE_INFO* Inputs::Get(size_t index, BT_SERVICE_INFO**)
{
    if (!Given(index))
        return nullptr;
    if (call.function != SLOT_BT_ListServices)
        return &storage.service;
    storage.services.resize(size_t(std::max(Capacity(index), 1)));
    return storage.services.data();
}

void MapConnection(ReplayContext& context, int recorded, int replayed)
{
    AcquireSRWLockExclusive(&context.lock);
    context.connections[recorded] = replayed;
    ReleaseSRWLockExclusive(&context.lock);
}
