/*
 * Keeps a child's output within a bound. Append fills the head up to keptBytes, sends the rest to
 * the tail, and now and then trims the tail. Text and LeftOut finish the trim when they are
 * called: they take only the tail's last keptBytes and count the rest as left out.
 */
#include "KeptText.h"

#include <algorithm>

void KeptText::Append(const char* data, size_t size)
{
    if (!keptBytes) {
        head.append(data, size);
        return;
    }
    // The head takes only what it still lacks of keptBytes; once it is full, every byte goes to
    // the tail.
    const size_t toHead = head.size() < keptBytes ? std::min(size, keptBytes - head.size()) : 0;
    head.append(data, toHead);
    tail.append(data + toHead, size - toHead);
    // Cut back in steps of a whole bound, so that each byte moves once or twice.
    if (tail.size() > 2 * keptBytes) {
        // With keptBytes 4, a tail of 9 bytes is cut to 4, and leftOut grows by 5.
        const size_t cut = tail.size() - keptBytes;
        tail.erase(0, cut);
        leftOut += cut;
    }
}

std::string KeptText::Text() const
{
    if (!keptBytes)
        return head;
    if (tail.size() <= keptBytes && !leftOut)
        return head + tail;
    // The tail may still hold up to twice keptBytes; only its last keptBytes are shown, and
    // LeftOut counts the rest.
    const size_t cut = tail.size() - std::min(tail.size(), keptBytes);
    return head + "\n[" + std::to_string(LeftOut()) + " bytes left out: the first and the last " +
           std::to_string(keptBytes / 1024) + " KiB are kept]\n" + tail.substr(cut);
}

unsigned long long KeptText::LeftOut() const
{
    return leftOut + (keptBytes && tail.size() > keptBytes ? tail.size() - keptBytes : 0);
}

bool KeptText::EndsWith(const std::string& suffix) const
{
    const size_t n = suffix.size();
    // Where the tail is shorter than the suffix, the missing front is taken from the end of the
    // head, so a suffix split across the two still matches.
    const std::string last =
        tail.size() >= n ? tail.substr(tail.size() - n) : head.substr(head.size() - std::min(head.size(), n - tail.size())) + tail;
    return last == suffix;
}
