// PMarc's -pm1- and -pm2-: not decoded yet (their codes are not worked out);
// make_decoder reports them as unsupported methods. -pm0- is stored.
#include <string>

#include "lha/codecs.h"
#include "lha/result.h"

namespace lha {

std::unique_ptr<Decoder> make_pm_decoder(Method m, InStream&, uint64_t, uint64_t) {
  throw Error(kErrUnsupported, std::string("unsupported method ") + method_name(m));
}

}  // namespace lha
