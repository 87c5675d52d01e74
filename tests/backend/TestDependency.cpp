// DLLs that defective backends import and that their tests leave out or
// replace: VornelTestDependency.dll, and VornelTestMiddle.dll, which
// imports it in turn (built with DEPENDENCY_MIDDLE).
#ifdef DEPENDENCY_MIDDLE
extern "C" __declspec(dllimport) int __cdecl VornelTestDependency();

extern "C" __declspec(dllexport) int __cdecl VornelTestMiddle()
{
    return VornelTestDependency();
}
#else
extern "C" __declspec(dllexport) int __cdecl VornelTestDependency()
{
    return 0;
}
#endif
