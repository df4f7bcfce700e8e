// QuietLog: the log function of the fuzz targets. Their inputs are meant to fail, and every
// failure's log line would otherwise be printed for each of millions of inputs.
#pragma once

namespace QOR::Fuzz {

inline int QuietLog(const char*, ...) { return 0; }

}  // namespace QOR::Fuzz
