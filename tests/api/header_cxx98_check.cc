// The public header compiled as C++98 with -pedantic -Werror, since hosts
// may build with any standard. Only compiled, never linked or run.

#include <morvalt.h>

// Each overload taken by its exact type: a changed signature fails here.
struct MorvaltExports {
  unsigned long (*open_file)(char const*, char const*);
  void (*close)(unsigned long);
  void (*close_all)(void);
  // The three getters share one name in the initializer and are told apart by the type of the
  // field they fill, so each field must keep the exact default and result type of its overload.
  char const* (*get_text)(unsigned long, char const*, char const*, char const*);
  int (*get_int)(unsigned long, char const*, char const*, int);
  long (*get_long)(unsigned long, char const*, char const*, long);
  bool (*set_text)(unsigned long, char const*, char const*, char const*, int);
  bool (*set_long)(unsigned long, char const*, char const*, long);
  char const* (*get_memo)(unsigned long);
  void (*set_memo)(unsigned long, char const*);
  char const* (*get_section_memo)(unsigned long, char const*);
  void (*set_section_memo)(unsigned long, char const*, char const*);
  char const* (*get_key_memo)(unsigned long, char const*, char const*);
  void (*set_key_memo)(unsigned long, char const*, char const*, char const*);
  struct __POSITION* (*first_section)(unsigned long);
  // The position is a reference to a pointer because the call itself moves it on; a by-value
  // parameter would be another type and would not compile here.
  char const* (*next_section)(unsigned long, struct __POSITION*&);
  struct __POSITION* (*first_key)(unsigned long, char const*);
  void (*next_key)(unsigned long, char const*, struct __POSITION*&,
                   char const*&, char const*&, int&);
  bool (*erase_key)(unsigned long, char const*, char const*);
  bool (*erase_section)(unsigned long, char const*);
  void (*edit_section_name)(unsigned long, char const*, char const*);
  void (*edit_key_name)(unsigned long, char const*, char const*, char const*);
  bool (*set_password)(unsigned long, char const*);
  CMorvalt& (CMorvalt::*assign)(CMorvalt const&);
};

MorvaltExports TakeMorvaltExports() {
  // The list fills the fields by position, so a field added or moved in the struct must be added
  // or moved here too.
  MorvaltExports exports = {
      &cfgOpenFile, &cfgClose, &cfgCloseAll, &cfgGetValue, &cfgGetValue,
      &cfgGetValue, &cfgSetValue, &cfgSetValue, &cfgGetMemo, &cfgSetMemo,
      &cfgGetSectionMemo, &cfgSetSectionMemo, &cfgGetKeyMemo, &cfgSetKeyMemo,
      &cfgFindFirstSectionPosition, &cfgFindNextSection,
      &cfgFindFistKeyPosition, &cfgFindNextKey, &cfgEraseKey, &cfgEraseSection,
      &cfgEditSectionName, &cfgEditKeyName, &cfgSetPassword,
      &CMorvalt::operator= };
  return exports;
}

// A host's walk, written the way a C++98 host would.
int CountMorvaltKeys(unsigned long handle) {
  int count = 0;
  struct __POSITION* sections = cfgFindFirstSectionPosition(handle);
  // The call that returns a section also moves the position on, and the walk ends once it is null,
  // written 0 since C++98 has no nullptr.
  while (sections != 0) {
    char const* section = cfgFindNextSection(handle, sections);
    struct __POSITION* keys = cfgFindFistKeyPosition(handle, section);
    while (keys != 0) {
      char const* name = 0;
      char const* value = 0;
      int attribute = 0;
      cfgFindNextKey(handle, section, keys, name, value, attribute);
      ++count;
    }
  }
  CMorvalt a;
  CMorvalt b;
  a = b;
  // A literal 0 could also become a null pointer or a long, but int is the exact match, so the
  // first call takes the int overload; 0L takes the long one.
  return count + cfgGetValue(handle, "S", "k", 0) +
         static_cast<int>(cfgGetValue(handle, "S", "k", 0L));
}
