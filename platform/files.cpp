// Files and streams: reading only what is a regular file, replacing a file whole without ever
// losing or clobbering one, and the few questions about folders that the settings ask.
#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "leaving.h"
#include "platform.h"

struct TStream {
  std::FILE* file = nullptr;
  bool writing = false;
  bool writeFailed = false;
  bool readFailed = false;
  int writeError = 0;   // errno of the first write that failed
  std::string target;   // a stream of OpenFileWrite: the file it replaces when closed...
  std::string temp;     // ...and the new file of its own beside it, holding the bytes until then
};

namespace {

std::string Reason(int error) { return std::strerror(error); }

std::string NotARegularFile(mode_t mode) {
  const char* kind = S_ISDIR(mode)                      ? "a folder"
                     : S_ISFIFO(mode)                   ? "a named pipe"
                     : S_ISCHR(mode) || S_ISBLK(mode)   ? "a device"
                     : S_ISSOCK(mode)                   ? "a socket"
                                                        : "something else";
  return std::string("not a regular file (") + kind + ")";
}

std::string FolderOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// The file that `path` finally names, each link followed from its own folder. `exists` false: the
// name is free (a dangling link's target, for one). false, with the reason, when it cannot be told.
bool FinalTarget(const std::string& path, std::string* target, struct stat* st, bool* exists,
                 std::string* whyNot) {
  std::string at = path;
  for (int hops = 0;; ++hops) {
    if (lstat(at.c_str(), st) != 0) {
      if (errno != ENOENT) {
        *whyNot = Reason(errno);
        return false;
      }
      *exists = false;
      *target = at;
      return true;
    }
    if (!S_ISLNK(st->st_mode)) {
      *exists = true;
      *target = at;
      return true;
    }
    if (hops == 40) {
      *whyNot = Reason(ELOOP);
      return false;
    }
    std::vector<char> link(static_cast<size_t>(st->st_size > 0 ? st->st_size : 255) + 2);
    ssize_t n = readlink(at.c_str(), link.data(), link.size());
    if (n < 0 || static_cast<size_t>(n) >= link.size()) {
      *whyNot = Reason(n < 0 ? errno : ENAMETOOLONG);
      return false;
    }
    const std::string text(link.data(), static_cast<size_t>(n));
    at = text[0] == '/' ? text : FolderOf(at) + "/" + text;
  }
}

std::string RandomTag() {
  unsigned char b[6];
  if (getrandom(b, sizeof b, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof b)) {
    static unsigned counter = 0;
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    unsigned long v = static_cast<unsigned long>(now.tv_nsec) ^ (static_cast<unsigned long>(getpid()) << 20) ^
                      (++counter * 2654435761u);
    for (unsigned char& c : b) {
      c = static_cast<unsigned char>(v);
      v = (v >> 8) | (v << 56);
    }
  }
  char text[16];
  std::snprintf(text, sizeof text, "%02x%02x%02x%02x%02x%02x", b[0], b[1], b[2], b[3], b[4], b[5]);
  return text;
}

// A new file of our own beside `target`: a name nobody has, made here and now (never an old file,
// never through a link). -1 with `error` when it cannot be made.
int CreateOwnFile(const std::string& target, mode_t mode, std::string* temp, int* error) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    *temp = target + ".tmp-" + RandomTag();
    int fd = open(temp->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd >= 0) return fd;
    if (errno != EEXIST) {
      *error = errno;
      return -1;
    }
  }
  *error = EEXIST;
  return -1;
}

// The new files of earlier saves that never reached their rename (the program killed in between,
// the machine's power cut): the same name as ours, "<name>.tmp-" and 12 hexadecimal digits,
// beside the same target. Only regular files of our own, untouched for a minute (a save of
// another copy of the game is done within it); never a link, a folder or any other name.
constexpr time_t kStaleSeconds = 60;

