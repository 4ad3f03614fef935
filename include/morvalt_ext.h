/* Morvalt: what the 24 exports of morvalt.h cannot do, as plain C functions:
   many changes in one save, word of another process's change, and why the
   last call on this thread failed. C89-clean; usable from C and any C++. */

#ifndef MORVALT_EXT_H_
#define MORVALT_EXT_H_

/* The same linkage and convention as morvalt.h, token for token, so that
   either header may come first; morvalt.h itself is C++ only. */
#if defined(_WIN32)
#if defined(MORVALT_BUILDING)
#define MORVALT_API
#else
#define MORVALT_API __declspec(dllimport)
#endif
#else
#define MORVALT_API __attribute__((visibility("default")))
#endif
#if defined(_WIN32)
#define MORVALT_CALL __cdecl
#else
#define MORVALT_CALL
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Why a call failed, as morvalt_last_error gives it. */
#define MORVALT_NO_ERROR 0
#define MORVALT_NOT_FOUND 1           /* no such file, section or key */
#define MORVALT_WRONG_PASSWORD 2      /* the file's password is another */
#define MORVALT_NOT_A_CONFIGURATION 3 /* another kind of file, or damaged */
#define MORVALT_CANNOT_READ 4         /* the system refused to read the file */
#define MORVALT_CANNOT_WRITE 5        /* the system refused to write the file */
#define MORVALT_LOCKED 6       /* another holder kept the lock past the bound */
#define MORVALT_INVALID_TEXT 7 /* a text the format cannot hold */
#define MORVALT_OUT_OF_MEMORY 8
#define MORVALT_INVALID_HANDLE 9

/* ------------------------------------------------------------------------
   An edit: many changes, one save, all or nothing.

   morvalt_edit_begin takes the file's lock (waiting for it as a change does,
   5 seconds at most) and brings the records up to date with the file.
   Until the edit ends, the changing exports of morvalt.h called on this
   thread change the records only: their results say whether the change was
   taken into the records, not whether it was saved. morvalt_edit_commit
   saves everything in one save; when that fails the records are as they
   were at the begin and the file is untouched. morvalt_edit_cancel puts the
   records back as they were at the begin and writes nothing.

   An edit belongs to the thread that began it and holds the file's lock
   until it is committed, cancelled or its configuration closed (a close
   cancels it), so edits should be short: other processes' changes wait for
   the lock within their own bound, and other threads' calls on the same
   configuration (getters and walks too) wait until the edit ends, so no
   other thread sees a change before its commit. A process that
   dies with an edit open holds nothing: the system drops its lock. One edit
   per configuration at a time; edits do not nest.

   Each returns 1 on success, 0 on failure (morvalt_last_error says why):
   begin fails for an invalid handle, an edit of this thread already open on
   the configuration, a lock not had within the bound, or a file that
   changed and cannot be read; commit and cancel fail for an invalid handle
   or no edit of this thread; commit also when the save fails.
   ------------------------------------------------------------------------ */
MORVALT_API int MORVALT_CALL morvalt_edit_begin(unsigned long handle);
MORVALT_API int MORVALT_CALL morvalt_edit_commit(unsigned long handle);
MORVALT_API int MORVALT_CALL morvalt_edit_cancel(unsigned long handle);

/* ------------------------------------------------------------------------
   Another process's change.

   morvalt_changed: 1 when the file is no longer the one this configuration
   last read or wrote (another process saved it, or removed it), else 0
   (also for an invalid handle). Cheap: a look at the file's identity,
   and its bytes are read only when the identity differs.

   morvalt_wait_for_change: waits up to `timeout_ms` milliseconds for such a
   change, watching the file's folder (every save renames a new file in),
   and returns 1 at once when the file changed already. After a 1 the
   configuration has been brought up to date with the file, so the getters
   answer its new content and morvalt_changed gives 0 until the next
   outside change. 0 when the time ran out, or for an invalid handle. Other
   threads' calls run while it waits.
   ------------------------------------------------------------------------ */
MORVALT_API int MORVALT_CALL morvalt_changed(unsigned long handle);
MORVALT_API int MORVALT_CALL morvalt_wait_for_change(unsigned long handle,
                                                     unsigned long timeout_ms);

/* ------------------------------------------------------------------------
   Why the last failed call on this thread failed.

   Sets `*kind` (when not null) to one of the MORVALT_ kinds above and
   copies a one-line message naming the file, zero-terminated and cut to
   `size` bytes, into `message` (when not null and `size` is not 0).
   Returns the kind. Every function of this header, and every changing
   export and cfgOpenFile of morvalt.h, sets it: to MORVALT_NO_ERROR (with
   an empty message) when it succeeds.
   ------------------------------------------------------------------------ */
MORVALT_API int MORVALT_CALL morvalt_last_error(int* kind, char* message,
                                                unsigned long size);

#ifdef __cplusplus
}
#endif

#endif /* MORVALT_EXT_H_ */
