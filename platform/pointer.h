#pragma once

namespace sorvane {

class IPointer {
 public:
  virtual ~IPointer() = default;
  // The application-wide mouse pointer: the hourglass or the normal one.
  virtual void SetBusy(bool busy) = 0;
};

}  // namespace sorvane
