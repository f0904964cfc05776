#pragma once

#include "Result.h"

#include <string>

namespace rv {

// The whole content of the file at `path`. A failure's text is the path, a colon and the
// operating system's description of the error ("model/tokenizer.json: No such file or
// directory").
Result<std::string> read_file(const std::string &path);

} // namespace rv
