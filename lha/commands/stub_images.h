// The self-extracting programs "s" puts in front of an archive. They are
// built with the engine and embedded in it as byte arrays (the build
// generates their definition), so UnLHA.dll and unlha carry them inside.
#pragma once
#include <cstddef>

namespace lha {

enum class StubKind {
  kConsole,     // a console program for the platform we run on (Linux or Windows)
  kWindowsGui,  // the Windows program with the folder dialog and progress window
};

struct StubImage {
  const unsigned char* data = nullptr;
  size_t size = 0;  // 0: this build does not carry that stub
};

StubImage sfx_stub(StubKind kind);

}  // namespace lha
