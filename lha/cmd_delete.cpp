// Placeholder until the write side lands.
#include "lha/command.h"
#include "lha/result.h"

namespace lha {
int cmd_delete(const ParsedCommand&, CommandIo& io) {
  io.text += "not implemented yet\n";
  return kErrUsage;
}
}  // namespace lha
