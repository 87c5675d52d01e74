// A C++ host as docs/host-developers.md builds it: the radio read from a thread of
// its own, the result written with iostreams. Exit code 0 when every step
// answered as it should.
#include <iostream>
#include <thread>

#include "vornel.h"

int main()
{
    if (BT_Init() != BT_OK) {
        std::cout << "BT_Init failed\n";
        return 1;
    }
    BT_RADIO_INFO radio;
    int query = -1;
    std::thread reader([&] { query = BT_QueryRadio(&radio); });
    reader.join();
    std::cout << "BT_QueryRadio " << BT_ResultName(query) << " from a std::thread\n";
    return query == BT_OK && BT_Exit() == 0 ? 0 : 1;
}
