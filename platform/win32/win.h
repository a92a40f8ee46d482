// <windows.h> for our own files. The platform interfaces have methods named
// like Win32 macros (DeleteFile, FindExecutable, WinHelp); the macros go, so
// that those names mean the interface's methods wherever this is included.
#pragma once
#include <windows.h>
#include <commdlg.h>
#include <shellapi.h>

#undef DeleteFile
#undef FindExecutable
#undef WinHelp
