#pragma once

#include <string>

#include "platform/rtl/errors.h"

namespace db {

// What kind of failure it was: callers and tests tell failures apart by this, never by the message.
enum class ErrorKind {
    NotFound,      // no such table, field, record, row or index
    InUse,         // another user holds the table, its header or the record
    ReadOnly,      // the table may be read but not written
    Damaged,       // not a table, a broken header, or a file another program cut short or replaced
    IO,            // the system refused a read or a write
    InvalidValue,  // a value, a layout or an index the field or the file cannot hold
    Usage,         // a call the table's state does not allow: not open, not editing, open when it must not be
    Other,         // from the layers above the file and the dataset
};

// Every failure of the database layer. what() is a Norwegian message that names the file and the cause.
class EDatabaseError : public rtl::Exception {
  public:
    EDatabaseError(ErrorKind kind, const std::string& message) : rtl::Exception(message), kind_(kind) {}
    explicit EDatabaseError(const std::string& message) : EDatabaseError(ErrorKind::Other, message) {}
    ErrorKind kind() const { return kind_; }

  private:
    ErrorKind kind_;
};

// The cause of a failed system call (an errno value), in Norwegian, for the end of a message about a file.
std::string systemErrorText(int e);

}  // namespace db
