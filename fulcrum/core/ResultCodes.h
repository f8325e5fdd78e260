#pragma once
// The framework's result codes: 0 is success, everything else a failure or a status.
// Their texts and the map from system errors live with the error reports.

#include <cstdint>

enum : int32_t {
    kNoErr = 0,
    kErrGeneric = 1,
    kErrInvalidFormat = 2,
    kErrIncorrectVersion = 3,
    kErrInvalidTag = 4,
    kErrInvalidKey = 5,
    kErrNotFound = 6,
    kErrDuplicated = 7,
    kErrDamagedData = 8,
    kErrOutOfMemory = 9,
    kErrCorruptedMemory = 10,
    kErrVirtualMemory = 11,
    kErrExpansion = 12,
    kErrFailedCreation = 13,
    kErrUnexpectedType = 14,
    kErrUnexpectedStatus = 15,
    kErrInvalidParameter = 16,
    kErrInUse = 17,
    kErrBusy = 18,
    kErrTooManyEntries = 19,
    kErrNotEnoughEntries = 20,
    kErrBufferSize = 21,
    kErrInvalidSize = 22,
    kErrInvalidNesting = 23,
    // Statuses: never reported to the user.
    kStatusCancelled = 24,
    kStatusNothingToChange = 25,
    kStatusHandled = 26,
    kStatusReserved27 = 27,
    kErrNotImplemented = 28,
    kErrDamagedComposite = 29,
    kErrCannotExpand = 30,
    kErrCompositeExpected = 100,
    kErrNoCodeFragments = 110,
    kErrCanvasMemory = 120,
    kErrCanvasUpdate = 121,
    // File codes.
    kErrDiskFull = -34,
    kErrDamagedMedia = -36,
    kErrEndOfFile = -39,
    kErrFileNotFound = -43,
    kErrPermission = -54,
    kErrInvalidPath = -120,
};
