#pragma once
// The digest that a trace holds of each payload's bytes: SipHash-2-4 under
// a 128-bit key drawn from the system's random source at the first payload,
// kept in the process and never written. Two digests of one trace compare;
// those of two traces, or a digest and a guessed payload, do not. 0 where
// the system's C runtime offers no random source: then no digest is made,
// and payloads compare by length alone.
#include <cstddef>
#include <cstdint>

uint64_t DigestOfPayload(const void* bytes, size_t count);
