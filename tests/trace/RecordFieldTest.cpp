// A call's arguments as the capture build records them and VornelTrace
// reads and shows them back: what a record takes of the host's memory, and
// the mark of what it cut.
#include <gtest/gtest.h>
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "Arguments.h"
#include "CallValidation.h"
#include "Trace.h"
#include "TraceText.h"

// The capture build's digest, here the count of bytes digested, so that a
// row sees exactly how many bytes of the host's buffer were read.
uint64_t DigestOfPayload(const void*, size_t count)
{
    // Adding one keeps a read of zero bytes visible in the text: ReceivedNegative reads 0 bytes
    // and shows digest 1, SentPart reads 6 and shows 7, and ReceivedPastCapacity reads 16 and
    // shows 17, printed in hex as 0000000000000011.
    return count + 1;
}

namespace {

// One row of RecordField: how to record a call, and what the chosen field must read back as.
struct FieldCase {
    std::string name;
    // Records one call's arguments into `block`.
    std::function<void(trace::BlockWriter& block)> put;
    // The field count passed to ReadFields, which is the number of arguments the function's record
    // carries.
    uint16_t fields;
    size_t index;          // of the field to look at
    trace::Tag tag;        // as read
    std::string text;      // as `dump` shows it
    // -1 when the record kept the whole value, else the full size the host had, of which only a
    // part is kept.
    int64_t whole;         // what was cut, -1 for nothing
};

class RecordField : public testing::TestWithParam<FieldCase> {};

// Each row writes one Call block, finishes it, then parses only the bytes between the block's head
// and tail, and checks the tag, the text and the cut of one field.
TEST_P(RecordField, ReadsBackAsRecorded)
{
    // Static, so a block of maxBlockSize bytes does not sit on the test's stack; each row
    // overwrites it from the start.
    static uint8_t buffer[trace::maxBlockSize];
    trace::BlockWriter block(buffer, sizeof buffer, trace::BlockKind::Call);
    GetParam().put(block);
    const size_t size = block.Finish();
    // A block no larger than its head and tail would make the size_t subtraction below wrap around
    // to a huge length.
    ASSERT_GT(size, trace::blockHeadSize + trace::blockTailSize);
    std::vector<trace::Field> fields;
    ASSERT_TRUE(trace::ReadFields(buffer + trace::blockHeadSize, size - trace::blockHeadSize - trace::blockTailSize,
                                  GetParam().fields, fields));
    // Guards the indexing below, so a short parse fails the row instead of reading past the
    // vector.
    ASSERT_GT(fields.size(), GetParam().index);
    const trace::Field& field = fields[GetParam().index];
    EXPECT_EQ(int(field.tag), int(GetParam().tag));
    EXPECT_EQ(trace::FieldText(field), GetParam().text);
    EXPECT_EQ(field.whole, GetParam().whole);
}

// A hundred entries, more than the 64 a record keeps, so the rows can check the "64 of 100
// recorded" cut.
BT_DEVICE_INFO manyDevices[100];
int hundred = 100;
// Far above the array's capacity of 100, for a backend that answers BT_ERROR_MORE_DATA with the
// count of all devices.
int countOfAll = 10000;
const std::string longNumber(20000, '5');
// A path of 20007 wide characters; the record keeps 1024 of the 20000 file-name characters after
// the directory.
const std::wstring longFileName = L"C:\\out\\" + std::wstring(20000, L'f');
// Fifteen characters plus the terminator fill all 16 bytes, the length and capacity the payload
// rows pass.
char sixteen[16] = "SIXTEEN-BYTES..";
// As the exports pass them, which picks each function's own encoding.
const void* const sent = sixteen;
void* const received = sixteen;
int six = 6;
int minusOne = -1;

// Memory that is there no longer: reading it crashes.
const void* StaleMemory()
{
    // Built once: the page is reserved, committed and then released, so its address stays in hand
    // but any read through it faults, and the row crashes if the record touches it.
    static void* const stale = [] {
        void* memory = VirtualAlloc(nullptr, 4096, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
        VirtualFree(memory, 0, MEM_RELEASE);
        return memory;
    }();
    return stale;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RecordField,
    testing::Values(
        FieldCase{"ArrayOverSixtyFour",
                  [](trace::BlockWriter& block) {
                      // Capacity and count are both 100; the record keeps 64 entries and sets
                      // whole to 100.
                      PutArguments(block, Slot<SLOT_BT_ListDevices>(), BT_OK, manyDevices, 100, &hundred);
                  },
                  3, 0, trace::Tag::Devices, "64 of 100 recorded", 100},
        // The backend filled the capacity, not the count of all.
        // The library answers BT_ERROR_NOT_READY before BT_Init without
        // reading the host's inputs; nor does the record, whatever they are.
        FieldCase{"PinBeforeInit",
                  [](trace::BlockWriter& block) {
                      // The PIN pointer is stale, so this row passes only if PutArguments leaves
                      // it unread on BT_ERROR_NOT_READY.
                      PutArguments(block, Slot<SLOT_BT_Pair>(), BT_ERROR_NOT_READY, BT_ADDR(1),
                                   static_cast<const char*>(StaleMemory()));
                  },
                  2, 1, trace::Tag::Unread, "(not read)", -1},
        FieldCase{"NumberBeforeInit",
                  [](trace::BlockWriter& block) {
                      PutArguments(block, Slot<SLOT_BT_DUN_Dialup>(), BT_ERROR_NOT_READY, BT_ADDR(1),
                                   static_cast<const char*>(StaleMemory()));
                  },
                  2, 1, trace::Tag::Unread, "(not read)", -1},
        FieldCase{"PathBeforeInit",
                  [](trace::BlockWriter& block) {
                      PutArguments(block, Slot<SLOT_BT_OPP_SendFile>(), BT_ERROR_NOT_READY, BT_ADDR(1),
                                   static_cast<const wchar_t*>(StaleMemory()), static_cast<unsigned*>(nullptr));
                  },
                  3, 1, trace::Tag::Unread, "(not read)", -1},
        FieldCase{"MoreDataOverSixtyFour",
                  [](trace::BlockWriter& block) {
                      // The count of all is 10000, yet whole is 100, because the backend filled no
                      // more than the capacity.
                      PutArguments(block, Slot<SLOT_BT_ListDevices>(), BT_ERROR_MORE_DATA, manyDevices, 100,
                                   &countOfAll);
                  },
                  3, 0, trace::Tag::Devices, "64 of 100 recorded", 100},
        FieldCase{"NegativeCapacity",
                  [](trace::BlockWriter& block) {
                      // A capacity of -1 records no entries and marks nothing as cut.
                      PutArguments(block, Slot<SLOT_BT_ListDevices>(), BT_OK, manyDevices, -1, &hundred);
                  },
                  3, 0, trace::Tag::Devices, "0 records", -1},
        FieldCase{"LongNumber",
                  [](trace::BlockWriter& block) {
                      // The 20000-digit number is kept as its first 1024 bytes, and whole records
                      // 20000.
                      PutArguments(block, Slot<SLOT_BT_DUN_Dialup>(), BT_OK, BT_ADDR(1), longNumber.c_str());
                  },
                  2, 1, trace::Tag::Text, "\"" + std::string(1024, '5') + "\" (1024 of 20000 bytes)", 20000},
        FieldCase{"LongFileName",
                  [](trace::BlockWriter& block) {
                      // The size pointer is null, which dump shows as "(size unknown)" after the
                      // cut text.
                      PutArguments(block, Slot<SLOT_BT_OPP_SendFile>(), BT_ERROR_FILE, BT_ADDR(1),
                                   longFileName.c_str(), static_cast<unsigned int*>(nullptr));
                  },
                  3, 1, trace::Tag::File,
                  "\"" + std::string(1024, 'f') + "\" (1024 of 20000 bytes) (size unknown)", 20000},
        // Only the bytes the backend says it took are read.
        FieldCase{"SentPart",
                  [](trace::BlockWriter& block) {
                      // The length is 16, but the backend took 6, so only 6 bytes are digested: 6
                      // + 1 = 7.
                      PutArguments(block, Slot<SLOT_BT_SPP_SendData>(), BT_OK, 1, sent, 16, &six);
                  },
                  4, 1, trace::Tag::Payload, "6 bytes, digest 0000000000000007", -1},
        FieldCase{"SentRefused",
                  [](trace::BlockWriter& block) {
                      // On BT_ERROR_NOT_FOUND the payload is not read at all, so a length of
                      // 100000000 past the 16-byte buffer is never touched.
                      PutArguments(block, Slot<SLOT_BT_SPP_SendData>(), BT_ERROR_NOT_FOUND, 1, sent, 100000000,
                                   &six);
                  },
                  4, 1, trace::Tag::Unread, "(not read)", -1},
        FieldCase{"ReceivedPastCapacity",
                  [](trace::BlockWriter& block) {
                      // A received count of 100 is held to the capacity of 16, so the digest
                      // covers 16 bytes: 16 + 1 = 17 = 0x11.
                      PutArguments(block, Slot<SLOT_BT_SPP_RecvData>(), BT_OK, 1, received, 16, &hundred);
                  },
                  4, 1, trace::Tag::Payload, "16 bytes, digest 0000000000000011", -1},
        FieldCase{"ReceivedNegative",
                  [](trace::BlockWriter& block) {
                      // A negative count reads nothing, so the digest of zero bytes is 1.
                      PutArguments(block, Slot<SLOT_BT_SPP_RecvData>(), BT_OK, 1, received, 16, &minusOne);
                  },
                  4, 1, trace::Tag::Payload, "0 bytes, digest 0000000000000001", -1},
        FieldCase{"Context",
                  [](trace::BlockWriter& block) {
                      // The context pointer is recorded only as given; its memory is not read.
                      PutArguments(block, Slot<SLOT_BT_ListDevicesAsync>(), BT_OK,
                                   reinterpret_cast<BT_DEVICE_CALLBACK>(0x401000), static_cast<void*>(sixteen));
                  },
                  2, 1, trace::Tag::Given, "(given)", -1}),
    [](const testing::TestParamInfo<FieldCase>& info) { return info.param.name; });

// The backend's names are in the ANSI code page; the trace's in UTF-8.
TEST(RecordName, IsConvertedFromTheAnsiCodePage)
{
    // The expected bytes below hold only for code page 1252, so any other system skips the test.
    if (GetACP() != 1252)
        GTEST_SKIP() << "the row is written for code page 1252, this system's is " << GetACP();
    // The name carries the single bytes 0xE9 and 0x80, which must come back as the UTF-8 sequences
    // C3 A9 and E2 82 AC.
    BT_DEVICE_INFO device = {1, "Caf\xE9 \x80", 0, 0};
    static uint8_t buffer[trace::maxBlockSize];
    trace::BlockWriter block(buffer, sizeof buffer, trace::BlockKind::Call);
    PutArguments(block, Slot<SLOT_BT_QueryDevice>(), BT_OK, BT_ADDR(1), &device);
    const size_t size = block.Finish();
    std::vector<trace::Field> fields;
    ASSERT_TRUE(trace::ReadFields(buffer + trace::blockHeadSize, size - trace::blockHeadSize - trace::blockTailSize,
                                  2, fields));
    // One device is queried, so the field holds exactly one entry.
    ASSERT_EQ(fields[1].entries.size(), 1u);
    EXPECT_EQ(fields[1].entries[0].name, "Caf\xC3\xA9 \xE2\x82\xAC");
}

// Whatever a backend answers, the call's record fits its function's schema:
// one that did not would stop the reader there, and the rest of the trace,
// its end among it, would be lost.
struct AnswerCase {
    std::string name;
    // The slot number that CheckCall judges the fields against.
    uint16_t function;
    uint16_t fields;
    // Passed both to put and to call.result, so the recorded arguments and the checked result
    // agree.
    int result;
    std::function<void(trace::BlockWriter& block, int result)> put;
};

class AnyAnswer : public testing::TestWithParam<AnswerCase> {};

TEST_P(AnyAnswer, IsRecordedAsACallThatFitsItsSchema)
{
    // Static for the same reason as in RecordField; each row reuses it.
    static uint8_t buffer[trace::maxBlockSize];
    trace::BlockWriter block(buffer, sizeof buffer, trace::BlockKind::Call);
    GetParam().put(block, GetParam().result);
    const size_t size = block.Finish();
    trace::Call call;
    call.function = GetParam().function;
    call.result = GetParam().result;
    ASSERT_TRUE(trace::ReadFields(buffer + trace::blockHeadSize, size - trace::blockHeadSize - trace::blockTailSize,
                                  GetParam().fields, call.fields));
    // CheckCall answers with an empty string when the call fits its function's schema, and
    // otherwise with the reason it does not.
    EXPECT_EQ(trace::CheckCall(call), "");
}

int five = 5;
BT_SERVICE_INFO manyServices[100];

INSTANTIATE_TEST_SUITE_P(
    Backends, AnyAnswer,
    testing::Values(
        AnswerCase{"MoreDataWithACountBelowTheCapacity", SLOT_BT_ListDevices, 3, BT_ERROR_MORE_DATA,
                   [](trace::BlockWriter& block, int result) {
                       // BT_ERROR_MORE_DATA with a count of 5, below the capacity of 10, which a
                       // backend should not answer.
                       PutArguments(block, Slot<SLOT_BT_ListDevices>(), result, manyDevices, 10, &five);
                   }},
        AnswerCase{"MoreDataWithANegativeCount", SLOT_BT_ListDevices, 3, BT_ERROR_MORE_DATA,
                   [](trace::BlockWriter& block, int result) {
                       // A negative count with BT_ERROR_MORE_DATA must still give a record the
                       // schema accepts.
                       PutArguments(block, Slot<SLOT_BT_ListDevices>(), result, manyDevices, 10, &minusOne);
                   }},
        AnswerCase{"ServicesMoreDataWithACountBelowTheCapacity", SLOT_BT_ListServices, 4, BT_ERROR_MORE_DATA,
                   [](trace::BlockWriter& block, int result) {
                       PutArguments(block, Slot<SLOT_BT_ListServices>(), result, BT_ADDR(1), manyServices, 10, &five);
                   }},
        AnswerCase{"OkWithACountOverTheCapacity", SLOT_BT_ListDevices, 3, BT_OK,
                   [](trace::BlockWriter& block, int result) {
                       // BT_OK with a count of 100 over the capacity of 10; the record must stay
                       // within the capacity.
                       PutArguments(block, Slot<SLOT_BT_ListDevices>(), result, manyDevices, 10, &hundred);
                   }},
        AnswerCase{"OkWithANegativeCount", SLOT_BT_ListDevices, 3, BT_OK,
                   [](trace::BlockWriter& block, int result) {
                       PutArguments(block, Slot<SLOT_BT_ListDevices>(), result, manyDevices, 10, &minusOne);
                   }},
        AnswerCase{"ReceivedOverTheCapacity", SLOT_BT_SPP_RecvData, 4, BT_OK,
                   [](trace::BlockWriter& block, int result) {
                       PutArguments(block, Slot<SLOT_BT_SPP_RecvData>(), result, 1, received, 16, &hundred);
                   }},
        AnswerCase{"SentOverTheLength", SLOT_BT_SPP_SendData, 4, BT_OK,
                   [](trace::BlockWriter& block, int result) {
                       // The backend claims 100 bytes sent out of a length of 6; the record must
                       // not read past the 6.
                       PutArguments(block, Slot<SLOT_BT_SPP_SendData>(), result, 1, sent, 6, &hundred);
                   }}),
    [](const testing::TestParamInfo<AnswerCase>& info) { return info.param.name; });

}  // namespace
