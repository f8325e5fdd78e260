#pragma once
// The framework's exception classes; each carries a message text.

#include <cstdint>
#include <stdexcept>
#include <string>

class CXPException : public std::runtime_error {
public:
    // A null text gives an empty message.
    explicit CXPException(const char* message) : std::runtime_error(message ? message : "") {}
};

class CXPLogicError : public CXPException {
public:
    using CXPException::CXPException;
};

class CXPInvalidArgument : public CXPLogicError {
public:
    using CXPLogicError::CXPLogicError;
};

class CXPRunTimeError : public CXPException {
public:
    using CXPException::CXPException;
};

namespace Fulcrum {
// A runtime error with the framework code it was raised for.
class Exception : public std::runtime_error {
public:
    Exception(int32_t code, const std::string& message) : std::runtime_error(message), code_(code) {}
    int32_t Code() const { return code_; }

private:
    int32_t code_;
};
} // namespace Fulcrum
