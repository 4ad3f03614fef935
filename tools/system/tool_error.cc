// Mapping the library's statuses to exit statuses.

#include "system/tool_error.h"

namespace morvalt {

void ThrowStatus(const Status& status, const std::string& path) {
  switch (status.code()) {
    case Status::Code::kIoError:
      throw ToolError(kExitCannotWrite, status.message());
    case Status::Code::kNotFound:
      throw ToolError(kExitNotFound, path + ": " + status.message());
    case Status::Code::kCorrupt: {
      const std::string& what = status.message();
      bool foreign = what.rfind("not a configuration file", 0) == 0;
      throw ToolError(kExitDamaged,
                      path + (foreign ? ": " : ": damaged file: ") + what);
    }
    case Status::Code::kWrongPassword:
      throw ToolError(kExitPassword, path + ": wrong password");
    case Status::Code::kRefused:
      throw ToolError(kExitRefused, path + ": " + status.message());
    case Status::Code::kOk:
      break;
  }
  throw ToolError(kExitInternal, path + ": unexpected failure");
}

}  // namespace morvalt
