#pragma once

#include "platform/rtl/errors.h"

namespace db {

// Every failure of the database layer. what() is a Norwegian message that names the file and the cause.
class EDatabaseError : public rtl::Exception {
  public:
    using rtl::Exception::Exception;
};

}  // namespace db
