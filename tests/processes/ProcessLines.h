#pragma once
// The lines that LogWriter processes write, for the writer and for the test
// that reads them back.
#include <string>

inline constexpr const char* writerSource = "writer";

// "p<process> <sequence> <filler>": every 7th line's filler makes it over
// 4 KB; the filler's letter follows from the sequence, so a line spliced
// from two shows.
inline std::string WriterMessage(unsigned long process, int sequence)
{
    const size_t fillerLength = sequence % 7 == 0 ? 4500 : 40;
    return "p" + std::to_string(process) + " " + std::to_string(sequence) + " " +
           std::string(fillerLength, char('a' + sequence % 26));
}
