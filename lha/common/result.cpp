#include "lha/common/result.h"

namespace lha {

const char* result_text(int code) {
  switch (code) {
    case kOk: return "ok";
    case kWarnSkipped: return "some entries were skipped";
    case kErrUsage: return "bad command line";
    case kErrOpenArchive: return "cannot open the archive";
    case kErrNotArchive: return "not an LHA archive";
    case kErrBadHeader: return "damaged header";
    case kErrData: return "damaged data (CRC or stream error)";
    case kErrUnsupported: return "unsupported method";
    case kErrWrite: return "cannot write";
    case kErrReadInput: return "cannot read an input file";
    case kErrNoMatch: return "no entry matched";
    case kErrUnsafePath: return "unsafe path refused";
    case kErrOutputCut: return "output text cut for lack of room";
    case kErrCancelled: return "cancelled";
    case kErrSelfAdd: return "the archive cannot be added to itself";
    case kErrAmbiguous: return "a name stood for more than one entry";
    case kErrDamaged: return "damaged archive (parts of it could not be read)";
    case kErrBusy: return "another command was writing the archive";
    default: return "internal error";
  }
}

}  // namespace lha
