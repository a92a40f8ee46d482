// The fuzz build carries no self-extracting stubs (the normal build embeds
// them); "s" answers that none is available, which is all the reader needs.
#include "lha/commands/stub_images.h"

namespace lha {
StubImage sfx_stub(StubKind) { return {}; }
}  // namespace lha
