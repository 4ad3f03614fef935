// Morvalt: a password-protected configuration store for desktop applications.
// The one public header: the 24 exported functions and the CMorvalt class.
// Plain declarations only, so a host may compile it under any C++ standard.

#ifndef MORVALT_H_
#define MORVALT_H_

#if defined(_WIN32)
#if defined(MORVALT_BUILDING)
#define MORVALT_API
#else
#define MORVALT_API __declspec(dllimport)
#endif
#else
#define MORVALT_API __attribute__((visibility("default")))
#endif

// The free functions are __cdecl on Windows whatever a host's default
// convention (/Gz, /Gv), so their decorated names stay the DLL's exports.
// CMorvalt::operator= keeps the default member convention.
#if defined(_WIN32)
#define MORVALT_CALL __cdecl
#else
#define MORVALT_CALL
#endif

// Conventions shared by every function below.
//
// Handles. cfgOpenFile returns a configuration handle. 0 and 1 are its
// failure results and never valid handles. A handle stays valid until the
// cfgClose that matches its last open, or until cfgCloseAll; it is never
// given out again, so a closed handle stays invalid for good. Every function
// given an invalid handle returns its failure result and changes nothing.
//
// Texts. All texts are zero-terminated 8-bit strings in the host's code page.
// A null value, memo or password is taken as the empty text; a null path,
// section name or key name makes the call return its failure result.
// Section and key names match without regard to letter case (ASCII and the
// letters of Windows-1252; on Windows, the letters of the process's ANSI code
// page); where two names match, the first in order wins.
//
// Returned texts belong to the library. They stay valid until the field they
// show is stored again by this process, its section or key is erased by this
// process, or its configuration is closed. (cfgSetValue stores its section's
// and key's names only when their letter case changes.) "Nothing to return" is
// one static empty text, valid for good.
//
// Saving. Every function that changes a configuration rewrites its whole file
// before it returns, atomically: the file holds either the old or the new
// state, never a mix. Functions with a bool result return false when the file
// could not be written; the change stays in memory and the next successful
// save writes it, unless another process rewrites the file first: the next
// change then takes that file's records as they are, and the change that
// failed is gone. Closing writes nothing. A save replaces only a file the
// process may write itself (one read-only for it fails, false) and never
// lets in anyone the old file kept out: where the old file's group cannot be
// kept, the new file's group gets no access. On POSIX a symbolic link is
// followed only when it belongs to the process's user or root, or to the
// owner of the file it leads to; through any other link a change fails and
// an open returns 0, and nothing of the file behind it is read.
//
// Other processes. Each change runs under an exclusive lock of the file
// (released by the system if the process dies). When another process
// rewrote the file since this one last read or wrote it, the change first
// reads the file and brings the records up to date, keeping every section
// and key still there in the same order (positions held on them stay valid,
// and a walk from one goes on over every other that stayed, once), so no
// process loses another's change. A record that another process erased and
// wrote again, or moved, counts as erased: a position on it ends the walk,
// and it comes back as a new record. A file that changed and cannot be read
// with this configuration's password is never overwritten: the change fails
// (false) and stays in memory. A change waits at most 5 seconds for the lock,
// then fails likewise; processes waiting for it take it in turn, and one that
// has just saved gives way to those already waiting. Getters read memory
// only; a host sees other processes' changes after its next change or its
// next cfgOpenFile of the path. Texts
// returned earlier stay readable memory across such a refresh until the
// configuration is closed, so memory grows by every text other processes'
// changes replaced. Any user who can read the file can hold its lock and so
// make changes (and opens) wait the 5 seconds and fail, though not change
// the file through it.
//
// Threads. Every function may be called from any thread: the library runs
// one call at a time, in order of arrival (a call waiting for another
// process's lock holds up the other threads' calls too), except that a
// change lets other calls run while its save compresses and writes the
// file. A text returned to one thread follows the rule above when another
// thread stores the same field. A child of fork() may call in only when no
// other thread was inside a call at the fork (a change writing its file
// counts): else it may wait for that thread for good.

// A walk position: opaque to the host, which stores it, passes it back and
// compares it with null. Null ends a walk.
struct __POSITION;

// ---------------------------------------------------------------------------
// Opening and closing
// ---------------------------------------------------------------------------

// Opens the configuration file at `path` with `password` (the empty text for
// none). A path already open, with the same password, shares that
// configuration and counts one more reference, after bringing it up to date
// with the file when another process changed it. A path that does not exist
// is created as an empty configuration. Returns the handle; 1 when the password
// does not match; 0 when the file cannot be opened or created, is not a
// configuration file, is damaged (a file longer than its header says among
// them; it is refused without being read whole), or the password cannot be
// stored.
MORVALT_API unsigned long MORVALT_CALL cfgOpenFile(char const* path,
                                                   char const* password);

// Drops one reference; the last one frees the configuration. Writes nothing.
MORVALT_API void MORVALT_CALL cfgClose(unsigned long handle);

// Frees every open configuration, whatever its reference count.
MORVALT_API void MORVALT_CALL cfgCloseAll(void);

// ---------------------------------------------------------------------------
// Values
// ---------------------------------------------------------------------------

// Returns the value of `key` in `section`, or the `fallback` pointer itself
// when the handle, the section or the key is missing.
MORVALT_API char const* MORVALT_CALL cfgGetValue(unsigned long handle,
                                                 char const* section,
                                                 char const* key,
                                                 char const* fallback);

