#pragma once

#include <stdexcept>

namespace kindrel {

// The JSON reader's own failure (not valid JSON, or a record of the wrong shape). Its what()
// names the record and the key or position, never the data read, and reaches callers
// unchanged.
class JsonReadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace kindrel
