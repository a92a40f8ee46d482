// The classic first argument; see classic_form.h. The letters mean what
// lhasa's and the classic archiver's manuals say: q[N] quiet (level 2 when
// no number; it also forces overwriting), f force overwriting, i ignore the
// stored folders, v verbose, w=DIR the folder to extract into (last); for
// a u f m c: 0 1 2 the header level, o5 o6 o7 the method, z store, and d
// (with a) delete the files afterwards. We never ask, so "force" changes
// only what x and e do with a newer file already there.
#include "lha/commands/classic_form.h"

#include <algorithm>
#include <cctype>
#include <string_view>

#include "lha/format/text.h"

namespace lha {
namespace {

constexpr std::string_view kOwnLetters = "lvxetpaufmcds";
constexpr std::string_view kClassicLetters = "lvxetpaufmcd";

bool writes(char command) { return std::string_view("aufmc").find(command) != std::string_view::npos; }

[[noreturn]] void refuse(char letter, const std::string& first, const std::string& why) {
  throw OneLineUsage("the letter " + std::string(1, letter) + " in " + printable(first) + ": " + why);
}

void add(ClassicForm& f, const char* sw) {
  for (const std::string& s : f.switches)
    if (s == sw) return;
  f.switches.push_back(sw);
}

}  // namespace

bool is_classic_form(const std::string& first) {
  if (first.size() == 1) return kOwnLetters.find(static_cast<char>(std::tolower(
                                    static_cast<unsigned char>(first[0])))) == std::string_view::npos;
  return !first.empty();
}

ClassicForm read_classic_form(const std::string& first) {
  std::string_view s = first;
  if (s.size() >= 2 && s[0] == '-' && s[1] == '-')
    throw OneLineUsage("unknown command " + printable(first) + " (unlha --help lists the commands)");
  if (!s.empty() && s[0] == '-') s.remove_prefix(1);
  if (s.empty()) throw OneLineUsage("unknown command " + printable(first));
  ClassicForm f;
  const char verb = static_cast<char>(std::tolower(static_cast<unsigned char>(s[0])));
  if (kClassicLetters.find(verb) == std::string_view::npos)
    throw OneLineUsage("unknown command " + printable(first) + " (unlha --help lists the commands)");
  f.command = verb;
  const bool extracts = verb == 'x' || verb == 'e';
  for (size_t i = 1; i < s.size(); ++i) {
    const char k = static_cast<char>(std::tolower(static_cast<unsigned char>(s[i])));
    const bool digit_next = i + 1 < s.size() && std::isdigit(static_cast<unsigned char>(s[i + 1]));
    switch (k) {
      case 'w':
        if (i + 1 >= s.size() || s[i + 1] != '=' || i + 2 >= s.size())
          refuse('w', first, "w=DIR names the folder to extract into, last in the argument");
        if (!extracts) refuse('w', first, "w=DIR, the folder to extract into, goes with x and e only");
        f.folder = std::string(s.substr(i + 2));
        i = s.size();
        break;
      case 'q': {
        char level = '2';
        if (digit_next) level = s[++i];
        if (level > '2') refuse('q', first, "quiet levels are q0, q1 and q2");
        if (extracts) add(f, "c");  // quiet also forces overwriting
        if (level >= '1') add(f, "n");
        if (level == '2') add(f, "m2");
        break;
      }
      case 'f':
        if (extracts) add(f, "c");
        break;  // elsewhere there is nothing to force: unlha never asks
      case 'i':
        if (!extracts) refuse('i', first, "i (ignore the stored folders) goes with x and e only");
        f.command = 'e';
        break;
      case 'v':
        if (f.command == 'l') f.command = 'v';
        break;  // the other commands show a line per entry anyway
      case 'n':
        refuse('n', first, "unlha does no dry runs (nothing was done)");
      case '0':
      case '1':
      case '2':
        if (!writes(verb)) refuse(k, first, "a header level goes with a, u, f, m and c only");
        f.switches.erase(std::remove_if(f.switches.begin(), f.switches.end(),
                                        [](const std::string& sw) { return sw[0] == 'h'; }),
                         f.switches.end());
        f.switches.push_back(std::string("h") + k);
        break;
      case 'o':
        if (!writes(verb)) refuse('o', first, "a method goes with a, u, f, m and c only");
        if (!digit_next || s[i + 1] < '5' || s[i + 1] > '7')
          refuse('o', first, "unlha writes o5, o6 and o7 (-lh5-, -lh6-, -lh7-), not -lh1-");
        f.switches.push_back(std::string("o") + s[++i]);
        break;
      case 'z':
        if (!writes(verb)) refuse('z', first, "z (store) goes with a, u, f, m and c only");
        add(f, "z");
        break;
      case 'd':
        if (verb == 'm') break;
        if (verb != 'a') refuse('d', first, "d (remove the files afterwards) goes with a only here: that is m");
        f.command = 'm';
        break;
      case 't':
        refuse('t', first, "unlha stores text files as they are (no conversion)");
      case 'e':
        refuse('e', first, "unlha converts no text to or from EUC-JP");
      default:
        refuse(s[i], first, "unknown here (unlha --help lists the switches)");
    }
  }
  return f;
}

}  // namespace lha