// Returns the value read as a 32-bit integer (leading white space, an
// optional sign, digits; saturated at the 32-bit limits; 0 without digits),
// or `fallback` when the handle, the section or the key is missing.
MORVALT_API int MORVALT_CALL cfgGetValue(unsigned long handle,
                                         char const* section, char const* key,
                                         int fallback);
MORVALT_API long MORVALT_CALL cfgGetValue(unsigned long handle,
                                          char const* section, char const* key,
                                          long fallback);

// Stores `value` under `section` and `key`, creating either at the end of its
// list when missing; the names take the letter case given here. A non-zero
// `integer_flag` marks the key as an integer when the text is exactly the
// decimal form of a 32-bit integer. Returns true once the file is saved;
// false for an invalid handle, a text the file cannot hold (a name or value
// containing its own closing tag) or a failed save.
MORVALT_API bool MORVALT_CALL cfgSetValue(unsigned long handle,
                                          char const* section, char const* key,
                                          char const* value, int integer_flag);

// Stores `value` as its decimal text, marked as an integer. Returns false
// also for a value outside the 32-bit range.
MORVALT_API bool MORVALT_CALL cfgSetValue(unsigned long handle,
                                          char const* section, char const* key,
                                          long value);

// ---------------------------------------------------------------------------
// Memos: of the file, of a section, of a key
// ---------------------------------------------------------------------------

// Readers return the memo, or the static empty text when the handle, the
// section or the key is missing. Writers replace the memo of an existing
// record and save; they do nothing for a missing record or a memo containing
// its own closing tag ("</cfg:mem>", "</sec:mem>", "</key:mem>").
MORVALT_API char const* MORVALT_CALL cfgGetMemo(unsigned long handle);
MORVALT_API void MORVALT_CALL cfgSetMemo(unsigned long handle,
                                         char const* memo);
MORVALT_API char const* MORVALT_CALL cfgGetSectionMemo(unsigned long handle,
                                                       char const* section);
MORVALT_API void MORVALT_CALL cfgSetSectionMemo(unsigned long handle,
                                                char const* section,
                                                char const* memo);
MORVALT_API char const* MORVALT_CALL cfgGetKeyMemo(unsigned long handle,
                                                   char const* section,
                                                   char const* key);
MORVALT_API void MORVALT_CALL cfgSetKeyMemo(unsigned long handle,
                                            char const* section,
                                            char const* key, char const* memo);

// ---------------------------------------------------------------------------
// Enumeration
// ---------------------------------------------------------------------------

// Position of the first section; null when there is none or the handle is
// invalid.
MORVALT_API struct __POSITION* MORVALT_CALL
cfgFindFirstSectionPosition(unsigned long handle);

// Returns the name of the section at `position` and moves `position` on (null
// after the last). A null position gives the static empty text; an invalid
// handle or a position that designates no section of this configuration
// (stale, foreign, made up, or a key's) gives a null pointer and sets
// `position` to null, so a walk loop ends.
MORVALT_API char const* MORVALT_CALL
cfgFindNextSection(unsigned long handle, struct __POSITION*& position);

// Position of the first key of `section`; null when it has no key, there is
// no such section or the handle is invalid. ("Fist", not "First": the
// exported name is part of the ABI hosts link against.)
MORVALT_API struct __POSITION* MORVALT_CALL
cfgFindFistKeyPosition(unsigned long handle, char const* section);

// Delivers the name, value and attribute (1 for an integer key, else 0) of
// the key at `position` and moves `position` on. Both texts are set to the
// static empty text first; on failure (null position, invalid handle, no
// such section, a position that designates no key of this configuration)
// they stay so, `position` is set to null, so a walk loop ends, and
// `attribute` is not written.
MORVALT_API void MORVALT_CALL cfgFindNextKey(
    unsigned long handle, char const* section, struct __POSITION*& position,
    char const*& key_name, char const*& value, int& attribute);

// ---------------------------------------------------------------------------
// Editing and password
// ---------------------------------------------------------------------------

// Erases the first matching key and saves. False for an invalid handle, a
// missing section or a failed save; true (after saving) also when the key did
// not exist.
MORVALT_API bool MORVALT_CALL cfgEraseKey(unsigned long handle,
                                          char const* section, char const* key);

// Erases the first matching section with all its keys and saves. False for
// an invalid handle or a failed save; true (after saving) also when the
// section did not exist.
MORVALT_API bool MORVALT_CALL cfgEraseSection(unsigned long handle,
                                              char const* section);

// Renames the first matching section or key and saves. No effect for a
// missing record or a new name containing its own closing tag.
MORVALT_API void MORVALT_CALL cfgEditSectionName(unsigned long handle,
                                                 char const* section,
                                                 char const* new_name);
MORVALT_API void MORVALT_CALL cfgEditKeyName(unsigned long handle,
                                             char const* section,
                                             char const* key,
                                             char const* new_name);

// Replaces the password (the empty text removes it) and saves. False for an
// invalid handle, a password the file cannot store (over 255 bytes, or whose
// compressed copy exceeds 256 bytes; the old one is kept) or a failed save.
MORVALT_API bool MORVALT_CALL cfgSetPassword(unsigned long handle,
                                             char const* password);

// An empty class with no state: its assignment operator is one of the 24
// exports, so its name and signature are part of the ABI hosts link against.
class MORVALT_API CMorvalt {
 public:
  // Copies nothing; returns *this.
  CMorvalt& operator=(CMorvalt const& other);
};

#endif  // MORVALT_H_
