// The boundary every export crosses: no C++ exception leaves an export, on
// any platform. The interface is C-like and a host may be C, or C++ built by
// another compiler, and cannot catch one; an exception inside the library
// (an allocation that cannot be satisfied) gives the failure result instead.

// Every export is a function-try-block whose handler returns
// OnExportException:
//
//   bool cfgEraseSection(unsigned long handle, char const* section) try {
//     ...
//   } catch (...) {
//     return morvalt::OnExportException(false);
//   }
//
// Each export orders its change so that an exception leaves it whole or not
// made at all: the handler returns to consistent records.

#ifndef MORVALT_API_GUARD_H_
#define MORVALT_API_GUARD_H_

#include "api/last_error.h"

namespace morvalt {

// Called only from the handler of an export: the export's failure result.
// The thread's last error says the call ran out of memory (api/last_error.h).
template <typename Result>
Result OnExportException(Result failure) {
  NoteException();
  return failure;
}

// The same for an export without a result: it returns having done nothing
// more.
inline void OnExportException() { NoteException(); }

}  // namespace morvalt

#endif  // MORVALT_API_GUARD_H_
