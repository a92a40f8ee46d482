// The classic archiver's first argument, as lha users type it and scripts
// carry it: "[-]{lvtxep}[q[N]][finv][w=DIR]" for reading, and for the
// writing verbs the header level and method letters too ("a2o7q"). unlha
// reads it as the command letter and the switches each letter stands for;
// its own form (the letter alone, switches apart) never comes here.
#pragma once
#include <string>
#include <vector>

#include "lha/common/result.h"

namespace lha {

// A mistake in the first argument, told in one line without the usage.
class OneLineUsage : public Error {
 public:
  explicit OneLineUsage(const std::string& what) : Error(kErrUsage, what) {}
};

struct ClassicForm {
  char command = 0;                   // what it comes to: "xi" is e, "ad" is m
  std::vector<std::string> switches;  // without '-': "c", "m2", "n", "h1", "o7", "z"
  std::string folder;                 // w=DIR, the folder to extract into, or empty
};

// Whether first is in the classic form rather than our own (a letter alone).
bool is_classic_form(const std::string& first);

// Throws OneLineUsage naming the letter that has no meaning here.
ClassicForm read_classic_form(const std::string& first);

}  // namespace lha
