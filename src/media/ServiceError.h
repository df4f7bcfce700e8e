// ServiceError: why a media service did not start. The service answers it to the media
// manager, which shows it in the fatal start-up message: the code is 0 when the service has
// told the user nothing itself, else the code of the service that has (its own message box
// was all the user should see), and the text is the service's report.
#pragma once

#include <string>

namespace QOR {

struct ServiceError {
    int code = 0;
    std::string text;
};

}  // namespace QOR
