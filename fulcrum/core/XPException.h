#pragma once
// The framework's exception classes; each carries a message text.

#include <stdexcept>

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
