// Holds a Wine session open while the suite runs: with one program alive,
// Wine's own service processes start once instead of once per test. Ended by
// `wineserver -k`; gives up by itself after an hour.
#include <windows.h>

int main()
{
    // Wine starts its desktop process for the first program that needs a
    // desktop, and that process keeps the standard error of whoever started
    // it. Started by a test (a backend's helper that makes a window), it
    // would hold CTest's pipe open, and so the test, for as long as other
    // tests kept the desktop alive. Started here, it has this program's.
    GetDesktopWindow();
    Sleep(60 * 60 * 1000);
    return 0;
}