bool OwnFileName(const std::string& name, const std::string& prefix) {
  if (name.size() != prefix.size() + 12 || name.compare(0, prefix.size(), prefix) != 0) return false;
  for (size_t i = prefix.size(); i < name.size(); ++i) {
    const char c = name[i];
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

void RemoveStaleOwnFiles(const std::string& target) {
  const std::string folder = FolderOf(target);
  const size_t slash = target.find_last_of('/');
  const std::string prefix = (slash == std::string::npos ? target : target.substr(slash + 1)) + ".tmp-";
  DIR* dir = opendir(folder.c_str());
  if (!dir) return;
  const int fd = dirfd(dir);
  const time_t now = std::time(nullptr);
  while (const dirent* entry = readdir(dir)) {
    if (!OwnFileName(entry->d_name, prefix)) continue;
    struct stat st;
    if (fstatat(fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (!S_ISREG(st.st_mode) || st.st_uid != geteuid() || now - st.st_mtime < kStaleSeconds) continue;
    unlinkat(fd, entry->d_name, 0);
  }
  closedir(dir);
}

TStream* Refused(std::string* whyNot, const std::string& why) {
  if (whyNot) *whyNot = why;
  return nullptr;
}

}  // namespace

TStream* OpenFileRead(const std::string& path, std::string* whyNot) {
  if (whyNot) whyNot->clear();
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return nullptr;
  if (!S_ISREG(st.st_mode)) return Refused(whyNot, NotARegularFile(st.st_mode));
  // Swapped for a pipe or a device since the look: opened without waiting and looked at again.
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return Refused(whyNot, NotARegularFile(st.st_mode));
  }
  int flags = fcntl(fd, F_GETFL);
  if (flags != -1) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  std::FILE* f = fdopen(fd, "rb");
  if (!f) {
    close(fd);
    return nullptr;
  }
  auto* s = new TStream;
  s->file = f;
  return s;
}

TStream* OpenFileWrite(const std::string& path, std::string* whyNot) {
  if (whyNot) whyNot->clear();
  std::string target, why;
  struct stat st;
  bool exists = false;
  if (!FinalTarget(path, &target, &st, &exists, &why)) return Refused(whyNot, why);
  if (exists && S_ISDIR(st.st_mode)) return Refused(whyNot, Reason(EISDIR));
  if (exists && !S_ISREG(st.st_mode)) return Refused(whyNot, NotARegularFile(st.st_mode));
  const mode_t mode = exists ? (st.st_mode & 07777) : 0644;
  RemoveStaleOwnFiles(target);
  std::string temp;
  int error = 0;
  int fd = CreateOwnFile(target, mode, &temp, &error);
  if (fd < 0) return Refused(whyNot, Reason(error));
  if (exists) fchmod(fd, mode);  // the old file's mode, whatever the umask
  std::FILE* f = fdopen(fd, "wb");
  if (!f) {
    error = errno;
    close(fd);
    unlink(temp.c_str());
    return Refused(whyNot, Reason(error));
  }
  auto* s = new TStream;
  SaveBegins();  // until CloseFileStream has put the file in place
  s->file = f;
  s->writing = true;
  s->target = target;
  s->temp = temp;
  return s;
}

bool CloseFileStream(TStream* stream, std::string* whyNot) {
  if (!stream) return false;
  int error = stream->writeFailed ? (stream->writeError ? stream->writeError : EIO) : 0;
  if (stream->writing) {
    if (!error && std::fflush(stream->file) != 0) error = errno;
    if (!error && fsync(fileno(stream->file)) != 0) error = errno;
  }
  if (std::fclose(stream->file) != 0 && !error) error = errno;
  if (stream->writing) {
    if (!error && std::rename(stream->temp.c_str(), stream->target.c_str()) != 0) error = errno;
    if (error) {
      unlink(stream->temp.c_str());
    } else {
      // The rename itself reaches the disk with its folder. The new file is in place either way:
      // a folder that cannot be flushed does not make the save a failure.
      int folder = open(FolderOf(stream->target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      if (folder >= 0) {
        fsync(folder);
        close(folder);
      }
    }
  }
  if (stream->writing) SaveEnds();
  delete stream;
  if (error && whyNot) *whyNot = Reason(error);
  return error == 0;
}

bool StreamEof(TStream* stream) {
  if (!stream) return true;
  int c = std::fgetc(stream->file);
  if (c == EOF) return true;
  std::ungetc(c, stream->file);
  return false;
}

int StreamReadByte(TStream* stream) {
  if (!stream) return 0;
  int c = std::fgetc(stream->file);
  if (c == EOF) {
    stream->readFailed = true;
    return 0;
  }
  return c;
}

int32_t StreamReadInt(TStream* stream) {
  if (!stream) return 0;
  unsigned char b[4];
  if (std::fread(b, 1, 4, stream->file) != 4) {
    stream->readFailed = true;
    return 0;
  }
  uint32_t v = static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) |
               (static_cast<uint32_t>(b[2]) << 16) | (static_cast<uint32_t>(b[3]) << 24);
  return static_cast<int32_t>(v);
}

std::string StreamReadLine(TStream* stream, size_t longest) {
  std::string line;
  if (!stream) return line;
  for (;;) {
    int c = getc_unlocked(stream->file);
    if (c == EOF || c == '\n' || c == 0) break;
    if (c == '\r' || line.size() >= longest) continue;
    line += static_cast<char>(c);
  }
  return line;
}

std::string StreamReadLine(TStream* stream) { return StreamReadLine(stream, std::string::npos); }

bool StreamReadFailed(const TStream* stream) { return !stream || stream->readFailed; }

void StreamWriteBytes(TStream* stream, const void* data, size_t size) {
  if (!stream || size == 0) return;
  if (std::fwrite(data, 1, size, stream->file) != size && !stream->writeFailed) {
    stream->writeFailed = true;
    stream->writeError = errno;
  }
}

void StreamWriteByte(TStream* stream, int value) {
  unsigned char b = static_cast<unsigned char>(value & 0xFF);
  StreamWriteBytes(stream, &b, 1);
}

void StreamWriteInt(TStream* stream, int32_t value) {
  uint32_t v = static_cast<uint32_t>(value);
  unsigned char b[4] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                        static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 24)};
  StreamWriteBytes(stream, b, 4);
}

void StreamWriteLine(TStream* stream, const std::string& text) {
  StreamWriteBytes(stream, text.data(), text.size());
  StreamWriteBytes(stream, "\r\n", 2);
}

// ---------------------------------------------------------------------------------------------
// Folders
// ---------------------------------------------------------------------------------------------

std::string CurrentFolder() {
  std::vector<char> buffer(4096);
  for (;;) {
    if (getcwd(buffer.data(), buffer.size())) return buffer.data();
    if (errno != ERANGE || buffer.size() > (1u << 20)) return ".";
    buffer.resize(buffer.size() * 2);
  }
}

bool FolderWritable(const std::string& path) { return access(path.c_str(), W_OK) == 0; }

bool FileExists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

bool MakeFolders(const std::string& path, std::string* whyNot) {
  for (size_t end = path.find('/', 1);; end = path.find('/', end + 1)) {
    const std::string folder = path.substr(0, end);
    if (!folder.empty() && mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
      const int error = errno;
      struct stat st;
      if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {  // not there already
        if (whyNot) *whyNot = Reason(error);
        return false;
      }
    }
    if (end == std::string::npos) break;
  }
  struct stat st;
  if (stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    if (whyNot) *whyNot = Reason(ENOTDIR);
    return false;
  }
  return true;
}
