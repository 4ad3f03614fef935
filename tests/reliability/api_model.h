// A small in-memory model of what the 24 exports promise, written from their
// contracts and not from the library's code, so the two can be run side by
// side and compared call by call. Distinct spellings of one file are distinct
// configurations that see each other's saves: each change first merges what
// another spelling wrote since this one last read or wrote the file. Saves
// fail only when that file cannot be read with the password this spelling
// last knew it under.

#ifndef MORVALT_TESTS_RELIABILITY_API_MODEL_H_
#define MORVALT_TESTS_RELIABILITY_API_MODEL_H_

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace morvalt_test {

// Every record has an id, unique for the life of the model, that stands for
// the walk position the library gives it.
using RecordId = uint64_t;

struct ModelKey {
  std::string name;
  std::string value;
  int attribute = 0;
  std::string memo;
  RecordId id = 0;
};

struct ModelSection {
  std::string name;
  std::string memo;
  std::vector<ModelKey> keys;
  RecordId id = 0;
};

struct ModelRecords {
  std::string memo;
  std::string password;
  std::vector<ModelSection> sections;
};

// The same records without ids, one line each, to compare with a file.
std::string Describe(const ModelRecords& records);

// Names match without regard to letter case: ASCII and the letters of
// Windows-1252.
bool ModelNamesMatch(const std::string& a, const std::string& b);

// The integer reading of a value: white space, a sign, digits, saturated.
int32_t ModelParseInteger(const std::string& text);

// A password a file can hold: at most 255 bytes, its level-9 compressed copy
// at most 256.
bool ModelPasswordStorable(const std::string& password);

class ApiModel {
 public:
  // A configuration the model keeps, open or closed.
  using CfgId = int;
  static constexpr CfgId kNone = -1;

  enum class OpenOutcome {
    kCannotOpen,
    kWrongPassword,
    kShared,
    kCreated,
    kRead
  };
  struct OpenResult {
    OpenOutcome outcome;
    CfgId cfg;  // kNone unless shared, created or read
  };

  // `file` says which file on disk `spelling` names (kNone: one that cannot
  // be created, its folder is missing); distinct spellings of one file are
  // distinct configurations. A second open of an open spelling shares it and
  // first merges what another spelling wrote (a file it cannot read leaves
  // the records as they are).
  OpenResult Open(const std::string& spelling, int file, const char* password);
  void Close(CfgId cfg);
  void CloseAll();

  bool Live(CfgId cfg) const;
  int RefCount(CfgId cfg) const { return cfgs_[cfg].refs; }
  int LiveCount() const;
  const ModelRecords& Records(CfgId cfg) const { return cfgs_[cfg].records; }
  // What the file holds now; nullopt when it does not exist.
  std::optional<ModelRecords> Disk(int file) const;
  // Puts an existing file in place, as a test writes one before the first
  // open.
  void SetDisk(int file, const ModelRecords& records);

  // The functions below take kNone for an invalid handle and give the
  // export's result; nullopt where the export returns the fallback or the
  // static empty text.
  std::optional<std::string> GetValue(CfgId cfg, const char* section,
                                      const char* key) const;
  bool SetValue(CfgId cfg, const char* section, const char* key,
                const char* value, int integer_flag);
  bool SetLongValue(CfgId cfg, const char* section, const char* key,
                    long value);

  std::optional<std::string> GetMemo(CfgId cfg) const;
  std::optional<std::string> GetSectionMemo(CfgId cfg,
                                            const char* section) const;
  std::optional<std::string> GetKeyMemo(CfgId cfg, const char* section,
                                        const char* key) const;
  void SetMemo(CfgId cfg, const char* memo);
  void SetSectionMemo(CfgId cfg, const char* section, const char* memo);
  void SetKeyMemo(CfgId cfg, const char* section, const char* key,
                  const char* memo);

  bool EraseKey(CfgId cfg, const char* section, const char* key);
  bool EraseSection(CfgId cfg, const char* section);
  void EditSectionName(CfgId cfg, const char* section, const char* new_name);
  void EditKeyName(CfgId cfg, const char* section, const char* key,
                   const char* new_name);
  bool SetPassword(CfgId cfg, const char* password);

  // Walks. 0 is the null position.
  RecordId FirstSection(CfgId cfg) const;
  RecordId FirstKey(CfgId cfg, const char* section) const;
  struct SectionStep {
    bool valid;  // false: the export returns null and the position is null
    std::string name;
    RecordId next;
  };
  SectionStep NextSection(CfgId cfg, RecordId position) const;
  struct KeyStep {
    bool valid;  // false: empty outputs, attribute unchanged, position null
    std::string name;
    std::string value;
    int attribute;
    RecordId next;
  };
  KeyStep NextKey(CfgId cfg, const char* section, RecordId position) const;

  // Saves made so far: every change that succeeds saves once.
  int saves() const { return saves_; }

 private:
  struct Cfg {
    std::string spelling;
    int file;
    int refs = 0;
    ModelRecords records;
    // The file as this configuration last read or wrote it: which write of
    // it, and the password it was under then.
    uint64_t known_write = 0;
    std::string file_password;
  };
  struct DiskFile {
    ModelRecords records;
    uint64_t write = 0;  // unique for the life of the model
  };
  // What each write put in its file (Describe of the records), for a
  // refresh that finds the very bytes it last knew written again.
  std::map<uint64_t, std::string> written_;

  Cfg* LiveCfg(CfgId cfg);
  const Cfg* LiveCfg(CfgId cfg) const;
  ModelSection* FindSection(CfgId cfg, const char* section);
  const ModelSection* FindSection(CfgId cfg, const char* section) const;
  ModelKey* FindKey(CfgId cfg, const char* section, const char* key);
  // Whether the file can be written: false when another spelling left it
  // under a password this configuration does not know. Merges first.
  bool Refresh(Cfg& open);
  // One change: the refresh, then `edit` on the records (false: nothing to
  // save), then the save unless the refresh failed. True when saved.
  bool Change(CfgId cfg, const std::function<bool()>& edit);
  void Merge(ModelRecords& mine, const ModelRecords& disk);
  void Save(Cfg& open);
  void Write(int file, const ModelRecords& records);
  RecordId NewId() { return ++last_id_; }

  std::vector<Cfg> cfgs_;
  std::map<int, DiskFile> disk_;
  RecordId last_id_ = 0;
  uint64_t last_write_ = 0;
  int saves_ = 0;
};

}  // namespace morvalt_test

#endif  // MORVALT_TESTS_RELIABILITY_API_MODEL_H_
