// The score-client library's exported interface.
//
// Texts are NUL-terminated 8-bit strings; a null pointer counts as the empty text. The library
// copies every text argument on entry. The one text it returns (a result line) lives in the
// library's storage until the next call that changes the current result: copy it at once.
//
// Calling convention: this platform has one C calling convention, so the exports use it.
#pragma once

#include <cstdint>

#if defined(__GNUC__)
#define ZUBI_EXPORT __attribute__((visibility("default")))
#else
#define ZUBI_EXPORT
#endif

extern "C" {

// State codes of a request, a channel and the current result.
enum {
  ZUBI_STATE_INITIALISED = 0,
  ZUBI_STATE_RUNNING = 1,
  ZUBI_STATE_FINISHED_OK = 2,
  ZUBI_STATE_NO_NETWORK = 3,
  ZUBI_STATE_CONNECTION_FAILED = 4,
  ZUBI_STATE_REQUEST_FAILED = 5,
  ZUBI_STATE_LOCAL_ERROR = 6,
  ZUBI_STATE_WAITING = 99
};

ZUBI_EXPORT int32_t ZUBI_SetServer(const char* server);
ZUBI_EXPORT int32_t ZUBI__SetServer(const char* server);
ZUBI_EXPORT int32_t ZUBI_SetKeySend(const char* key);
ZUBI_EXPORT int32_t ZUBI__SetKeySend(const char* key);
ZUBI_EXPORT int32_t ZUBI_SetKeyReceive(const char* key);
ZUBI_EXPORT int32_t ZUBI__SetKeyReceive(const char* key);
ZUBI_EXPORT int32_t ZUBI_SetKey(const char* key);
ZUBI_EXPORT int32_t ZUBI__SetKey(const char* key);
ZUBI_EXPORT int32_t ZUBI_SetDelimiter(const char* delimiter);
ZUBI_EXPORT int32_t ZUBI__SetDelimiter(const char* delimiter);

ZUBI_EXPORT int32_t ZUBI__Send(int32_t id, const char* request, int32_t encrypt, int32_t front);
ZUBI_EXPORT int32_t ZUBI_Update();
ZUBI_EXPORT int32_t ZUBI_GetNumberOfCommandsInQueue();
ZUBI_EXPORT int32_t ZUBI_Cancel(int32_t id);
ZUBI_EXPORT int32_t ZUBI_Receive(int32_t id);
ZUBI_EXPORT int32_t ZUBI_GetState();
ZUBI_EXPORT const char* ZUBI__GetResult(int32_t line);
ZUBI_EXPORT int32_t ZUBI_GetNbOfLines();

}  // extern "C"
