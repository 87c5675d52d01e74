#pragma once

// The backend modules, in the order the probe tries them. Bare names: the
// platform's ordinary module search order finds them, as it finds any DLL a
// program loads by name.
inline constexpr const wchar_t* backendNames[] = {L"QUENDA.DLL", L"MIRTEL.DLL", L"Sorvik.DLL"};
