// The boundary every export crosses: in the Windows DLL no C++ exception
// may leave an export, since a host built by another compiler cannot catch
// it; elsewhere an exception leaves the export unchanged, as the host's own.

// Built with MORVALT_CONTAIN_EXCEPTIONS (the Windows DLL), an allocation
// failure gives the export's failure result instead. Every export is a
// function-try-block whose handler returns OnExportException:
//
//   bool cfgEraseSection(unsigned long handle, char const* section) try {
//     ...
//   } catch (...) {
//     return morvalt::OnExportException(false);
//   }

#ifndef MORVALT_API_GUARD_H_
#define MORVALT_API_GUARD_H_

namespace morvalt {

// Called only from the handler of an export: gives `failure` where
// exceptions are contained, and otherwise rethrows the exception being
// handled. What the export changed before the exception stays changed.
template <typename Result>
Result OnExportException(Result failure) {
#if defined(MORVALT_CONTAIN_EXCEPTIONS)
  return failure;
#else
  (void)failure;
  throw;
#endif
}

// The same for an export without a result.
inline void OnExportException() {
#if !defined(MORVALT_CONTAIN_EXCEPTIONS)
  throw;
#endif
}

}  // namespace morvalt

#endif  // MORVALT_API_GUARD_H_
