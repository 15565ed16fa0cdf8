// What a database call says when it fails, for tests that compare the message itself.
#pragma once

#include <functional>
#include <string>

#include "platform/db/errors.h"

namespace testsupport {

// The message of the database error the call throws, or `none` when it throws nothing.
inline std::string messageOf(const std::function<void()>& call, const std::string& none = "(no error)") {
    try {
        call();
    } catch (const db::EDatabaseError& e) {
        return e.what();
    }
    return none;
}

}  // namespace testsupport
