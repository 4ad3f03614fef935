// Builds the records of an import from UTF-8 texts, refusing the first text
// that the file cannot hold, named by where it stands.

#ifndef MORVALT_TOOLS_FORMS_RECORD_BUILDER_H_
#define MORVALT_TOOLS_FORMS_RECORD_BUILDER_H_

#include <string>

#include "store/records.h"
#include "text/code_page.h"

namespace morvalt {

class RecordBuilder {
 public:
  // `cfg` must be empty; the records are appended to it.
  RecordBuilder(const CodePage& page, Config* cfg) : page_(page), cfg_(cfg) {}

  // Each throws ToolError (ErrorKind::kRefused) naming the text, e.g. 'section
  // 2 "Main", key 1 "Port": the value contains "</key:val>", …'.
  void FileMemo(const std::string& memo);
  void StartSection(const std::string& name, const std::string& memo);
  // A key of the last section; there must be one. `integer` needs a value
  // in the "%d" form of a 32-bit integer, which is what the file keeps.
  void AppendKey(const std::string& name, const std::string& value,
                 bool integer, const std::string& memo);

 private:
  const CodePage& page_;
  Config* cfg_;
  Section* section_ = nullptr;
  std::string section_where_;
  size_t sections_ = 0;
  size_t keys_ = 0;
};

}  // namespace morvalt

#endif  // MORVALT_TOOLS_FORMS_RECORD_BUILDER_H_
