// The score-client library: its one global record, load and unload, and the exported calls
// with the command queue.
#include "zubi.h"

#include <time.h>

#include <string>

#include "transport.h"
#include "zubi_internal.h"

namespace zubi {

namespace {

Record* g_record = nullptr;
uint32_t (*g_tickSource)() = nullptr;

std::string Text(const char* s) { return s ? std::string(s) : std::string(); }

// Prepares the services the library uses, then the delimiter: one CR.
void StartRuntime() {
  TransportGlobalInit();
  g_record = new Record;
  g_record->Delimiter = "\r";
}

void InitLibraryData() {
  g_record->ResultLines.assign(kMaxLines + 1, std::string());
  g_record->Commands.clear();
  g_record->SplitList.clear();
}

void EndRuntimeServices() {
  // Worker handles are released without waiting for the threads.
  ReleaseWorkers(*g_record, true);
}

void StopRuntime() {
  if (!g_record) return;
  // A worker still running writes its channel's status word when it ends, so its record must
  // outlive it; the host unloads only when none runs, and then everything is released.
  bool workerRunning = AnyWorkerRunning(*g_record);
  EndRuntimeServices();
  if (workerRunning) {
    g_record = nullptr;
    return;
  }
  delete g_record;
  g_record = nullptr;
  TransportGlobalCleanup();
}

__attribute__((constructor)) void OnLoad() { LibraryEntry(nullptr, 1, nullptr); }
__attribute__((destructor)) void OnUnload() { LibraryEntry(nullptr, 0, nullptr); }

}  // namespace

Record& State() { return *g_record; }

int32_t LibraryEntry(void* /*instance*/, int32_t reason, void* /*reserved*/) {
  if (reason == 1 && !g_record) {
    StartRuntime();
    InitLibraryData();
  } else if (reason == 0) {
    StopRuntime();
  }
  return 1;
}

uint32_t GetTickCount() {
  if (g_tickSource) return g_tickSource();
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint32_t>(static_cast<uint64_t>(ts.tv_sec) * 1000u +
                               static_cast<uint64_t>(ts.tv_nsec) / 1000000u);
}

void SetTickSourceForTests(uint32_t (*source)()) { g_tickSource = source; }

void ReloadForTests() {
  LibraryEntry(nullptr, 0, nullptr);
  LibraryEntry(nullptr, 1, nullptr);
}

}  // namespace zubi

using zubi::State;

