/* morvalt_ext.h compiled as C89 and as C++98, both with -pedantic -Werror,
   since C hosts and old C++ hosts include it. Only compiled, never run. */

#include <morvalt_ext.h>

/* Each function taken by its exact type: a changed signature fails here. */
struct MorvaltExtFunctions {
  int(MORVALT_CALL* edit_begin)(unsigned long);
  int(MORVALT_CALL* edit_commit)(unsigned long);
  int(MORVALT_CALL* edit_cancel)(unsigned long);
  int(MORVALT_CALL* changed)(unsigned long);
  int(MORVALT_CALL* wait_for_change)(unsigned long, unsigned long);
  int(MORVALT_CALL* last_error)(int*, char*, unsigned long);
};

static const struct MorvaltExtFunctions kMorvaltExtFunctions = {
    morvalt_edit_begin, morvalt_edit_commit,     morvalt_edit_cancel,
    morvalt_changed,    morvalt_wait_for_change, morvalt_last_error};

/* The kinds are distinct constant expressions. */
typedef char KindsAreDistinct[MORVALT_NO_ERROR != MORVALT_NOT_FOUND &&
                                      MORVALT_LOCKED != MORVALT_INVALID_HANDLE
                                  ? 1
                                  : -1];

const struct MorvaltExtFunctions* MorvaltExtFunctionTable(void);
const struct MorvaltExtFunctions* MorvaltExtFunctionTable(void) {
  return &kMorvaltExtFunctions;
}
