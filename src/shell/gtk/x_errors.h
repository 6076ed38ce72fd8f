#pragma once
// X errors that end the program unless someone catches them (x_errors.cpp).
#include <gdk/gdk.h>

namespace zlm::shell {

// After GDK has opened the display: an X error that no trap of GDK's covers, on any X connection
// of the process, is written as one line on standard error and passed over.
void keep_running_on_x_errors();

// The program's own X requests made in its scope are GDK's to trap: an error on them is dropped.
class XErrorTrap {
 public:
  XErrorTrap();
  ~XErrorTrap();
  XErrorTrap(const XErrorTrap&) = delete;
  XErrorTrap& operator=(const XErrorTrap&) = delete;

 private:
  GdkDisplay* display_ = nullptr;
};

}  // namespace zlm::shell
