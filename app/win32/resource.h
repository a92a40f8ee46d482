// Resource ids of Sorvane.exe.
#pragma once
#define IDI_SORVANE 1
