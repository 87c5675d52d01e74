#pragma once
// The radio, device and service records of a call or callback, laid out as
// the trace's records are, with each name converted from the ANSI code page
// that the backend writes it in to the UTF-8 that the trace holds.
#include "BlockWriter.h"
#include "vornel.h"

// A record's name, up to its terminator or all BT_NAME_SIZE bytes, as
// UTF-8 in `utf8`; its length in bytes.
size_t NameUtf8(const char (&name)[BT_NAME_SIZE], char (&utf8)[trace::nameUtf8Bytes]);

void PutRadio(trace::BlockWriter& block, const BT_RADIO_INFO& radio);
void PutDevice(trace::BlockWriter& block, const BT_DEVICE_INFO& device);
void PutService(trace::BlockWriter& block, const BT_SERVICE_INFO& service);

// A text field: the host's `count` bytes of ANSI text, Tag::Text, or
// Tag::TextCut with that count where the UTF-8 is longer than a string holds.
void PutTextField(trace::BlockWriter& block, const char* text, size_t count);
// A file field: the name, Tag::File, or Tag::FileCut with the whole name's
// UTF-8 length where that is longer than a string holds; then the size.
void PutFileField(trace::BlockWriter& block, const wchar_t* name, size_t count, uint64_t size);