extern "C" {

int32_t ZUBI_SetServer(const char* server) {
  zubi::Record& r = State();
  r.Server = zubi::Text(server);
  // The channel is reset only when no queued command runs on it: resetting a running channel
  // would let a second worker start on the same cache file.
  if (r.ThreadedStatus.load() != 1) r.ThreadedStatus.store(0);
  return 0;
}
int32_t ZUBI__SetServer(const char* server) { return ZUBI_SetServer(zubi::Text(server).c_str()); }

int32_t ZUBI_SetKeySend(const char* key) {
  State().KeySend = zubi::Text(key);
  return 0;
}
int32_t ZUBI__SetKeySend(const char* key) { return ZUBI_SetKeySend(zubi::Text(key).c_str()); }

int32_t ZUBI_SetKeyReceive(const char* key) {
  State().KeyReceive = zubi::Text(key);
  return 0;
}
int32_t ZUBI__SetKeyReceive(const char* key) {
  return ZUBI_SetKeyReceive(zubi::Text(key).c_str());
}

int32_t ZUBI_SetKey(const char* key) {
  std::string k = zubi::Text(key);
  ZUBI_SetKeySend(k.c_str());
  ZUBI_SetKeyReceive(k.c_str());
  return 0;
}
int32_t ZUBI__SetKey(const char* key) { return ZUBI_SetKey(zubi::Text(key).c_str()); }

int32_t ZUBI_SetDelimiter(const char* delimiter) {
  State().Delimiter = zubi::Text(delimiter);
  return 0;
}
int32_t ZUBI__SetDelimiter(const char* delimiter) {
  return ZUBI_SetDelimiter(zubi::Text(delimiter).c_str());
}

int32_t ZUBI__Send(int32_t id, const char* request, int32_t encrypt, int32_t front) {
  zubi::Record& r = State();
  std::string req = zubi::Text(request);
  std::string tick = std::to_string(static_cast<int32_t>(zubi::GetTickCount()));
  std::string tagged = req + (req.find('?') == std::string::npos ? "?ZUBI_id=" : "&ZUBI_id=") + tick;
  std::string command = tagged;
  if (encrypt != 0) {
    // Everything after the first "?", the tag included, travels as one encrypted argument.
    size_t p = tagged.find('?');
    command = tagged.substr(0, p + 1) + "ZUBI_argEncrypted=" +
              zubi::EncryptToHex(tagged.substr(p + 1), r.KeySend);
  }

  if (id == zubi::kDirectId) {
    zubi::StartDirectRequest(command, r.Server);
    r.ResultState = r.DirectStatus;
    r.ResultText.clear();
    if (r.ResultState == 2) zubi::ReadDirectResult();
    return 0;
  }

  zubi::QueuedCommand c;
  c.Id = id;
  c.Request = command;
  c.Server = r.Server;
  c.State = ZUBI_STATE_WAITING;
  if (front == 0) {
    r.Commands.push_back(std::move(c));
  } else {
    r.Commands.push_front(std::move(c));
  }
  return 0;
}

int32_t ZUBI_Update() {
  zubi::Record& r = State();
  if (r.ThreadedStatus.load() == 1) return 0;  // a queued command is running
  for (auto it = r.Commands.begin(); it != r.Commands.end();) {
    zubi::QueuedCommand& c = *it;
    if (c.State == ZUBI_STATE_WAITING) {
      zubi::StartThreadedRequest(c.Request, c.Server);
      c.State = ZUBI_STATE_RUNNING;
    }
    if (c.State == ZUBI_STATE_RUNNING) {
      c.PollTime = static_cast<int32_t>(zubi::GetTickCount());
      c.State = r.ThreadedStatus.load();
      if (c.State != ZUBI_STATE_RUNNING) zubi::CollectResult(c);
      return 0;
    }
    int32_t waited = static_cast<int32_t>(zubi::GetTickCount() - static_cast<uint32_t>(c.PollTime));
    if (waited > zubi::kExpiryMillis) {
      it = r.Commands.erase(it);
    } else {
      ++it;
    }
  }
  return 0;
}

int32_t ZUBI_GetNumberOfCommandsInQueue() { return static_cast<int32_t>(State().Commands.size()); }

// Deletes the waiting commands of the id (and those of id -1). A running command of the id (or
// of id -1) stays in the queue, but its request is stopped at once: it finishes, at a later
// update, in the state of a request cut by its time limit (4 before its reply came, 6 during
// it), and is received as any other. Finished commands stay.
int32_t ZUBI_Cancel(int32_t id) {
  zubi::Record& r = State();
  auto& commands = r.Commands;
  for (auto it = commands.begin(); it != commands.end();) {
    bool ofId = it->Id == id || it->Id == -1;
    if (ofId && it->State == ZUBI_STATE_RUNNING && r.ThreadedStatus.load() == ZUBI_STATE_RUNNING) {
      zubi::StopThreadedRequest(r);
    }
    if (it->State == ZUBI_STATE_WAITING && ofId) {
      it = commands.erase(it);
    } else {
      ++it;
    }
  }
  return 0;
}

int32_t ZUBI_Receive(int32_t id) {
  zubi::Record& r = State();
  for (auto it = r.Commands.begin(); it != r.Commands.end(); ++it) {
    if (it->Id != id || it->State == ZUBI_STATE_WAITING || it->State == ZUBI_STATE_RUNNING) continue;
    r.ResultState = it->State;
    r.ResultText = it->Result;
    r.ResultLineCount = it->NbOfLines;
    for (int i = 0; i < zubi::kMaxLines; ++i) {
      if (i < static_cast<int>(it->Lines.size())) {
        r.ResultLines[i] = it->Lines[i];
      } else if (!r.ResultLines[i].empty()) {
        r.ResultLines[i].clear();
      }
    }
    r.Commands.erase(it);
    return 1;
  }
  return 0;
}

int32_t ZUBI_GetState() { return State().ResultState; }

const char* ZUBI__GetResult(int32_t line) {
  zubi::Record& r = State();
  if (r.ResultState != ZUBI_STATE_FINISHED_OK) {
    r.ResultText.clear();
    return r.ResultText.c_str();
  }
  if (line >= 1 && line <= r.ResultLineCount) return r.ResultLines[line - 1].c_str();
  return r.ResultText.c_str();
}

int32_t ZUBI_GetNbOfLines() {
  const zubi::Record& r = State();
  return r.ResultState == ZUBI_STATE_FINISHED_OK ? r.ResultLineCount : 0;
}

}  // extern "C"
