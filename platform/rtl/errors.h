#pragma once

#include <stdexcept>
#include <string>

namespace rtl {

// Base of every error the program shows to the user; what() is the Norwegian message, UTF-8.
class Exception : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// A text that cannot be read as the value asked for.
class EConvertError : public Exception {
  public:
    using Exception::Exception;
};

}  // namespace rtl
