// The in-memory records of an open configuration: the configuration, its
// sections and their keys, with the operations that create, find and remove
// them. The records know nothing of files or handles.

#ifndef MORVALT_STORE_RECORDS_H_
#define MORVALT_STORE_RECORDS_H_

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

namespace morvalt {

// What a host holds as a walk position: a number that designates one section
// or key for as long as it lives and is never given to another one. 0 is no
// position.
using PositionToken = uintptr_t;

struct _struct_Key {
  std::string name;
  std::string value;  // integers too are held as their decimal text
  int32_t attribute = 0;  // 1 marks a value the file holds as an integer
  std::string memo;
  PositionToken position = 0;
};

struct _struct_Section {
  std::string name;
  std::string memo;
  std::list<_struct_Key> keys;  // file order, then order of creation
  PositionToken position = 0;
};

using SectionList = std::list<_struct_Section>;
using KeyList = std::list<_struct_Key>;

// Where each live position of one configuration stands, so that a position
// handed back by a host is checked here and never followed blindly.
class PositionTable {
 public:
  struct KeyPlace {
    _struct_Section* section;
    KeyList::iterator key;
  };

  void AddSection(SectionList::iterator section);
  void AddKey(_struct_Section* section, KeyList::iterator key);
  void Forget(PositionToken position) {
    sections_.erase(position);
    keys_.erase(position);
  }

  // Null when `position` designates no live section (or key) of this
  // configuration.
  const SectionList::iterator* FindSection(PositionToken position) const;
  const KeyPlace* FindKey(PositionToken position) const;

 private:
  std::unordered_map<PositionToken, SectionList::iterator> sections_;
  std::unordered_map<PositionToken, KeyPlace> keys_;
};

struct _struct_Cfg {
  unsigned long self = 0;  // the handle; set when the record is registered
  int32_t refCount = 1;  // opens not yet matched by a close
  std::string fileName;  // exactly as the host passed it
  std::string memo;
  std::string password;  // empty: no password
  int32_t version = 20;  // 10 or 20: the format the file was read in
  SectionList sections;  // file order, then order of creation
  PositionTable positions;
};

// A new configuration with no memo and no sections, not yet registered.
std::unique_ptr<_struct_Cfg> NewCfg(std::string_view path,
                                    std::string_view password,
                                    int32_t version);

// Appends a section (empty memo, no keys) or a key (empty value, attribute 0,
// empty memo) at the tail of its list and returns it. Namesakes are allowed.
_struct_Section* AddSection(_struct_Cfg& cfg, std::string_view name);
_struct_Key* AddKey(_struct_Cfg& cfg, _struct_Section& section,
                    std::string_view name);

// The first record from the head whose name matches `name` without regard to
// letter case (platform/nocase.h), or null.
_struct_Section* FindSection(_struct_Cfg& cfg, std::string_view name);
_struct_Key* FindKey(_struct_Section& section, std::string_view name);

// Remove one record (a section with all its keys) and free it; the others
// keep their order. Positions designating the removed records die with them.
void RemoveKey(_struct_Cfg& cfg, _struct_Section& section, _struct_Key* key);
void RemoveSection(_struct_Cfg& cfg, _struct_Section* section);

}  // namespace morvalt

#endif  // MORVALT_STORE_RECORDS_H_
